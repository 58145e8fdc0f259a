// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Input: the keyboard commands and the window's size changes.
//
// Keys:
//   Escape, Q, q   quit (exit status 0)
//   s              toggle smooth / flat shading
//   w              toggle filled / wireframe polygons
// Every other key is ignored and draws nothing.
#pragma once

#include <cstdint>

extern std::int32_t flatShading;  // 1 while flat shading is selected
extern std::int32_t wireframe;    // 1 while polygons are drawn as outlines

// Keyboard handler: the key's character code and the pointer's position.
void handleKey(unsigned char key, int x, int y);

// Reshape handler: the window's new size in pixels.
void handleResize(int width, int height);
