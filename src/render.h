// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The renderer: the render state set once at start-up, the frame routine with
// its projection, camera and spin, and the table-and-teapot scene.
#pragma once

#include <cstdint>

// Frames drawn since start-up; the scene is turned by this many degrees.
extern std::int32_t spinAngle;

// Set, once, the GL state every frame is drawn under. Needs a current context.
void initRenderState();

// Draw one whole frame, advance the spin by one degree and swap buffers:
// renderFrame, then the swap. Registered as both the display and the idle
// handler.
void drawFrame();

// Draw one whole frame into the back buffer and advance the spin by one
// degree, without showing it. The frame can be read back from the back
// buffer until the swap, after which GL leaves that buffer undefined.
void renderFrame();

// Send the table and teapot in model coordinates; leaves the model-view
// matrix as it found it.
void drawScene();

// Draw the toolkit's solid teapot with its origin at (x, y, z).
void drawTeapotAt(float x, float y, float z);
