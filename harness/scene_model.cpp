// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "scene_model.h"

#include <algorithm>
#include <cmath>

namespace harness {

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

namespace {

// A direction turned by `degrees` about the y axis, counter-clockwise seen
// from above (the right-hand rule about +y).
Vec3 turnAboutY(Vec3 v, double degrees)
{
    const double a = degrees * pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}

// A model point in eye coordinates at the given spin angle.
Vec3 modelToEye(Vec3 p, double spinDegrees)
{
    const Vec3 t = turnAboutY(p, spinDegrees);
    return {t.x + camera.x, t.y + camera.y, t.z + camera.z};
}

// The eye's position in model coordinates at the given spin angle.
Vec3 eyeInModel(double spinDegrees)
{
    return turnAboutY({-camera.x, -camera.y, -camera.z}, -spinDegrees);
}

// The model point seen through the centre of window pixel (px, py) on the
// plane through `onPlane` with normal `normal` (both in model coordinates).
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

}  // namespace

WindowPoint project(Vec3 model, double spinDegrees, int width, int height)
{
    const Vec3 e = modelToEye(model, spinDegrees);
    // Perspective division by -z, then the frustum's scale to [-1, 1].
    const double ndcX = (nearPlane * e.x / -e.z) / halfWidth;
    const double ndcY = (nearPlane * e.y / -e.z) / halfWidth;
    return {(ndcX + 1.0) / 2.0 * width, (ndcY + 1.0) / 2.0 * height};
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

Pixel litTopColour() { return toPixel(litColour(top().colour[0], {0, 1, 0})); }

Vec3 pointOn(const Face& f, double u, double v)
{
    const Vec3 a = sub(f.corner[1], f.corner[0]);
    const Vec3 b = sub(f.corner[3], f.corner[0]);
    return {f.corner[0].x + u * a.x + v * b.x, f.corner[0].y + u * a.y + v * b.y,
            f.corner[0].z + u * a.z + v * b.z};
}

namespace {

// The (u, v) of a point on the face's plane.
void coordinatesOf(const Face& f, Vec3 p, double& u, double& v)
{
    const Vec3 a = sub(f.corner[1], f.corner[0]);
    const Vec3 b = sub(f.corner[3], f.corner[0]);
    const Vec3 d = sub(p, f.corner[0]);
    u = dot(d, a) / dot(a, a);
    v = dot(d, b) / dot(b, b);
}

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

std::vector<EdgeSpot> spotsBeyondEdges(const Face& f, double degrees, double beyond, int width,
                                       int height)
{
    // Each edge by its two corners, and (u, v) along it from the first.
    struct Edge {
        int from, to;
        double u0, v0, du, dv;
    };
    const Edge edges[] = {
        {0, 1, 0, 0, 1, 0}, {1, 2, 1, 0, 0, 1}, {2, 3, 1, 1, -1, 0}, {3, 0, 0, 1, 0, -1}};
    WindowPoint corner[4];
    double cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) {
        corner[i] = project(f.corner[i], degrees, width, height);
        cx += corner[i].x / 4;
        cy += corner[i].y / 4;
    }
    // The normal on screen of the edge from a to b, turned away from the
    // face's middle.
    const auto outward = [&](WindowPoint a, WindowPoint b) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        WindowPoint n = {(a.y - b.y) / length, (b.x - a.x) / length};
        if (n.x * (a.x - cx) + n.y * (a.y - cy) < 0)
            n = {-n.x, -n.y};
        return n;
    };
    std::vector<EdgeSpot> spots;
    for (const Edge& e : edges) {
        const WindowPoint a = corner[e.from], b = corner[e.to];
        const WindowPoint n = outward(a, b);
        const WindowPoint m = outward(b, corner[(e.to + 1) % 4]);  // the next edge's
        for (const double t : {0.1, 0.5, 0.9, 1.0}) {
            const bool pastCorner = t == 1.0;
            const double ox = pastCorner ? beyond * (n.x + m.x) : beyond * n.x;
            const double oy = pastCorner ? beyond * (n.y + m.y) : beyond * n.y;
            const int px = static_cast<int>(std::floor(a.x + t * (b.x - a.x) + ox));
            const int py = static_cast<int>(std::floor(a.y + t * (b.y - a.y) + oy));
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            spots.push_back(
                {px, py, e.from, e.to, t, smoothColourAt(f, e.u0 + t * e.du, e.v0 + t * e.dv)});
        }
    }
    return spots;
}

}  // namespace harness
