// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Displays: the test display, others opened, and X servers of a test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include <xcb/xcb.h>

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

// Whether the X server answers a request on `conn` within `limit`: it
// does not while another client holds it grabbed. The answer is dropped
// either way, now or when it comes.
bool serverAnswers(xcb_connection_t* conn, std::chrono::milliseconds limit);

// The state the kernel gives the process `pid` (the field after its name
// in /proc/PID/stat: 'T' stopped, 'Z' ended and not yet reaped, ...), or
// '\0' if there is no such process.
char processState(pid_t pid);

// Stops the process `pid`, an X client of the server `display` (a window
// manager), at a moment when it holds no grab of the server. Window
// managers grab the server for a moment now and then; stopped inside a
// grab, one would stall every other client, the caller too. So once it has
// stopped, a request on a connection of our own must be answered; if it is
// not, the process goes on and is stopped again, within the suite's wait
// limit. Whether it is stopped so (not if it has ended); the caller
// continues it (SIGCONT).
bool stopOutsideAGrab(const std::string& display, pid_t pid);
// The same, asking on a connection the caller made.
bool stopOutsideAGrab(xcb_connection_t* conn, pid_t pid);

}  // namespace harness
