// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "window.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include "screenshot.h"

namespace harness {

namespace {

bool titled(Display* dpy, Window w, const char* title)
{
    char* name = nullptr;
    if (!XFetchName(dpy, w, &name) || !name)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// The process that made this window, as the X server knows it.
pid_t ownerOf(Display* dpy, Window w)
{
    XResClientIdSpec spec = {w, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(dpy, 1, &spec, &count, &ids) != Success)
        return -1;
    pid_t pid = -1;
    for (long i = 0; i < count; ++i)
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID)
            pid = XResGetClientPid(&ids[i]);
    XResClientIdsDestroy(count, ids);
    return pid;
}

// Whether `pid` is `ancestor` or one of its descendants (a tracer or a
// loader may run the program as its child).
bool descendsFrom(pid_t pid, pid_t ancestor)
{
    for (int depth = 0; pid > 1 && depth < 8; ++depth) {
        if (pid == ancestor)
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            return false;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        rest >> state >> pid;
    }
    return false;
}

// The viewable window titled "Plendix" that `pid` made, searched for down
// the tree: a window manager puts it inside a frame of its own.
Window findViewable(Display* dpy, Window under, pid_t pid, int depth = 0)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (depth > 3 || !XQueryTree(dpy, under, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (titled(dpy, children[i], "Plendix")) {
            if (descendsFrom(ownerOf(dpy, children[i]), pid))
                found = children[i];
        } else {
            found = findViewable(dpy, children[i], pid, depth + 1);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// A window that is all one colour has not drawn yet.
bool hasDrawn(Display* dpy, Window w)
{
    const Picture p = screenshot(dpy, w);
    if (p.pixels.empty())
        return false;
    for (const Pixel& px : p.pixels)
        if (px != p.pixels.front())
            return true;
    return false;
}

// Every window titled "Plendix" that `pid` made under `under`, viewable or
// not.
void findAll(Display* dpy, Window under, pid_t pid, std::vector<Window>& found, int depth = 0)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (depth > 3 || !XQueryTree(dpy, under, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        if (titled(dpy, children[i], "Plendix") && descendsFrom(ownerOf(dpy, children[i]), pid))
            found.push_back(children[i]);
        else
            findAll(dpy, children[i], pid, found, depth + 1);
    }
    if (children)
        XFree(children);
}

}  // namespace

std::vector<Window> windowsOf(Display* dpy, pid_t pid)
{
    std::vector<Window> windows;
    findAll(dpy, DefaultRootWindow(dpy), pid, windows);
    return windows;
}

std::string describeWindows(Display* dpy, pid_t pid)
{
    XSync(dpy, False);
    const std::vector<Window> windows = windowsOf(dpy, pid);
    if (windows.empty())
        return "the process has no window titled \"Plendix\"";
    std::ostringstream said;
    for (const Window w : windows) {
        XWindowAttributes a{};
        int x = 0, y = 0;
        Window child = 0, root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        XGetWindowAttributes(dpy, w, &a);
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        if (XQueryTree(dpy, w, &root, &parent, &children, &count) && children)
            XFree(children);
        const char* const states[] = {"unmapped", "unviewable", "viewable"};
        said << "window 0x" << std::hex << w << std::dec << ": "
             << (a.map_state >= 0 && a.map_state <= 2 ? states[a.map_state] : "?") << ", "
             << a.width << "x" << a.height << " at (" << x << ", " << y << ") on the screen, "
             << (parent == DefaultRootWindow(dpy) ? "a child of the root" : "in a frame")
             << (a.map_state == IsViewable ? (hasDrawn(dpy, w) ? ", drawn" : ", not drawn yet")
                                           : "")
             << "; ";
    }
    return said.str();
}

Window waitForWindow(Display* dpy, pid_t pid, bool drawn, std::chrono::milliseconds limit)
{
    Window w = 0;
    waitFor(
        [&] {
            if (pollExit(pid) != -1)
                return true;  // it died: stop waiting
            XSync(dpy, False);
            w = findViewable(dpy, DefaultRootWindow(dpy), pid);
            if (w == 0)
                return false;
            // The server hands out a window's picture, and the pointer can reach
            // it, only while all of it is on the screen; the toolkit's default
            // place is (-1, -1), and -geometry can put it anywhere.
            XWindowAttributes a;
            int x = 0, y = 0;
            Window child = 0;
            if (XGetWindowAttributes(dpy, w, &a) &&
                XTranslateCoordinates(dpy, w, a.root, 0, 0, &x, &y, &child) &&
                (x < 0 || y < 0 || x + a.width > WidthOfScreen(a.screen) ||
                 y + a.height > HeightOfScreen(a.screen))) {
                XMoveWindow(dpy, w, 0, 0);
                XSync(dpy, False);
                return false;
            }
            return !drawn || hasDrawn(dpy, w);
        },
        limit);
    return w;
}

Launched launch(const std::vector<std::string>& args)
{
    Launched a;
    a.pid = start(args);
    if (a.pid > 0)
        a.window = waitForWindow(display(), a.pid);
    return a;
}

void stopUntilWindowGone(pid_t pid, Display* dpy)
{
    if (pid <= 0)
        return;
    stop(pid);
    if (dpy)
        waitFor([&] {
            XSync(dpy, False);
            return findViewable(dpy, DefaultRootWindow(dpy), pid) == 0;
        });
}

void sendCloseRequest(Display* dpy, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XSync(dpy, False);
}

}  // namespace harness
