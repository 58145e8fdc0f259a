// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// freeglut's teapot asks for the whole freeglut header; the page has only
// its GLUT part, which emscripten ships.
#pragma once

#include <GL/freeglut_std.h>
