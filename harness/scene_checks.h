// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Whole checks of a picture of the scene at a known angle against the
// maths (scene_model.h), whatever drew it: GL in-process, or a browser's
// page. Each says what it found wrong, a line for each fault, or nothing.
#pragma once

#include <string>

#include "picture_reading.h"
#include "scene_model.h"

namespace harness {

// Every face shows its colours where the maths puts them, at spots across
// each face and low down each leg, with the lighting on or off, shaded
// smoothly or flat: every spot as one split of the quadrilateral has it,
// or every spot as the other (a driver splits all its quadrilaterals
// alike). With `everyFaceInView`, each face has a spot in view.
std::string faceProbeFaults(const PixelAt& pixel, int degrees, Look look, bool everyFaceInView);

// In wireframe each polygon shows its own edges only: spots on both
// diagonals of every face, clear of every edge in the scene and of what
// hides the face, show the background, and the middle of each edge that
// nothing hides shows a line. `diagonalSpots` (may be null) counts the
// diagonal spots checked on each face.
std::string wireframeFaults(const PixelAt& pixel, int degrees, int* diagonalSpots = nullptr);

}  // namespace harness
