// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// What freeglut's teapot (fg_teapot.c, built from freeglut's own source)
// needs of freeglut's internals, and no more: the page has no freeglut
// state, and its solid geometry goes to the page's own drawing
// (fixed_function.cpp).
#pragma once

#include <math.h>
#include <string.h>

#include <GL/gl.h>

// The page's GLUT is always started before the scene draws.
#define FREEGLUT_EXIT_IF_NOT_INITIALISED(name)
