// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The window's class, process id and icon, set through Xlib on the window
// the toolkit made (the current GLX drawable) as desktops read them: the
// class (WM_CLASS) ties it to the menu entry, the process id (_NET_WM_PID)
// to the program that was started, and the icon (_NET_WM_ICON) is the menu
// icon's picture at the sizes title bars and task bars draw.

#include "window_identity.h"

#include <unistd.h>

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "window_icon.h"

namespace {

void setCardinals(Display* dpy, Window window, const char* property, const unsigned long* values,
                  int count)
{
    // Format 32 takes C longs, whatever their width.
    XChangeProperty(dpy, window, XInternAtom(dpy, property, False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

void setWindowIdentity()
{
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (dpy == nullptr || window == 0)
        return;
    char name[] = "plendix";
    char windowClass[] = "Plendix";
    XClassHint hint = {name, windowClass};
    XSetClassHint(dpy, window, &hint);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    setCardinals(dpy, window, "_NET_WM_PID", &pid, 1);
    setCardinals(dpy, window, "_NET_WM_ICON", windowIcon,
                 static_cast<int>(sizeof windowIcon / sizeof windowIcon[0]));
    XFlush(dpy);
}
