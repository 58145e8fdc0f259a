// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// A window's picture as the user sees it, through the X server (XGetImage):
// taken, waited on, and saved for a failing test.
#pragma once

#include <chrono>
#include <string>

#include "display.h"
#include "picture.h"
#include "process.h"

namespace harness {

// The window's picture as the user sees it.
Picture screenshot(Display* dpy, Window w);

// Poll the window's picture until `test` holds of it; whether it did
// within `limit`.
bool pictureBecomes(Display* dpy, Window w, const PictureTest& test,
                    std::chrono::milliseconds limit = waitLimit);

// Whether the window's picture keeps changing, frame after frame: it is
// drawing without pause, not just once for an expose or a resize.
bool keepsDrawing(Display* dpy, Window w, std::chrono::milliseconds limit = waitLimit);

// Save it as NAME.ppm (slashes in the name become underscores), for a
// failing test; says so on standard error if it could not.
void savePicture(const Picture& p, const std::string& name);

}  // namespace harness
