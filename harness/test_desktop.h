// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Window managers (openbox, and the tiling i3) on a display, each counted
// ready only once it says it has finished starting; and a test's desktop:
// the display of its own that the launcher gives each test (tests/isolate.sh),
// bare or managed so. And whether a desktop's program is installed.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <string>

#include "display.h"

namespace harness {

// Whether `program` is on the PATH, as a shell finds a command, without
// running one: an executable file in one of the folders `path` names (the
// PATH unless given; where there is none, the system's default), an empty
// entry being the current folder. A name with a slash in it is that file.
bool onPath(const std::string& program, const char* path = std::getenv("PATH"));

// openbox, running on a display.
struct Openbox {
    pid_t pid = -1;
    std::string display;
    std::string folder;  // its configuration and its word that it is ready
};

// Start openbox on the display `name` (its own configuration, or the one
// given). Empty once openbox has run its start-up command, which it does
// when it has finished starting, just before its main loop; or what went
// wrong.
//
// Not when it announces itself on the root window
// (_NET_SUPPORTING_WM_CHECK): it does that as soon as it holds the screen,
// and then, while reading its configuration and theme, reads any pending
// event into a queue of its own that its main loop does not look at until
// another event arrives. A map request sent in that gap waits there, and on
// a quiet display the window is never shown.
std::string startOpenbox(const std::string& name, Openbox& wm,
                         const std::string& configuration = "");

// End it, if it runs, leaving the display as it was, and remove its folder.
void stopOpenbox(Openbox& wm);

// i3, running on a display.
struct I3 {
    pid_t pid = -1;
    std::string display;
    std::string folder;  // its configuration, its IPC socket and its runtime files
};

// Start i3 on the display `name` with a configuration of its own, in a
// folder of its own: `configuration` after the lines every one needs (the
// version, a font, the IPC socket in the folder). No bar and no wizard:
// those come only from Debian's own configuration. Empty once i3 answers a
// request for its version on its IPC socket (one connection, made as soon
// as the socket takes one), or what went wrong.
//
// It answers only from its main loop, which it enters once it has taken on
// the windows already asked for and run the configuration's exec lines.
// Not when it announces itself on the root window
// (_NET_SUPPORTING_WM_CHECK): it does that early, before any of those.
std::string startI3(const std::string& name, I3& wm, const std::string& configuration);

// End it, if it runs, leaving the display as it was, and remove its folder.
void stopI3(I3& wm);

// Sway, headless, with its Xwayland.
struct Sway {
    pid_t pid = -1;
    std::string display;  // its Xwayland's, ":N"
    std::string socket;   // its IPC socket
    std::string folder;   // its configuration, runtime folder and IPC socket
};

// Start Sway headless (wlroots' headless back end, software rendering),
// with Xwayland, in a folder of its own, with `configuration` after the
// lines every one needs. Sway refuses to run as root, so root runs it in
// a user namespace in which it is id 1000 (outside, still root, with no
// capability). Empty once it is ready, or what went wrong.
//
// Ready at its own word: a last exec line, which Sway runs once it has read
// its configuration and run the lines before it, asks Sway's IPC for its
// version and, once Sway has answered from its main loop, writes down the
// Xwayland display and the socket that Sway gave it. Not when its IPC
// socket appears, which it makes before it reads its configuration.
std::string startSway(Sway& wm, const std::string& configuration);

// End it, if it runs, and remove its folder.
void stopSway(Sway& wm);

// What Sway's IPC (swaymsg) answers to these arguments (shell words), piped
// through `filter` (a shell command) if one is given; whether both
// succeeded.
bool askSway(const Sway& wm, const std::string& arguments, std::string& answer,
             const std::string& filter = "");

// A test's desktop, on its own display ($DISPLAY), or on Sway's Xwayland. Everything it started
// (the viewer, if one is noted in `viewer`) is ended with it, and the
// display left as it was found.
struct TestDesktop {
    Server server;  // the display's name; no server of its own (pid -1)
    Display* dpy = nullptr;
    Openbox wm;
    I3 tiling;
    Sway sway;
    pid_t viewer = -1;

    // The display alone. Empty once it answers, or what went wrong.
    std::string startBare();

    // With openbox (startOpenbox). Empty once it is ready, or what went
    // wrong.
    std::string start(const std::string& configuration = "");

    // With i3 instead (startI3). Empty once it is ready, or what went wrong.
    std::string startTiling(const std::string& configuration);

    // On Sway's Xwayland instead (startSway): `server` names its display.
    // Empty once Sway is ready and its Xwayland's window manager holds the
    // screen (WM_S0), or what went wrong.
    std::string startSway(const std::string& configuration);

    TestDesktop() = default;
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;
    ~TestDesktop();
};

}  // namespace harness
