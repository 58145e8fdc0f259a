#include "scene_math.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace scene {

namespace {
const double pi = std::acos(-1.0);

// The scene's origin sits 5 below and 20 in front of the eye.
constexpr Vec3 camera = {0.0, -5.0, -20.0};

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
}  // namespace

Matrix frustumMatrix(double left, double right, double bottom, double top, double nearVal,
                     double farVal)
{
    Matrix m{};
    m[0] = 2 * nearVal / (right - left);
    m[5] = 2 * nearVal / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(farVal + nearVal) / (farVal - nearVal);
    m[11] = -1;
    m[14] = -2 * farVal * nearVal / (farVal - nearVal);
    return m;
}

Vec3 turnAboutY(Vec3 v, double degrees)
{
    const double a = degrees * pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

namespace {
// A model point in eye coordinates at the given spin angle.
Vec3 modelToEye(Vec3 p, double spinDegrees)
{
    const Vec3 t = turnAboutY(p, spinDegrees);
    return {t.x + camera.x, t.y + camera.y, t.z + camera.z};
}
}  // namespace

WindowPoint project(Vec3 model, double spinDegrees, int width, int height)
{
    const Vec3 e = modelToEye(model, spinDegrees);
    // Perspective division by -z, then the frustum's scale to [-1, 1].
    const double ndcX = (nearPlane * e.x / -e.z) / halfWidth;
    const double ndcY = (nearPlane * e.y / -e.z) / halfWidth;
    return {(ndcX + 1.0) / 2.0 * width, (ndcY + 1.0) / 2.0 * height};
}

Vec3 eyeInModel(double spinDegrees)
{
    return turnAboutY({-camera.x, -camera.y, -camera.z}, -spinDegrees);
}

Vec3 modelPointAtPixel(int px, int py, double spinDegrees, Vec3 onPlane, Vec3 normal, int width,
                       int height)
{
    // The ray through the pixel centre, in eye coordinates, then in model
    // coordinates: from the eye along `dir`.
    const double ndcX = (px + 0.5) / width * 2.0 - 1.0;
    const double ndcY = (py + 0.5) / height * 2.0 - 1.0;
    const Vec3 dir = turnAboutY({ndcX * halfWidth, ndcY * halfWidth, -nearPlane}, -spinDegrees);
    const Vec3 eye = eyeInModel(spinDegrees);
    const Vec3 toPlane = {onPlane.x - eye.x, onPlane.y - eye.y, onPlane.z - eye.z};
    const double t = dot(toPlane, normal) / dot(dir, normal);
    return {eye.x + t * dir.x, eye.y + t * dir.y, eye.z + t * dir.z};
}

Rgb litColour(Rgb diffuse, Vec3 eyeNormal)
{
    const Vec3& n = eyeNormal;
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const double k = 1.0 / std::sqrt(3.0);
    const double nDotL = std::max(0.0, (n.x * k + n.y * k + n.z * k) / len);
    const double globalAmbient = 0.2;
    const double ambientReflectance = 1.0;
    auto channel = [&](double d) {
        return std::min(1.0, globalAmbient * ambientReflectance + d * nDotL);
    };
    return {channel(diffuse.r), channel(diffuse.g), channel(diffuse.b)};
}

Bytes toBytes(Rgb c)
{
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

std::string describe(const Bytes& c)
{
    std::ostringstream s;
    s << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    return s.str();
}

bool near(const Bytes& observed, const Bytes& expected, int tolerance)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(observed[i] - expected[i]) > tolerance)
            return false;
    return true;
}

bool isGrey(const Bytes& p) { return near(p, {p[1], p[1], p[1]}); }

bool isBlend(const Bytes& p)
{
    const int apart = 2 * probeTolerance;
    return std::abs(p[0] - p[1]) > apart && std::abs(p[1] - p[2]) > apart &&
           std::abs(p[0] - p[2]) > apart;
}

// ---------------------------------------------------------------------------

namespace {
const Rgb pink = {1.0, 0.5, 0.5};
const Rgb red = {1.0, 0.0, 0.0};
const Rgb green = {0.0, 1.0, 0.0};
const Rgb blue = {0.0, 0.0, 1.0};
const Rgb white = {1.0, 1.0, 1.0};
}  // namespace

const Face table[5] = {
    {"table top",
     {{-6, 3, -6}, {6, 3, -6}, {6, 3, 6}, {-6, 3, 6}},
     {pink, pink, pink, pink},
     {0, 1, 0}},
    {"far left leg",
     {{-5, 0, -5}, {-4.5, 0, -5}, {-4.5, 3, -5}, {-5, 3, -5}},
     {blue, blue, blue, blue},
     {0, 0, 1}},
    {"far right leg",
     {{4.5, 0, -5}, {5, 0, -5}, {5, 3, -5}, {4.5, 3, -5}},
     {red, red, red, red},
     {0, 0, 1}},
    {"near left leg",
     {{-5, 0, 5}, {-4.5, 0, 5}, {-4.5, 3, 5}, {-5, 3, 5}},
     {green, green, green, green},
     {0, 0, 1}},
    {"near right leg",
     {{4.5, 0, 5}, {5, 0, 5}, {5, 3, 5}, {4.5, 3, 5}},
     {blue, red, green, white},
     {0, 0, 1}},
};

const Face& top() { return table[0]; }
const Face& nearRightLeg() { return table[4]; }

Vec3 pointOn(const Face& f, double u, double v)
{
    const Vec3 a = sub(f.corner[1], f.corner[0]);
    const Vec3 b = sub(f.corner[3], f.corner[0]);
    return {f.corner[0].x + u * a.x + v * b.x, f.corner[0].y + u * a.y + v * b.y,
            f.corner[0].z + u * a.z + v * b.z};
}

void coordinatesOf(const Face& f, Vec3 p, double& u, double& v)
{
    const Vec3 a = sub(f.corner[1], f.corner[0]);
    const Vec3 b = sub(f.corner[3], f.corner[0]);
    const Vec3 d = sub(p, f.corner[0]);
    u = dot(d, a) / dot(a, a);
    v = dot(d, b) / dot(b, b);
}

namespace {
// A normal of the face's plane (of either sense), for finding points on it.
Vec3 planeNormalOf(const Face& f)
{
    return cross(sub(f.corner[1], f.corner[0]), sub(f.corner[3], f.corner[0]));
}
}  // namespace

Vec3 eyeNormalOf(const Face& f, double degrees) { return turnAboutY(f.normal, degrees); }

Rgb smoothColourAt(const Face& f, double u, double v, Split split, const Vec3* litNormal)
{
    Rgb c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = litNormal ? litColour(f.colour[i], *litNormal) : f.colour[i];
    // The weights of the four corners, (u, v) = (0, 0), (1, 0), (1, 1), (0, 1).
    double w[4];
    if (split == Split::firstToThird) {
        if (v <= u) {  // triangle of corners 1, 2, 3
            w[0] = 1 - u;
            w[1] = u - v;
            w[2] = v;
            w[3] = 0;
        } else {  // triangle of corners 1, 3, 4
            w[0] = 1 - v;
            w[1] = 0;
            w[2] = u;
            w[3] = v - u;
        }
    } else if (u + v <= 1) {  // triangle of corners 1, 2, 4
        w[0] = 1 - u - v;
        w[1] = u;
        w[2] = 0;
        w[3] = v;
    } else {  // triangle of corners 2, 3, 4
        w[0] = 0;
        w[1] = 1 - v;
        w[2] = u + v - 1;
        w[3] = 1 - u;
    }
    Rgb out = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        out.r += w[i] * c[i].r;
        out.g += w[i] * c[i].g;
        out.b += w[i] * c[i].b;
    }
    return out;
}

namespace {
// The teapot, for the purpose of deciding what it may hide: a generous ball
// around the toolkit's teapot of size 1 placed at (2, 4, 2).
const Vec3 teapotCentre = {2.0, 4.8, 2.0};
const double teapotReach = 2.2;
}  // namespace

bool hiddenFromEye(Vec3 p, const Face& own, double degrees)
{
    const Vec3 eye = eyeInModel(degrees);
    const Vec3 ray = sub(p, eye);
    for (const Face& f : table) {
        if (&f == &own)
            continue;
        const Vec3 n = planeNormalOf(f);
        const double along = dot(ray, n);
        if (along == 0)
            continue;
        const double t = dot(sub(f.corner[0], eye), n) / along;
        if (t <= 0 || t >= 0.999)
            continue;
        const Vec3 hit = {eye.x + t * ray.x, eye.y + t * ray.y, eye.z + t * ray.z};
        double u = 0, v = 0;
        coordinatesOf(f, hit, u, v);
        if (u > -0.1 && u < 1.1 && v > -0.1 && v < 1.1)
            return true;
    }
    // Closest approach of the segment eye..p to the teapot's ball.
    const Vec3 toTeapot = sub(teapotCentre, eye);
    const double t = std::max(0.0, std::min(1.0, dot(toTeapot, ray) / dot(ray, ray)));
    const Vec3 closest = {eye.x + t * ray.x, eye.y + t * ray.y, eye.z + t * ray.z};
    const Vec3 gap = sub(teapotCentre, closest);
    return dot(gap, gap) < teapotReach * teapotReach;
}

Probe probeFace(const Face& f, double u, double v, double degrees, Look look, int width, int height)
{
    const Vec3 p = pointOn(f, u, v);
    if (hiddenFromEye(p, f, degrees))
        return {false, 0, 0, {{}, {}}};
    const WindowPoint w = project(p, degrees, width, height);
    const int px = static_cast<int>(std::floor(w.x));
    const int py = static_cast<int>(std::floor(w.y));
    const Vec3 seen =
        modelPointAtPixel(px, py, degrees, f.corner[0], planeNormalOf(f), width, height);
    double su = 0, sv = 0;
    coordinatesOf(f, seen, su, sv);
    const Vec3 n = eyeNormalOf(f, degrees);
    const Vec3* litNormal = look.lit ? &n : nullptr;
    if (look.flat) {
        const Rgb last = litNormal ? litColour(f.colour[3], n) : f.colour[3];
        return {true, px, py, {last, last}};
    }
    return {true,
            px,
            py,
            {smoothColourAt(f, su, sv, Split::firstToThird, litNormal),
             smoothColourAt(f, su, sv, Split::secondToFourth, litNormal)}};
}

// ---------------------------------------------------------------------------

Bytes litTopColour() { return toBytes(litColour(top().colour[0], {0, 1, 0})); }

namespace {

// Whether the picture shows the model point where the eye would see it at
// this angle in the way `shows` says; points off the picture show nothing.
bool showsAt(const PixelAt& at, int width, int height, Vec3 model, double degrees,
             const std::function<bool(const Bytes&)>& shows)
{
    const WindowPoint w = project(model, degrees, width, height);
    const int x = static_cast<int>(std::floor(w.x));
    const int y = static_cast<int>(std::floor(w.y));
    return x >= 0 && y >= 0 && x < width && y < height && shows(at(x, y));
}

bool fitsAngle(const PixelAt& at, int width, int height, int degrees)
{
    const Bytes topColour = litTopColour();
    const auto isTop = [&](const Bytes& p) { return near(p, topColour); };
    const auto notTop = [&](const Bytes& p) { return !near(p, topColour); };
    // On the top, wherever nothing stands in front: a little in from its
    // corners and edges, and its middle.
    for (const double u : {0.04, 0.5, 0.96})
        for (const double v : {0.04, 0.5, 0.96}) {
            const Vec3 p = pointOn(top(), u, v);
            if (!hiddenFromEye(p, top(), degrees) && !showsAt(at, width, height, p, degrees, isTop))
                return false;
        }
    // Just beyond its corners, in its plane.
    for (const double u : {-0.04, 1.04})
        for (const double v : {-0.04, 1.04})
            if (!showsAt(at, width, height, pointOn(top(), u, v), degrees, notTop))
                return false;
    // The teapot's grey body where it stands, at (2, 4, 2), and not where it
    // would be if the scene were turned by a quarter or half turn more,
    // unless the teapot itself is in front of that place (it is about 60
    // pixels across in a 512-pixel window).
    const Vec3 teapot = {2.0, 4.5, 2.0};
    const WindowPoint here = project(teapot, degrees, width, height);
    const double clear = 45.0 * width / 512.0;
    const auto notGrey = [](const Bytes& p) { return !isGrey(p); };
    for (const Vec3 elsewhere :
         {Vec3{-2.0, 4.5, 2.0}, Vec3{2.0, 4.5, -2.0}, Vec3{-2.0, 4.5, -2.0}}) {
        const WindowPoint there = project(elsewhere, degrees, width, height);
        if (std::hypot(there.x - here.x, there.y - here.y) > clear &&
            !showsAt(at, width, height, elsewhere, degrees, notGrey))
            return false;
    }
    if (!showsAt(at, width, height, teapot, degrees, isGrey))
        return false;
    // Each one-coloured leg in its lit colour, where it is in view.
    for (const Face* leg : {&table[1], &table[2], &table[3]}) {
        const Vec3 p = pointOn(*leg, 0.5, 0.3);
        const Bytes colour = toBytes(litColour(leg->colour[0], eyeNormalOf(*leg, degrees)));
        if (!hiddenFromEye(p, *leg, degrees) &&
            !showsAt(at, width, height, p, degrees,
                     [&](const Bytes& c) { return near(c, colour); }))
            return false;
    }
    return true;
}

}  // namespace

int angleOf(const PixelAt& at, int width, int height)
{
    // The angles that fit lie within one short arc (a spot right at an
    // edge may fit or not a degree either way), or the picture is not told.
    const int widestArc = 12;
    bool fits[360];
    for (int a = 0; a < 360; ++a)
        fits[a] = fitsAngle(at, width, height, a);
    // The arc starts at a fit that follows a misfit; counted round from
    // there, every fit lies within the arc.
    for (int start = 0; start < 360; ++start) {
        if (!fits[start] || fits[(start + 359) % 360])
            continue;
        int last = 0;
        for (int d = 0; d < 360; ++d)
            if (fits[(start + d) % 360])
                last = d;
        return last <= widestArc ? (start + last / 2) % 360 : -1;
    }
    return -1;  // no fit, or every angle fits
}

Shading shadingOf(const PixelAt& at, int width, int height)
{
    const int degrees = angleOf(at, width, height);
    if (degrees < 0)
        return Shading::unknown;
    const Face& leg = nearRightLeg();
    const Vec3 n = eyeNormalOf(leg, degrees);
    // How squarely the leg faces the light, and how wide the eye sees it.
    const double k = 1.0 / std::sqrt(3.0);
    const double lit = (n.x + n.y + n.z) * k;
    const WindowPoint left = project(leg.corner[0], degrees, width, height);
    const WindowPoint right = project(leg.corner[1], degrees, width, height);
    if (lit < 0.25 || std::abs(right.x - left.x) < 6.0)
        return Shading::unknown;
    // Spots well inside the leg, where a blend of its corner colours has
    // three different channels (at most of them for either split).
    const Bytes flatColour = toBytes(litColour(leg.colour[3], n));
    int blends = 0, flats = 0, seen = 0;
    for (const auto& spot :
         {std::array<double, 2>{0.5, 0.1}, {0.65, 0.3}, {0.35, 0.5}, {0.7, 0.5}, {0.4, 0.75}}) {
        const Probe p = probeFace(leg, spot[0], spot[1], degrees, {true, false}, width, height);
        if (!p.visible)
            continue;
        ++seen;
        const Bytes px = at(p.px, p.py);
        blends += isBlend(px) ? 1 : 0;
        flats += near(px, flatColour) ? 1 : 0;
    }
    if (seen >= 3 && blends >= 2 && flats == 0)
        return Shading::smooth;
    if (seen >= 3 && flats >= 2 && blends == 0)
        return Shading::flat;
    return Shading::unknown;
}

}  // namespace scene
