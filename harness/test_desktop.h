// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// A desktop of a test's own: an X server, bare or managed by openbox,
// counted ready only once openbox says it has finished starting.
#pragma once

#include <sys/types.h>

#include <string>

#include "display.h"

namespace harness {

// Everything it started (the viewer, if one is noted in `viewer`) is ended
// with it.
struct TestDesktop {
    Server server;
    Display* dpy = nullptr;
    pid_t wm = -1, viewer = -1;
    std::string folder;  // openbox's configuration and its word that it is ready

    // The server alone. Empty once it answers, or what went wrong.
    std::string startBare();

    // With openbox (its own configuration, or the one given). Empty once
    // openbox has run its start-up command, which it does when it has
    // finished starting, just before its main loop; or what went wrong.
    //
    // Not when it announces itself on the root window
    // (_NET_SUPPORTING_WM_CHECK): it does that as soon as it holds the
    // screen, and then, while reading its configuration and theme, reads
    // any pending event into a queue of its own that its main loop does not
    // look at until another event arrives. A map request sent in that gap
    // waits there, and on a quiet display the window is never shown.
    std::string start(const std::string& configuration = "");

    TestDesktop() = default;
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;
    ~TestDesktop();
};

}  // namespace harness
