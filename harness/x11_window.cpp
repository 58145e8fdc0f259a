// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "x11_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "ppm.h"

namespace app {

using scene::Picture;
using scene::PictureTest;
using scene::Pixel;

namespace {

// Compares the whole WM_NAME, case included, so "Plendix 2" does not match. A window without a
// name, such as many frames, counts as not titled, and findViewable then looks inside it.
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
    // The mask asks the server for the client's process id alone, but each answer's type is still
    // checked below. With no such answer the result stays -1, which descendsFrom rejects at once
    // because it only follows pids above 1.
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
    // The walk checks pid itself and at most seven ancestors, and stops at process 1. The
    // comparison comes before /proc is read, so a window still owned by `ancestor` itself matches
    // even after that process has gone, as stop needs.
    for (int depth = 0; pid > 1 && depth < 8; ++depth) {
        if (pid == ancestor)
            return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The line reads like "412 (name) S 400 ...", and the name may hold spaces and brackets of
        // its own. Only the last ')' surely ends it; the state and the parent's pid follow, so
        // here pid becomes 400.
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
    // Depth 0 looks at the root's own children, so windows up to four levels below the root are
    // found.
    if (depth > 3 || !XQueryTree(dpy, under, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        // An unviewable window is skipped with everything inside it: nothing below an unmapped
        // window can be viewable.
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        if (titled(dpy, children[i], "Plendix")) {
            if (descendsFrom(ownerOf(dpy, children[i]), pid))
                found = children[i];
        } else {
            found = findViewable(dpy, children[i], pid, depth + 1);
        }
    }
    // The list belongs to this call and is freed on every path past the query; it is null when the
    // window has no children.
    if (children)
        XFree(children);
    return found;
}

// A window that is all one colour has not drawn yet.
bool hasDrawn(Display* dpy, Window w)
{
    // A failed capture is an empty picture and counts as not drawn, so waitForWindow keeps
    // polling. Otherwise one pixel that differs from the first is enough.
    const Picture p = screenshot(dpy, w);
    if (p.pixels.empty())
        return false;
    for (const Pixel& px : p.pixels)
        if (px != p.pixels.front())
            return true;
    return false;
}

}  // namespace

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
            // The attributes give a place relative to the parent, which may be a frame, so the
            // window's corner is translated to root coordinates. At x = 600 a 512 pixel wide
            // window ends at 1112, past the edge of a 1024 pixel screen, and is moved.
            int x = 0, y = 0;
            Window child = 0;
            if (XGetWindowAttributes(dpy, w, &a) &&
                XTranslateCoordinates(dpy, w, a.root, 0, 0, &x, &y, &child) &&
                (x < 0 || y < 0 || x + a.width > WidthOfScreen(a.screen) ||
                 y + a.height > HeightOfScreen(a.screen))) {
                XMoveWindow(dpy, w, 0, 0);
                XSync(dpy, False);
                // The move is only a request, so the next poll measures the place again before any
                // picture is taken.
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
    // If start gives no positive pid there is nothing to wait for, and window keeps its default of
    // 0.
    a.pid = start(args);
    if (a.pid > 0)
        a.window = waitForWindow(display(), a.pid);
    return a;
}

void stop(pid_t pid, Display* dpy)
{
    if (pid <= 0)
        return;
    end(pid);
    // Without a display the process is ended but its window is not waited for.
    if (dpy)
        waitFor([&] {
            XSync(dpy, False);
            return findViewable(dpy, DefaultRootWindow(dpy), pid) == 0;
        });
}

Picture screenshot(Display* dpy, Window w)
{
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a))
        return p;
    // The server refuses this request for a window that is not viewable or lies partly off the
    // screen, which is why waitForWindow moves the window first. Failure gives an empty picture.
    XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = a.width;
    p.height = a.height;
    p.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // The shifts fit masks of 0xff0000, 0xff00 and 0xff: the value 0x336699 becomes {51,
            // 102, 153}. Rows are stored top to bottom, so pixel (x, y) is at y * width + x.
            const unsigned long v = XGetPixel(image, x, y);
            p.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) +
                     static_cast<size_t>(x)] = {static_cast<int>((v & image->red_mask) >> 16),
                                                static_cast<int>((v & image->green_mask) >> 8),
                                                static_cast<int>(v & image->blue_mask)};
        }
    XDestroyImage(image);
    return p;
}

void savePicture(const Picture& p, const std::string& name)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(p.pixels.size() * 3);
    for (const Pixel& px : p.pixels)
        for (const int c : px)
            rgb.push_back(static_cast<std::uint8_t>(c));
    std::string path = name + ".ppm";
    // A name like "Keys/0" would otherwise point into a directory; it is saved as "Keys_0.ppm" in
    // the working directory.
    std::replace(path.begin(), path.end(), '/', '_');  // parameterised tests' names
    if (!writePpm(path, p.width, p.height, rgb.data(), false))
        std::fprintf(stderr, "the picture could not be saved to %s\n", path.c_str());
}

void movePointerInto(Display* dpy, Window w)
{
    int x = 0, y = 0;
    Window child = 0;
    // The fake motion takes screen coordinates, so the point (100, 100) inside the window is
    // translated first. The window must be larger than that for the pointer to land in it.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 100, 100, &x, &y, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
    XSync(dpy, False);
}

void pressKey(Display* dpy, Window w, unsigned long keysym, bool shifted)
{
    // Fake keys go to whatever has the focus, not to a window named in the call. Where the focus
    // follows the pointer, this move directs the key to `w`; typeKey alone leaves the pointer
    // where it is.
    movePointerInto(dpy, w);
    typeKey(dpy, keysym, shifted);
}

void typeKey(Display* dpy, unsigned long keysym, bool shifted)
{
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    const KeyCode key = XKeysymToKeycode(dpy, keysym);
    // Shift goes down before the key and up after it. Left down, it would alter every later key.
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, True, 0);
    XTestFakeKeyEvent(dpy, key, True, 0);
    XTestFakeKeyEvent(dpy, key, False, 0);
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, False, 0);
    XSync(dpy, False);
}

// XTest presses physical keys, and q and Q share one, so "Q" is the q key with shift held.
const QuitKey quitKeys[3] = {{"Escape", XK_Escape, false}, {"Q", XK_q, true}, {"q", XK_q, false}};

void PrintTo(const QuitKey& k, std::ostream* os) { *os << k.name; }

void sendCloseRequest(Display* dpy, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever input it selected.
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XSync(dpy, False);
}

bool pictureBecomes(Display* dpy, Window w, const PictureTest& test,
                    std::chrono::milliseconds limit)
{
    // Each poll takes a new picture; `test` must cope with an empty one, which a failed capture
    // gives.
    return waitFor([&] { return test(screenshot(dpy, w)); }, limit);
}

bool keepsDrawing(Display* dpy, Window w, std::chrono::milliseconds limit)
{
    // Five changes in a row: more than an expose or a resize would draw.
    Picture last = screenshot(dpy, w);
    for (int change = 0; change < 5; ++change) {
        if (!waitFor(
                [&] {
                    Picture now = screenshot(dpy, w);
                    if (now.pixels == last.pixels)
                        return false;
                    // Each change becomes the new reference, so the next must differ from it. The
                    // limit applies to each change, so the whole check can take five times as
                    // long.
                    last = std::move(now);
                    return true;
                },
                limit))
            return false;
    }
    return true;
}

namespace {

// The menu icon of this size, as 8-bit RGBA read by ImageMagick; empty if
// it cannot be read.
std::vector<std::uint8_t> menuIcon(int size)
{
    // The output is raw bytes with no header, four per pixel: a 16 pixel icon gives 1024 bytes,
    // the length checkIcons tests for.
    const std::string command =
        "/usr/bin/convert " PLENDIX_ICON_DIR "/" + std::to_string(size) + ".png -depth 8 rgba:-";
    std::string output;
    if (!runCommand(command, output))
        return {};
    return {output.begin(), output.end()};
}

}  // namespace

std::vector<unsigned long> windowProperty(Display* dpy, Window w, const char* name)
{
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so up to 4 MiB is read. A property that is not set
    // also returns Success, but with no data, and gives an empty list.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1L << 20, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so reading
        // them as 32-bit integers would split each value in two.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

std::string checkIdentity(Display* dpy, Window w, pid_t pid)
{
    // Returns the first mismatch as a message, or an empty string when all match.
    XClassHint hint{};
    std::string name, windowClass;
    if (XGetClassHint(dpy, w, &hint)) {
        name = hint.res_name ? hint.res_name : "";
        windowClass = hint.res_class ? hint.res_class : "";
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (name != "plendix" || windowClass != "Plendix")
        return "WM_CLASS is \"" + name + "\", \"" + windowClass +
               "\", not \"plendix\", \"Plendix\"";
    const std::vector<unsigned long> ownPid = windowProperty(dpy, w, "_NET_WM_PID");
    // The pid must be equal here: unlike in findViewable, a descendant's does not pass.
    if (ownPid.size() != 1 || ownPid[0] != static_cast<unsigned long>(pid))
        return "_NET_WM_PID is not the viewer's process id " + std::to_string(pid);
    return checkIcons(dpy, w, {16, 32, 48});
}

std::string checkIcons(Display* dpy, Window w, std::initializer_list<int> sizes)
{
    // _NET_WM_ICON: width, height, then that many ARGB pixels, icon after icon.
    const std::vector<unsigned long> icons = windowProperty(dpy, w, "_NET_WM_ICON");
    for (const int size : sizes) {
        const std::vector<std::uint8_t> expected = menuIcon(size);
        const size_t pixels = static_cast<size_t>(size) * static_cast<size_t>(size);
        if (expected.size() != pixels * 4)
            return "data/icons/" + std::to_string(size) + ".png could not be read";
        size_t at = 0;
        // Steps from header to header. A 16 pixel icon takes 2 + 256 items, so the next header is
        // at 258. A search that runs off the end and an icon cut short both fail the length test
        // below.
        while (at + 2 <= icons.size() &&
               !(icons[at] == static_cast<unsigned long>(size) && icons[at + 1] == icons[at]))
            at += 2 + icons[at] * icons[at + 1];
        if (at + 2 + pixels > icons.size())
            return "_NET_WM_ICON has no " + std::to_string(size) + " pixel icon";
        for (size_t i = 0; i < pixels; ++i) {
            const unsigned long argb = icons[at + 2 + i];
            const std::uint8_t* rgba = &expected[i * 4];
            const Pixel seen = {static_cast<int>((argb >> 16) & 0xff),
                                static_cast<int>((argb >> 8) & 0xff),
                                static_cast<int>(argb & 0xff)};
            const Pixel menu = {rgba[0], rgba[1], rgba[2]};
            // Alpha is compared in the red place of two otherwise black pixels, so it gets the
            // same tolerance as the colours.
            if (!scene::near(seen, menu) ||
                !scene::near({static_cast<int>((argb >> 24) & 0xff), 0, 0}, {rgba[3], 0, 0}))
                return "the " + std::to_string(size) + " pixel icon's pixel " + std::to_string(i) +
                       " is " + scene::describe(seen) + ", the menu icon's " +
                       scene::describe(menu);
        }
    }
    return "";
}

}  // namespace app
