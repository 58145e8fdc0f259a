// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "picture_reading.h"

#include <array>
#include <cmath>

#include "scene_model.h"

namespace harness {

namespace {

// Whether the picture shows the model point where the eye would see it at
// this angle in the way `shows` says; points off the picture show nothing.
bool showsAt(const PixelAt& at, int width, int height, Vec3 model, double degrees,
             const std::function<bool(const Pixel&)>& shows)
{
    const WindowPoint w = project(model, degrees, width, height);
    const int x = static_cast<int>(std::floor(w.x));
    const int y = static_cast<int>(std::floor(w.y));
    return x >= 0 && y >= 0 && x < width && y < height && shows(at(x, y));
}

bool fitsAngle(const PixelAt& at, int width, int height, int degrees)
{
    const Pixel topColour = litTopColour();
    const auto isTop = [&](const Pixel& p) { return near(p, topColour); };
    const auto notTop = [&](const Pixel& p) { return !near(p, topColour); };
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
    const double clear = 45.0 * width / windowSize;
    const auto notGrey = [](const Pixel& p) { return !isGrey(p); };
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
        const Pixel colour = toPixel(litColour(leg->colour[0], eyeNormalOf(*leg, degrees)));
        if (!hiddenFromEye(p, *leg, degrees) &&
            !showsAt(at, width, height, p, degrees,
                     [&](const Pixel& c) { return near(c, colour); }))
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
    const Pixel flatColour = toPixel(litColour(leg.colour[3], n));
    int blends = 0, flats = 0, seen = 0;
    for (const auto& spot :
         {std::array<double, 2>{0.5, 0.1}, {0.65, 0.3}, {0.35, 0.5}, {0.7, 0.5}, {0.4, 0.75}}) {
        const Probe p = probeFace(leg, spot[0], spot[1], degrees, {true, false}, width, height);
        if (!p.visible)
            continue;
        ++seen;
        const Pixel px = at(p.px, p.py);
        blends += isBlend(px) ? 1 : 0;
        flats += near(px, flatColour) ? 1 : 0;
    }
    if (seen >= 3 && blends >= 2 && flats == 0)
        return Shading::smooth;
    if (seen >= 3 && flats >= 2 && blends == 0)
        return Shading::flat;
    return Shading::unknown;
}

const Pixel background = toPixel(clearColour);
const Pixel litTop = litTopColour();

Pixel topMiddle(const Picture& p)
{
    const WindowPoint w = project({0.0, 3.0, 0.0}, 0, p.width, p.height);
    return p.atGl(static_cast<int>(w.x), static_cast<int>(w.y));
}

bool cornersShow(const Picture& p, const Pixel& colour)
{
    return p.width > 0 && near(p.atGl(0, 0), colour) && near(p.atGl(p.width - 1, 0), colour) &&
           near(p.atGl(0, p.height - 1), colour) && near(p.atGl(p.width - 1, p.height - 1), colour);
}

PictureTest middleShows(const Pixel& colour)
{
    return [colour](const Picture& p) { return p.width > 0 && near(topMiddle(p), colour); };
}

PictureTest showsLitScene(int width, int height)
{
    return [width, height](const Picture& p) {
        return p.width == width && p.height == height && cornersShow(p, background) &&
               middleShows(litTop)(p);
    };
}

namespace {

Shading shadingOfPicture(const Picture& p)
{
    if (p.pixels.empty())
        return Shading::unknown;
    return shadingOf([&](int x, int y) { return p.atGl(x, y); }, p.width, p.height);
}

}  // namespace

bool showsSmooth(const Picture& p) { return shadingOfPicture(p) == Shading::smooth; }
bool showsFlat(const Picture& p) { return shadingOfPicture(p) == Shading::flat; }

}  // namespace harness
