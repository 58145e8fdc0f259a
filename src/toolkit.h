// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The one place that chooses where the OpenGL and GLUT declarations come from.
// macOS ships GLUT as a framework with its own header path; everywhere else
// (Linux, BSD, Windows with freeglut) it is <GL/glut.h>.
#pragma once

#if defined(__APPLE__)
#define GL_SILENCE_DEPRECATION
#include <GLUT/glut.h>
#else
#include <GL/glut.h>
#endif
