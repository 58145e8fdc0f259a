// What the picture should be, worked out from first principles: the perspective
// frustum, the camera offset, the spin about y and the fixed-function lighting
// formula. Tests compare GL's answers against these, never against the code.
#pragma once

#include <array>
#include <string>

namespace scene {

struct Vec3 {
    double x, y, z;
};

struct Rgb {
    double r, g, b;  // 0..1
};

// The projection every frame uses: a symmetric frustum, 0.66 either side at
// the near plane 1, far plane 100.
constexpr double halfWidth = 0.66;
constexpr double nearPlane = 1.0;
constexpr double farPlane = 100.0;

// The scene's origin sits 5 below and 20 in front of the eye.
constexpr Vec3 camera = {0.0, -5.0, -20.0};

// Column-major 4x4, as glGetDoublev returns it.
using Matrix = std::array<double, 16>;

// glFrustum's matrix, from the formula in the OpenGL reference pages.
Matrix frustumMatrix(double left, double right, double bottom, double top, double nearVal,
                     double farVal);

// A direction turned by `degrees` about the y axis, counter-clockwise seen
// from above (the right-hand rule about +y).
Vec3 turnAboutY(Vec3 v, double degrees);

// A model point in eye coordinates at the given spin angle.
Vec3 modelToEye(Vec3 p, double spinDegrees);

// Window coordinates (pixels from the lower left) of a model point, for a
// viewport of width x height at the origin.
struct WindowPoint {
    double x, y;
};
WindowPoint project(Vec3 model, double spinDegrees, int width = 512, int height = 512);

// The eye's position in model coordinates at the given spin angle.
Vec3 eyeInModel(double spinDegrees);

// The model point seen through the centre of window pixel (px, py) on the
// plane through `onPlane` with normal `normal` (both in model coordinates).
Vec3 modelPointAtPixel(int px, int py, double spinDegrees, Vec3 onPlane, Vec3 normal,
                       int width = 512, int height = 512);

// The lit colour of a vertex colour with the given eye-space normal under the
// program's lighting: light 0 at its defaults (diffuse 1, ambient 0, specular
// 0) shining from the direction (1, 1, 1); global ambient 0.2; the colour is
// the diffuse reflectance; the ambient reflectance is white (colour tracking
// is switched on while the tracked mode is still ambient-and-diffuse and the
// current colour is still white).
Rgb litColour(Rgb diffuse, Vec3 eyeNormal);

// The background.
constexpr Rgb clearColour = {0.1, 0.1, 0.2};

// Per-channel tolerance of a probe: the 8-bit framebuffer rounds each
// channel, and rasterisation may shift a colour by a step or two; 3/255 is
// the usual allowance.
constexpr int probeTolerance = 3;

// 0..255 with rounding, for comparing with pixels.
std::array<int, 3> toBytes(Rgb c);

std::string describe(const std::array<int, 3>& c);

}  // namespace scene
