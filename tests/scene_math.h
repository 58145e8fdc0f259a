// What the picture should be, worked out from first principles: the perspective
// frustum, the camera offset, the spin about y and the fixed-function lighting
// formula. Tests compare GL's answers against these, never against the code.
#pragma once

#include <array>
#include <functional>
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

// Column-major 4x4, as glGetDoublev returns it.
using Matrix = std::array<double, 16>;

// glFrustum's matrix, from the formula in the OpenGL reference pages.
Matrix frustumMatrix(double left, double right, double bottom, double top, double nearVal,
                     double farVal);

// A direction turned by `degrees` about the y axis, counter-clockwise seen
// from above (the right-hand rule about +y).
Vec3 turnAboutY(Vec3 v, double degrees);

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

// An 8-bit colour, as a pixel holds it.
using Bytes = std::array<int, 3>;

// 0..255 with rounding, for comparing with pixels.
Bytes toBytes(Rgb c);

std::string describe(const Bytes& c);

// Per-channel tolerance of a probe: the 8-bit framebuffer rounds each
// channel, and rasterisation may shift a colour by a step or two; 3/255 is
// the usual allowance.
constexpr int probeTolerance = 3;

// Whether a pixel shows a colour, each channel within the tolerance: the
// one way every test compares pixels.
bool near(const Bytes& observed, const Bytes& expected, int tolerance = probeTolerance);

// A grey: all three channels alike. The teapot, lit white, is one; so is
// any face turned from the light (the ambient term is grey).
bool isGrey(const Bytes& p);

// Three channels that all differ by more than twice the tolerance: of the
// scene's colours, only a blend of the near right leg's corner colours
// (blue, red, green, white) makes one. Every other colour, lit or not, has
// two equal channels: the background, the one-coloured legs, the pink top
// (green = blue) and the white teapot.
bool isBlend(const Bytes& p);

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

// The faces are rectangles: (u, v) runs along the first and the last edge.
Vec3 pointOn(const Face& f, double u, double v);
void coordinatesOf(const Face& f, Vec3 p, double& u, double& v);

// Smooth shading: GL draws a quadrilateral as two triangles and blends the
// corner colours linearly across each. Which diagonal it splits along is
// the driver's choice: llvmpipe takes the one from the first corner to the
// third, softpipe the one from the second to the fourth. Along the edges
// the two agree.
enum class Split { firstToThird, secondToFourth };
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
Probe probeFace(const Face& f, double u, double v, double degrees, Look look, int width = 512,
                int height = 512);

// The normal the face is drawn with, as the eye sees it at an angle.
Vec3 eyeNormalOf(const Face& f, double degrees);

// ---------------------------------------------------------------------------
// A picture, told apart without knowing the frame it shows

// A picture's pixel at (x, y), y counted from the bottom as GL counts it.
using PixelAt = std::function<Bytes(int x, int y)>;

// The lit table top: its normal stays straight up as the scene turns, so
// it is the same colour at every angle.
Bytes litTopColour();

// The angle the scene is turned by in a picture of this size, found from
// the picture alone: the one arc of angles at which the lit top fills the
// spots the maths puts on it (near its corners too), the background shows
// just beyond its corners and the teapot's grey stands where the teapot
// is (the top alone looks the same every quarter turn). -1 if no angle, or
// more than one arc of angles, fits.
int angleOf(const PixelAt& at, int width, int height);

// The shading a picture shows, told from the near right leg where the
// maths puts it: smoothly shaded it blends its four corner colours; flat
// it is one colour, its last corner's lit white. Unknown where that cannot
// be seen: the angle is not found, or the leg is turned too far from the
// light (where both looks are the same ambient grey) or from the eye.
enum class Shading { unknown, smooth, flat };
Shading shadingOf(const PixelAt& at, int width, int height);

}  // namespace scene
