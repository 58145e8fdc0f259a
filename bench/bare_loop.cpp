// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The least any frame can cost here: a GLUT program with the viewer's
// window size and display mode that only clears colour and depth and swaps,
// as fast as it can. q or Escape quits.

#include <cstdlib>

#include "toolkit.h"

namespace {

void drawNothing()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

void quitOnKey(unsigned char key, int, int)
{
    if (key == 'q' || key == 27)
        std::exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitWindowSize(512, 512);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("Bare loop");
    glutDisplayFunc(drawNothing);
    glutIdleFunc(drawNothing);
    glutKeyboardFunc(quitOnKey);
    glutMainLoop();
    return 0;
}
