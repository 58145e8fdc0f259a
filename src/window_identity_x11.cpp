// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The window's class, process id and icon, set through Xlib on the window
// the toolkit made (the current GLX drawable) as desktops read them: the
// class (WM_CLASS) ties it to the menu entry and to a window manager's
// rules, the process id (_NET_WM_PID) to the program that was started,
// and the icon (_NET_WM_ICON) is the menu icon's picture at the sizes
// title bars and task bars draw.
//
// The toolkit maps its window, and waits until it shows, before it hands
// it over. A window manager reads the class when it takes a window on, and
// the X conventions (ICCCM 4.1.2.5) let it change only while the window is
// withdrawn: so the window is withdrawn first, named, and mapped again.

#include "window_identity.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "window_icon.h"

namespace {

// How long to wait for the server or a window manager before going on
// regardless: far longer than either takes, short enough that a window
// manager that never answers costs only a moment at start-up.
const int patienceMs = 5000;

void setCardinals(Display* dpy, Window window, const char* property, const unsigned long* values,
                  int count)
{
    // Format 32 takes C longs, whatever their width.
    XChangeProperty(dpy, window, XInternAtom(dpy, property, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values), count);
}

// Whether a window manager still holds the window: its WM_STATE says Normal
// or Iconic. A manager lets a withdrawn window go by setting it to
// Withdrawn or removing it (ICCCM 4.1.4), and only then may the window be
// mapped again.
bool heldByWindowManager(Display* dpy, Window window)
{
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool held = false;
    if (XGetWindowProperty(dpy, window, wmState, 0, 1, False, wmState, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        held = reinterpret_cast<const unsigned long*>(data)[0] != WithdrawnState;
    if (data != nullptr)
        XFree(data);
    return held;
}

// Whether the X server is Xwayland, under a Wayland compositor: it says so
// by its XWAYLAND extension (from Xwayland 23), or the session by
// WAYLAND_DISPLAY.
bool onXwayland(Display* dpy)
{
    int opcode = 0, event = 0, error = 0;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return XQueryExtension(dpy, "XWAYLAND", &opcode, &event, &error) ||
           (wayland != nullptr && *wayland != '\0');
}

// Takes out of the queue the next event of this type for the window, if
// there is one yet; the toolkit's other events stay queued for it.
bool takeEvent(Display* dpy, Window window, int type)
{
    XEvent event;
    return XCheckTypedWindowEvent(dpy, window, type, &event);
}

// Waits until `done` holds, reading events as they come, for at most the
// patience above; whether it held.
template <typename Done>
bool waitUntil(Display* dpy, Done done)
{
    for (int waited = 0; waited < patienceMs; waited += 10) {
        XSync(dpy, False);
        if (done())
            return true;
        pollfd connection = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&connection, 1, 10);
    }
    return done();
}

}  // namespace

void setWindowIdentity()
{
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (dpy == nullptr || window == 0)
        return;

    // Withdrawn: unmapped, and no longer held by a window manager. Not under
    // Xwayland, where the compositor is the window manager and reads the
    // class when it changes; there a window mapped again at once can meet
    // the compositor still letting its first showing go (Weston 14 aborts).
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes))
        return;
    const bool remap = attributes.map_state != IsUnmapped && !onXwayland(dpy);
    if (remap) {
        // Structure events tell when the window is unmapped and mapped,
        // property changes when a window manager has let it go; the
        // toolkit's own event mask is put back after.
        XSelectInput(dpy, window,
                     attributes.your_event_mask | StructureNotifyMask | PropertyChangeMask);
        XWithdrawWindow(dpy, window, DefaultScreen(dpy));
        bool unmapped = false;
        waitUntil(dpy, [&] {
            unmapped = unmapped || takeEvent(dpy, window, UnmapNotify);
            return unmapped && !heldByWindowManager(dpy, window);
        });
    }

    char name[] = "plendix";
    char windowClass[] = "Plendix";
    XClassHint hint = {name, windowClass};
    XSetClassHint(dpy, window, &hint);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    setCardinals(dpy, window, "_NET_WM_PID", &pid, 1);
    setCardinals(dpy, window, "_NET_WM_ICON", windowIcon,
                 static_cast<int>(sizeof windowIcon / sizeof windowIcon[0]));

    // Shown again, in the normal state: a window started iconic (-iconic)
    // has already been restored once by the user, or the toolkit would not
    // have handed it over.
    if (remap) {
        XWMHints* hints = XGetWMHints(dpy, window);
        if (hints != nullptr) {
            hints->flags |= StateHint;
            hints->initial_state = NormalState;
            XSetWMHints(dpy, window, hints);
            XFree(hints);
        }
        XMapWindow(dpy, window);
        waitUntil(dpy, [&] { return takeEvent(dpy, window, MapNotify); });
        XSelectInput(dpy, window, attributes.your_event_mask);
    }
    XFlush(dpy);
}
