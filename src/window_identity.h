// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The window's identity on the desktop: the class that ties it to its menu
// entry and to a window manager's rules, and its icon, which the toolkit
// does not set, and the process that owns it, which the toolkit sets only
// when a window manager that reads it runs (as it does the client machine).
// Where X is the window system; elsewhere there is nothing to do here (on
// Windows the toolkit takes the icon from the program's resources).
#pragma once

#if defined(PLENDIX_X11_IDENTITY)
// Give the current context's window its class, process id and icon, so
// that a window manager sees them when it takes the window on: withdrawn,
// named, and mapped again in the normal state, shown when this returns.
// Needs the window's GL context current; makes no GL call.
void setWindowIdentity();
#else
inline void setWindowIdentity() {}
#endif
