// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Reading this scene off a picture that may show any frame: the angle it
// is turned by, the shading, and what a window must show (the lit scene,
// filled or in outlines). The in-process tests read GL's pixels with it,
// the end-to-end tests the window's picture.
#pragma once

#include <cstdint>
#include <functional>

#include "picture.h"
#include "scene_model.h"

namespace harness {

// A picture's pixel at (x, y), y counted from the bottom as GL counts it.
using PixelAt = std::function<Pixel(int x, int y)>;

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
enum class Shading : std::uint8_t { unknown, smooth, flat };
Shading shadingOf(const PixelAt& at, int width, int height);

// The background, and the lit table top, as 8-bit colours.
extern const Pixel background;
extern const Pixel litTop;

// The middle of the table top lies on the axis the scene turns about, and
// the teapot never comes between it and the eye: the same lit pink at every
// angle, whatever frame is on screen. Its pixel, wherever the window's shape
// stretches it to.
Pixel topMiddle(const Picture& p);

// Whether all four corners of the picture show `colour`.
bool cornersShow(const Picture& p, const Pixel& colour);

// The top's middle shows `colour` (the lit top: filled; the background:
// outlines).
PictureTest middleShows(const Pixel& colour);

// The lit scene fills a window of this size: the background in every
// corner and the lit top's middle where the stretch puts it.
PictureTest showsLitScene(int width = windowSize, int height = windowSize);

// The shading, told from the picture alone (shadingOf): about one frame in
// six shows the near right leg well enough to tell.
bool showsSmooth(const Picture& p);
bool showsFlat(const Picture& p);

}  // namespace harness
