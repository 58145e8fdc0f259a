// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "root_watch.h"

#include "display.h"

namespace harness {

Display* watchRoot(const char* name)
{
    Display* watcher = openDisplay(name);
    if (watcher == nullptr)
        return nullptr;
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);  // selected before anything that follows
    return watcher;
}

Showings showingsSeen(Display* watcher)
{
    Showings seen;
    XSync(watcher, False);  // every event the server has sent by now
    while (XPending(watcher) > 0) {
        XEvent e;
        XNextEvent(watcher, &e);
        if (e.type == MapNotify && !e.xmap.override_redirect)
            ++seen.maps;
        else if (e.type == UnmapNotify)
            ++seen.unmaps;
    }
    return seen;
}

}  // namespace harness
