// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// WebGL's side of the page's drawing: one program that takes each vertex
// as it is given, in clip space with its final colour, and draws
// triangles or lines with them. Kept apart from the GL 1.x declarations,
// whose names it would clash with.
#pragma once

#include <cstdint>

// A vertex ready for the rasteriser: clip coordinates, then the colour.
struct ClipVertex {
    float position[4];
    float colour[4];
};

bool startWebGL();
void drawTriangles(const ClipVertex* vertices, std::int32_t count);
void drawLines(const ClipVertex* vertices, std::int32_t count);
void enableDepthTest();
void clearTo(float red, float green, float blue, float alpha);
void clearBuffers(bool colour, bool depth);
void setViewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
