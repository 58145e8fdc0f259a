// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Colours and pictures as the tests compare them: a colour worked out in
// 0..1, the 8-bit pixel a framebuffer holds, the one way two pixels are
// compared, and a picture of pixels.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace harness {

struct Rgb {
    double r, g, b;  // 0..1
};

// An 8-bit colour, as a pixel holds it.
using Pixel = std::array<int, 3>;

// 0..255 with rounding, for comparing with pixels.
Pixel toPixel(Rgb c);

std::string describe(const Pixel& c);

// Per-channel tolerance of a probe: the 8-bit framebuffer rounds each
// channel, and rasterisation may shift a colour by a step or two; 3/255 is
// the usual allowance.
constexpr int probeTolerance = 3;

// Whether a pixel shows a colour, each channel within the tolerance: the
// one way every test compares pixels.
bool near(const Pixel& observed, const Pixel& expected, int tolerance = probeTolerance);

// A grey: all three channels alike. The teapot, lit white, is one; so is
// any face turned from the light (the ambient term is grey).
bool isGrey(const Pixel& p);

// Three channels that all differ by more than twice the tolerance: of the
// scene's colours, only a blend of the near right leg's corner colours
// (blue, red, green, white) makes one. Every other colour, lit or not, has
// two equal channels: the background, the one-coloured legs, the pink top
// (green = blue) and the white teapot.
bool isBlend(const Pixel& p);

// A window's picture, row 0 at the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    // (x, y) with y counted from the bottom, as GL counts it.
    Pixel atGl(int x, int y) const
    {
        return pixels[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)];
    }
};

// Something a picture may show.
using PictureTest = std::function<bool(const Picture&)>;

}  // namespace harness
