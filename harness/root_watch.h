// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// A watcher on a display's root window: how often windows were mapped and
// unmapped on it, as a window manager or a desktop sees them.
#pragma once

// Include Google Test before this header: Xlib defines None, Bool and
// Status as macros, which clash with its names.
#include <X11/Xlib.h>

namespace harness {

// A connection of its own to the display `name` that watches the root
// window's children (SubstructureNotify) from the moment this returns;
// nullptr if the display cannot be opened. Close it with XCloseDisplay.
Display* watchRoot(const char* name);

// How often a window that is no pop-up (a top-level window or a window
// manager's frame) was mapped, and how often one was unmapped, among the
// events the watcher has seen since it was opened or last asked. Takes
// them out of its queue.
struct Showings {
    int maps = 0;
    int unmaps = 0;
};
Showings showingsSeen(Display* watcher);

}  // namespace harness
