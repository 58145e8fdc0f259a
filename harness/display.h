// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Displays: the test display, others opened, and X servers of a test's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Include Google Test before this header: Xlib defines None, Bool and
// Status as macros, which clash with its names.
#include <X11/Xlib.h>

namespace harness {

// The test display, opened once per process.
Display* display();

// Open another display (nullptr: $DISPLAY). Any X error on it, as on the
// test display, is an ordinary event rather than the end of the process: a
// window that has just gone away or been hidden, say.
Display* openDisplay(const char* name);

// A virtual X server of a test's own, on a display number it chooses
// itself; `name` is empty if it did not start.
struct Server {
    pid_t pid = -1;
    std::string name;  // ":N"
};
Server startServer(const std::vector<std::string>& args);

}  // namespace harness
