// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// In-process harness: the real toolkit and a real GL context on the test
// display. Each test gets a window of its own, so its GL state starts at GL's
// defaults exactly as the program's does, and the program-wide values are
// put back to their start-up values.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "picture.h"
#include "scene_model.h"

namespace harness {

// Pixels of the back buffer, as a frame was drawn into it (renderFrame):
// one, or the whole window. Read before any swap: GL leaves the back buffer
// undefined after one.
Pixel readPixel(int x, int y);
std::vector<std::uint8_t> readFrame();

// Deliver pending window-system events and any posted redisplay, until a
// round passes with nothing drawn (bounded).
void pumpEvents();

// Display calls seen by the test window since the last reset.
int displayCalls();
void resetDisplayCalls();

// Make the toolkit call this routine (besides counting) on a redisplay.
void setDisplayRoutine(void (*routine)());

// The toolkit's solid teapot of size 1, as GL receives it: every vertex in
// its own model coordinates, read back through GL's feedback mode with
// identity matrices and an orthographic box around it. Leaves the matrices
// as identities and the viewport as the window's.
std::vector<Vec3> toolkitTeapotVertices();

// Fixture: a fresh double-buffered RGBA window with depth, of the viewer's
// size.
class GlWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int window = 0;
};

// Expect a probe to show a colour (near), saying what it showed.
::testing::AssertionResult pixelIs(const Rgb& expected, const Pixel& observed);

}  // namespace harness
