// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// What the picture should be, worked out from first principles: the perspective
// frustum, the camera offset, the spin about y and the fixed-function lighting
// formula, and the table's faces with the spots to probe them at. Tests
// compare GL's answers against these, never against the code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "picture.h"

namespace harness {

struct Vec3 {
    double x, y, z;
};

// The viewer's window: its side in pixels at start, and its background.
constexpr int windowSize = 512;
constexpr Rgb clearColour = {0.1, 0.1, 0.2};

// The projection every frame uses: a symmetric frustum, 0.66 either side at
// the near plane 1, far plane 100.
constexpr double halfWidth = 0.66;
constexpr double nearPlane = 1.0;

// Column-major 4x4, as glGetDoublev returns it.
using Matrix = std::array<double, 16>;

// glFrustum's matrix, from the formula in the OpenGL reference pages.
Matrix frustumMatrix(double left, double right, double bottom, double top, double nearVal,
                     double farVal);

// Window coordinates (pixels from the lower left) of a model point at a
// spin angle, for a viewport of width x height at the origin.
struct WindowPoint {
    double x, y;
};
WindowPoint project(Vec3 model, double spinDegrees, int width = windowSize,
                    int height = windowSize);

// The lit colour of a vertex colour with the given eye-space normal under the
// program's lighting: light 0 at its defaults (diffuse and specular 1,
// ambient 0) shining from the direction (1, 1, 1); global ambient 0.2; the
// colour is the diffuse reflectance; the ambient reflectance is white
// (colour tracking is switched on while the tracked mode is still
// ambient-and-diffuse and the current colour is still white); the specular
// reflectance is GL's default, 0, so the light's specular adds nothing.
Rgb litColour(Rgb diffuse, Vec3 eyeNormal);

// ---------------------------------------------------------------------------
// The table, as it should be, and where the eye sees it

// A face: its corners in the order sent, their colours, and the normal it
// is drawn with.
struct Face {
    const char* name;
    Vec3 corner[4];
    Rgb colour[4];
    Vec3 normal;
};
extern const Face table[5];  // the top, then the far left, far right, near left, near right leg
const Face& top();
const Face& nearRightLeg();

// The lit table top: its normal stays straight up as the scene turns, so
// it is the same colour at every angle.
Pixel litTopColour();

// The faces are rectangles: (u, v) runs along the first and the last edge.
Vec3 pointOn(const Face& f, double u, double v);

// The normal the face is drawn with, as the eye sees it at an angle.
Vec3 eyeNormalOf(const Face& f, double degrees);

// Smooth shading: GL draws a quadrilateral as two triangles and blends the
// corner colours linearly across each. Which diagonal it splits along is
// the driver's choice: llvmpipe takes the one from the first corner to the
// third, softpipe the one from the second to the fourth. Along the edges
// the two agree.
enum class Split : std::uint8_t { firstToThird, secondToFourth };
// The colours blended are the corners' own, or (`lit` at an angle) the
// corners' lit colours: GL lights each corner, clamps, then blends.
Rgb smoothColourAt(const Face& f, double u, double v, Split split = Split::firstToThird,
                   const Vec3* litNormal = nullptr);

// Whether anything in the scene (another face, a little larger than it is,
// or a generous ball around the teapot) lies between the eye and the point
// `p` on face `own`.
bool hiddenFromEye(Vec3 p, const Face& own, double degrees);

// A spot (u, v) on a face as the eye sees it at an angle: the pixel the
// point falls in, and the colour the face must show at that pixel's centre,
// lit or not, shaded smoothly or flat (a quadrilateral's colour is its last
// corner's), for either split of the face. Not visible when something
// hides it.
struct Probe {
    bool visible;
    int px, py;
    Rgb expected[2];  // by Split
};
struct Look {
    bool lit, flat;
};
Probe probeFace(const Face& f, double u, double v, double degrees, Look look,
                int width = windowSize, int height = windowSize);

// Spots just outside a face as the eye sees it at an angle: `beyond` pixels
// out from each edge, near both its ends and at its middle, and past each
// edge's far corner (out from both edges that meet there). Each with the
// face's own unlit colour at that place of its edge, and only those that
// fall in the window.
struct EdgeSpot {
    int px, py;
    int from, to;  // the edge, by its corners, 0 to 3
    double along;  // how far along it from `from`; 1: past the corner `to`
    Rgb own;       // the face's colour there
};
std::vector<EdgeSpot> spotsBeyondEdges(const Face& f, double degrees, double beyond,
                                       int width = windowSize, int height = windowSize);

}  // namespace harness
