// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// What a desktop reads off a window to tell whose it is, and any property
// of a window, through the X server.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace harness {

// A window's property of 32-bit items (CARDINAL, WINDOW, WM_STATE and the
// like), as Xlib hands them back (C longs); empty if the window has none.
std::vector<unsigned long> windowProperty(Display* dpy, Window w, const char* name);

// What a desktop reads off the window to tell whose it is: WM_CLASS
// ("plendix", "Plendix"), _KDE_NET_WM_DESKTOP_FILE (the menu entry's id),
// _NET_WM_PID (the viewer's `pid`) and its icon at 16, 32 and 48 pixels
// (checkIcons). What is wrong first, or empty.
std::string checkIdentity(Display* dpy, Window w, pid_t pid);

// Whether the window's icon (_NET_WM_ICON) holds the menu icon (data/icons)
// at each of these sizes, pixel for pixel within the usual tolerance. What
// is wrong first, or empty.
std::string checkIcons(Display* dpy, Window w, std::initializer_list<int> sizes);

}  // namespace harness
