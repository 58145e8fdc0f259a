// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// A program's window through the X server: started and found (by the
// X-Resource extension's client pid, inside a window manager's frame too),
// asked to close, and stopped with its window gone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "display.h"
#include "process.h"

namespace harness {

struct Launched {
    pid_t pid = -1;
    Window window = 0;  // 0 until found
};

// The window titled exactly "Plendix" that the process `pid` (or a process
// it started) made, once it is viewable and, if `drawn`, has drawn (0 if it
// never appears in `limit`). Found inside a window manager's frame too.
Window waitForWindow(Display* dpy, pid_t pid, bool drawn = true,
                     std::chrono::milliseconds limit = waitLimit);

// Every window titled "Plendix" that `pid` (or a process it started) made,
// viewable or not, inside a window manager's frame too.
std::vector<Window> windowsOf(Display* dpy, pid_t pid);

// What the server knows of every window titled "Plendix" that `pid` made,
// viewable or not (its map state, size, place, frame, whether it has
// drawn), for a test that found none viewable and drawn.
std::string describeWindows(Display* dpy, pid_t pid);

// Start the viewer on the test display and wait for its window (0 if none
// came).
Launched launch(const std::vector<std::string>& args = {});

// Ask the window to close, as a window manager's close button does: a
// WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
void sendCloseRequest(Display* dpy, Window w);

// stop(pid), then wait until its window has left `dpy` (the server closes
// a dead client's windows a moment after it goes).
void stopUntilWindowGone(pid_t pid, Display* dpy);

}  // namespace harness
