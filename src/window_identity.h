// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The window's identity on the desktop: the class that ties it to its menu
// entry, the process that owns it and its icon, which the toolkit does not
// set. Where X is the window system; elsewhere there is nothing to do here
// (on Windows the toolkit takes the icon from the program's resources).
#pragma once

#if defined(PLENDIX_X11_IDENTITY)
// Give the current context's window its class, process id and icon. Needs
// the window's GL context current; makes no GL call.
void setWindowIdentity();
#else
inline void setWindowIdentity() {}
#endif
