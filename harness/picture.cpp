// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "picture.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace harness {

// Converts, describes and compares pixels; the two colour tests share one tolerance, so no pixel
// is both a grey and a blend.
Pixel toPixel(Rgb c)
{
    // Halves round away from zero: 0.5 * 255 = 127.5 gives 128.
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

std::string describe(const Pixel& c)
{
    std::ostringstream s;
    s << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    return s.str();
}

bool near(const Pixel& observed, const Pixel& expected, int tolerance)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(observed[i] - expected[i]) > tolerance)
            return false;
    return true;
}

// Red and blue are each held against green, so (100, 103, 106) still passes.
bool isGrey(const Pixel& p) { return near(p, {p[1], p[1], p[1]}); }

bool isBlend(const Pixel& p)
{
    const int apart = 2 * probeTolerance;
    return std::abs(p[0] - p[1]) > apart && std::abs(p[1] - p[2]) > apart &&
           std::abs(p[0] - p[2]) > apart;
}

}  // namespace harness
