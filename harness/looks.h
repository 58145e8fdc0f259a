// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The keys that change the viewer's looks, as a user sees them.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "display.h"
#include "process.h"

namespace harness {

// Smooth shading shows, s makes it flat and s again smooth; w shows
// outlines and w again fills them. `press` sends one key, by its keysym, as
// the test's display takes keys. What went wrong first, or empty.
std::string checkLooks(Display* dpy, Window w, const std::function<void(unsigned long)>& press,
                       std::chrono::milliseconds limit = waitLimit);

}  // namespace harness
