// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Input: the key map and the resize handler. The toggles change GL state
// directly and ask for one redraw; the next frame shows the change.

#include "input.h"

#include <cstdint>
#include <cstdlib>

#include "toolkit.h"

// Both start at GL's own defaults: smooth shading, filled polygons.
std::int32_t flatShading = 0;
std::int32_t wireframe = 0;

namespace {

const unsigned char keyEscape = 27;

void toggleFlatShading()
{
    if (flatShading) {
        flatShading = 0;
        glShadeModel(GL_SMOOTH);
    } else {
        flatShading = 1;
        glShadeModel(GL_FLAT);
    }
}

void toggleWireframe()
{
    if (wireframe) {
        wireframe = 0;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    } else {
        wireframe = 1;
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
}

}  // namespace

void handleKey(unsigned char key, int /*x*/, int /*y*/)
{
    switch (key) {
    case keyEscape:
    case 'Q':
    case 'q':
        std::exit(0);
    case 's':
        toggleFlatShading();
        break;
    case 'w':
        toggleWireframe();
        break;
    default:
        return;
    }
    glutPostRedisplay();
}

void handleResize(int width, int height)
{
    // The frustum stays square: a window that is not square stretches the picture.
    glViewport(0, 0, width, height);
    glutPostRedisplay();
}
