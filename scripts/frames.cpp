// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Writes exact frames of the viewer as PPM pictures, for the README and the
// icons: one full turn at a fixed step, and each of the three looks
// (smooth, flat, wireframe) at one angle.
// The renderer is driven in-process, so each frame shows exactly the angle
// asked for, whatever the machine's speed.
//
//   plendix-frames OUTDIR [STEP [flat]]
//
// OUTDIR/turn-000.ppm, turn-001.ppm, ...  angles 0, STEP, 2*STEP, ... < 360,
//                                         smooth, or flat if asked
// OUTDIR/look-smooth.ppm, look-flat.ppm, look-wireframe.ppm  at lookAngle

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input.h"
#include "ppm.h"
#include "render.h"
#include "toolkit.h"

namespace {

constexpr int size = 512;
constexpr int lookAngle = 30;
std::uint8_t rgb[size * size * 3];

// Render the frame at `angle` and write it; false if the file cannot be written.
bool writeFrame(int angle, const char* dir, const char* name)
{
    spinAngle = angle;
    renderFrame();
    // Read from the back buffer before any swap (GL leaves it undefined
    // after one), whether or not the window is on screen.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, rgb);

    const std::string path = std::string(dir) + "/" + name + ".ppm";
    if (!writePpm(path, size, size, rgb, true)) {
        std::fprintf(stderr, "%s: could not be written whole\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [STEP [flat]]\n", argv[0]);
        return 2;
    }
    const bool flat = argc > 3 && std::string(argv[3]) == "flat";
    if (argc > 3 && !flat) {
        std::fprintf(stderr, "%s: the turn's look is flat or, left out, smooth\n", argv[0]);
        return 2;
    }
    const char* dir = argv[1];
    const int step = argc > 2 ? std::atoi(argv[2]) : 10;
    if (step < 1 || step > 360) {
        std::fprintf(stderr, "%s: STEP must be 1 to 360 degrees\n", argv[0]);
        return 2;
    }
    glutInitWindowSize(size, size);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("Plendix");
    initRenderState();
    handleResize(size, size);

    char name[32];
    if (flat)
        handleKey('s', 0, 0);
    for (int angle = 0, n = 0; angle < 360; angle += step, ++n) {
        std::snprintf(name, sizeof name, "turn-%03d", n);
        if (!writeFrame(angle, dir, name))
            return 1;
    }
    if (flat)
        handleKey('s', 0, 0);
    bool written = writeFrame(lookAngle, dir, "look-smooth");
    handleKey('s', 0, 0);
    written = written && writeFrame(lookAngle, dir, "look-flat");
    handleKey('s', 0, 0);
    handleKey('w', 0, 0);
    written = written && writeFrame(lookAngle, dir, "look-wireframe");
    return written ? 0 : 1;
}
