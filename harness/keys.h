// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Real key events (XTEST), as a keyboard sends them, and the keys that quit.
#pragma once

#include <ostream>

#include "display.h"

namespace harness {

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

// The keys that quit, as a keyboard sends them.
struct QuitKey {
    const char* name;
    unsigned long keysym;
    bool shifted;
};
extern const QuitKey quitKeys[3];
void PrintTo(const QuitKey& k, std::ostream* os);

}  // namespace harness
