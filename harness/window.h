// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Windows, pictures and keys, through the X server only: the window a
// program made (found by the X-Resource extension's client pid, inside a
// window manager's frame too), its picture (XGetImage), and real key events
// (XTEST).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "display.h"
#include "picture.h"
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
                     std::chrono::milliseconds limit = patience);

// Start the viewer on the test display and wait for its window (0 if none
// came).
Launched launch(const std::vector<std::string>& args = {});

// End the process (and any it started) if it still runs, reap it, and wait
// until its window has left `dpy` (the server closes a dead client's
// windows a moment after it goes).
void stop(pid_t pid, Display* dpy);

// The window's picture as the user sees it.
Picture screenshot(Display* dpy, Window w);

// Poll the window's picture until `test` holds of it; whether it did
// within `limit`.
bool pictureBecomes(Display* dpy, Window w, const PictureTest& test,
                    std::chrono::milliseconds limit = patience);

// Save it as NAME.ppm (slashes in the name become underscores), for a
// failing test; says so on standard error if it could not.
void savePicture(const Picture& p, const std::string& name);

// Whether the window's picture keeps changing, frame after frame: it is
// drawing without pause, not just once for an expose or a resize.
bool keepsDrawing(Display* dpy, Window w, std::chrono::milliseconds limit = patience);

// Press and release a key by its keysym through XTEST, with Shift held when
// `shifted`. The pointer is moved into the window first: keyboard focus
// follows the pointer on a server without a window manager.
void pressKey(Display* dpy, Window w, unsigned long keysym, bool shifted = false);

// Move the pointer into the window, which then has the keyboard focus on a
// server without a window manager.
void movePointerInto(Display* dpy, Window w);

// The same, to whichever window has the keyboard focus, without touching
// the pointer.
void typeKey(Display* dpy, unsigned long keysym, bool shifted = false);

// Ask the window to close, as a window manager's close button does: a
// WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
void sendCloseRequest(Display* dpy, Window w);

// The keys that quit, as a keyboard sends them.
struct QuitKey {
    const char* name;
    unsigned long keysym;
    bool shifted;
};
extern const QuitKey quitKeys[3];
void PrintTo(const QuitKey& k, std::ostream* os);
}  // namespace harness
