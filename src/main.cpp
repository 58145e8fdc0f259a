// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Plendix: a table with a teapot on it, turning one degree per drawn frame.
// main is the GLUT start-up, step by step; everything after it runs in the
// handlers it registers.

#include <cstdio>
#include <cstring>

#include "input.h"
#include "render.h"
#include "toolkit.h"

namespace {

const char usage[] =
    "Usage: plendix [OPTION]...\n"
    "Show a table with a teapot on it, turning in a window, drawn with OpenGL.\n"
    "\n"
    "Keys:\n"
    "  s              switch between smooth and flat shading\n"
    "  w              switch between filled polygons and outlines\n"
    "  Escape, Q, q   quit\n"
    "\n"
    "Options:\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "The toolkit's own options are honoured:\n"
    "  -display DISPLAY   the X server to show the window on\n"
    "  -geometry +X+Y     where to place the window (it opens at 512x512)\n"
    "  -iconic            start iconified\n"
    "  -direct, -indirect, -gldebug, -sync\n"
    "Every other argument is ignored.\n"
    "\n"
    "See plendix(1) for more.\n";

// --help and --version need no display, so they are answered before the
// toolkit starts. Whether one was, and the exit status: a failed write to
// standard output is a failure.
bool answersInfoOption(int argc, char** argv, int& status)
{
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            std::fputs(help ? usage : "plendix " PLENDIX_VERSION "\n", stdout);
            status = std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    int status = 0;
    if (answersInfoOption(argc, argv, status))
        return status;
    glutInit(&argc, argv);  // takes out the toolkit's own options
    glutInitWindowSize(512, 512);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    // Its GL context is current from here on. On X the window already
    // carries its class, process id and icon when it first shows
    // (window_identity_x11.cpp).
    glutCreateWindow("Plendix");
    glutDisplayFunc(drawFrame);
    glutIdleFunc(drawFrame);  // redraw whenever there is nothing else to do
    glutKeyboardFunc(handleKey);
    glutReshapeFunc(handleResize);
    initRenderState();
    glutMainLoop();
    return 0;
}
