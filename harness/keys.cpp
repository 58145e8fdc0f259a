// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "keys.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace harness {

// Sends input through XTEST, which the server treats as coming from real devices. Callers name
// keys by keysym; typeKey turns these into the keycodes of the server's current keyboard mapping,
// and each routine ends with XSync so that the server has handled its events on return.
void movePointerInto(Display* dpy, Window w)
{
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 100, 100, &x, &y, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
    XSync(dpy, False);
}

void pressKey(Display* dpy, Window w, unsigned long keysym, bool shifted)
{
    movePointerInto(dpy, w);
    typeKey(dpy, keysym, shifted);
}

void typeKey(Display* dpy, unsigned long keysym, bool shifted)
{
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode key = XKeysymToKeycode(dpy, keysym);
    // Shift goes down before the key and up after it, so both key events carry it.
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, True, 0);
    XTestFakeKeyEvent(dpy, key, True, 0);
    XTestFakeKeyEvent(dpy, key, False, 0);
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, False, 0);
    XSync(dpy, False);
}

const QuitKey quitKeys[3] = {{"Escape", XK_Escape, false}, {"Q", XK_q, true}, {"q", XK_q, false}};

void PrintTo(const QuitKey& k, std::ostream* os) { *os << k.name; }

}  // namespace harness
