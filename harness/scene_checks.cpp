// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "scene_checks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace harness {

namespace {

// Across each face, and low down each leg, where the top hides least.
const double acrossSpots[] = {0.3, 0.5, 0.7};
const double upSpots[] = {0.05, 0.15, 0.3, 0.5, 0.7};

// Takes doubles because the outline check reports the exact projected spot, not a whole pixel;
// std::to_string prints six decimals, so 12 reads as 12.000000.
std::string at(double x, double y)
{
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

}  // namespace

// Probes up to 15 spots on each face and compares each with the colour expected under both ways of
// cutting the quad into two triangles. An empty result means no faults.
std::string faceProbeFaults(const PixelAt& pixel, int degrees, Look look, bool everyFaceInView)
{
    std::string faults;
    for (const Face& f : table) {
        std::string failed[2];
        int probed = 0;
        for (const double u : acrossSpots)
            for (const double v : upSpots) {
                const Probe p = probeFace(f, u, v, degrees, look);
                if (!p.visible)
                    continue;
                ++probed;
                const Pixel seen = pixel(p.px, p.py);
                for (int split = 0; split < 2; ++split) {
                    const Pixel want = toPixel(p.expected[split]);
                    if (!near(seen, want))
                        failed[split] += "\n  at (" + std::to_string(u) + ", " + std::to_string(v) +
                                         "), " + at(p.px, p.py) + ": expected " + describe(want) +
                                         ", observed " + describe(seen);
                }
            }
        // One split has to explain every visible spot of the face. If one spot matches only the
        // first split and another only the second, both lists hold an entry and the face is at
        // fault, though each spot alone fits some split.
        if (!failed[0].empty() && !failed[1].empty())
            faults += std::string(f.name) +
                      ", split from its first corner to its third:" + failed[0] +
                      "\nsplit from its second corner to its fourth:" + failed[1] + "\n";
        // With no visible spot both lists stay empty and the test above passes without having
        // compared anything; this is what reports such a face when the caller expects all of them
        // in view.
        if (everyFaceInView && probed == 0)
            faults += std::string("no visible spot on the ") + f.name + "\n";
    }
    return faults;
}

// Checks that inside each face no diagonal shows, and that each outline does. A non-null
// `diagonalSpots` must point to one int per face of `table`, set beforehand, since counts are
// added to it.
std::string wireframeFaults(const PixelAt& pixel, int degrees, int* diagonalSpots)
{
    // Pixels: a one-pixel line lights pixels whose centres lie within 0.71 of
    // it, and the five pixels checked have their centres within 1.71 of the
    // spot.
    const double clearOfEdges = 2.5;
    // Measures against the edges of every face, hidden ones included, as in outlines nothing is
    // filled to cover them.
    const auto distanceToEdges = [degrees](WindowPoint p) {
        double nearest = std::numeric_limits<double>::max();
        for (const Face& f : table)
            for (int c = 0; c < 4; ++c) {
                const WindowPoint a = project(f.corner[c], degrees);
                const WindowPoint b = project(f.corner[(c + 1) % 4], degrees);
                const double dx = b.x - a.x, dy = b.y - a.y;
                // Clamping keeps the nearest point on the edge itself, not on its endless line:
                // for an edge from (0, 0) to (10, 0) and a spot at (13, 4), 1.3 becomes 1 and the
                // distance is 5, not 4.
                const double t = std::clamp(
                    ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearest = std::min(nearest, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
            }
        return nearest;
    };
    // The pixel a spot falls in and its four neighbours: a one-pixel line
    // through the spot lights at least one of them, whichever way it runs.
    const auto showsOnlyBackground = [&](WindowPoint p) {
        const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
        const int around[][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        return std::all_of(std::begin(around), std::end(around), [&](const int* d) {
            return near(pixel(x + d[0], y + d[1]), background);
        });
    };
    std::string faults;
    for (size_t face = 0; face < std::size(table); ++face) {
        const Face& f = table[face];
        int probed = 0;
        for (const double t : {0.2, 0.35, 0.5, 0.65, 0.8})
            for (const bool firstToThird : {true, false}) {
                // The middle, where the two cross, once.
                if (t == 0.5 && !firstToThird)
                    continue;
                const Vec3 p = pointOn(f, t, firstToThird ? t : 1.0 - t);
                const WindowPoint w = project(p, degrees);
                // A nearby edge would be taken for a diagonal: its line reaches 0.71 and the
                // checked pixels 1.71, together 2.42, just under the 2.5 required.
                if (hiddenFromEye(p, f, degrees) || distanceToEdges(w) < clearOfEdges)
                    continue;
                ++probed;
                if (!showsOnlyBackground(w))
                    faults += std::string(f.name) + " at " + std::to_string(degrees) +
                              " degrees shows " +
                              (t == 0.5 ? std::string("a diagonal at its middle")
                                        : std::string("its diagonal from corner ") +
                                              (firstToThird ? "1 to 3" : "2 to 4") + " at " +
                                              std::to_string(t) + " along it") +
                              ", " + at(w.x, w.y) + "\n";
            }
        // Added up, so that a caller going through several angles can tell whether a face was ever
        // probed.
        if (diagonalSpots)
            diagonalSpots[face] += probed;
        // Its outline: the middle of each edge, where nothing hides it,
        // shows a line within a pixel.
        for (int c = 0; c < 4; ++c) {
            const Vec3 a = f.corner[c], b = f.corner[(c + 1) % 4];
            const Vec3 middle = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
            // Here the same five-pixel test is read the other way: a single pixel that differs
            // from the background is enough to count as the edge.
            if (!hiddenFromEye(middle, f, degrees) && showsOnlyBackground(project(middle, degrees)))
                faults += std::string("the ") + f.name + " at " + std::to_string(degrees) +
                          " degrees shows no edge from corner " + std::to_string(c + 1) + " to " +
                          std::to_string((c + 1) % 4 + 1) + "\n";
        }
    }
    return faults;
}

}  // namespace harness
