// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The viewer on real desktops: under a window manager (openbox) on a display
// of the test's own, and under a Wayland compositor (Weston) through
// Xwayland. Watched and driven through the X server only.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "looks.h"
#include "picture_reading.h"
#include "scene_model.h"
#include "x11_window.h"

namespace {

Window parentOf(Display* dpy, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// A client message to the root window, as pagers and tools send requests
// to the window manager.
void askWindowManager(Display* dpy, Window w, const char* message, std::vector<long> data)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, message, False);
    e.xclient.format = 32;
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    XSendEvent(dpy, DefaultRootWindow(dpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
}

// The ICCCM state the window manager gave the window (1 normal, 3 iconic).
long wmState(Display* dpy, Window w)
{
    const Atom state = XInternAtom(dpy, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(dpy, w, state, 0, 2, False, state, &type, &format, &count, &after,
                           &data) == Success &&
        data && count > 0)
        value = reinterpret_cast<long*>(data)[0];
    if (data)
        XFree(data);
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(WindowManagerTest, ManagedMinimisedRestoredMovedResizedAndClosedByTheWindowManager)
{
    app::Server server = app::startServer({"-screen", "0", "1280x1024x24"});
    ASSERT_FALSE(server.name.empty()) << app::outputOf(server.pid);
    struct Cleanup {
        pid_t server, wm = -1, viewer = -1;
        ~Cleanup()
        {
            app::stop(viewer, nullptr);
            app::stop(wm, nullptr);
            app::stop(server, nullptr);
        }
    } cleanup{server.pid};
    Display* dpy = app::openDisplay(server.name.c_str());
    ASSERT_NE(dpy, nullptr);
    const std::vector<std::string> onServer = {"DISPLAY=" + server.name};

    // A window manager announces itself on the root window once it runs.
    cleanup.wm = app::start({"--sm-disable"}, onServer, "openbox");
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(app::waitFor([&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found =
            XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            count == 1;
        if (data)
            XFree(data);
        return found;
    })) << "openbox did not start: "
        << app::outputOf(cleanup.wm);

    const pid_t viewer = cleanup.viewer = app::start({}, onServer);
    const Window w = app::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << app::outputOf(viewer);
    EXPECT_NE(parentOf(dpy, w), DefaultRootWindow(dpy)) << "the window has no frame";
    EXPECT_EQ(app::checkIdentity(dpy, w, viewer), "");
    ASSERT_TRUE(app::pictureBecomes(dpy, w, scene::showsLitScene()));

    // Minimise (what a title bar's button asks for), then restore.
    XIconifyWindow(dpy, w, DefaultScreen(dpy));
    XSync(dpy, False);
    EXPECT_TRUE(app::waitFor([&] { return wmState(dpy, w) == IconicState; })) << "not minimised";
    askWindowManager(dpy, w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    EXPECT_TRUE(app::waitFor([&] {
        XWindowAttributes a;
        return wmState(dpy, w) == NormalState && XGetWindowAttributes(dpy, w, &a) &&
               a.map_state == IsViewable;
    })) << "not restored";
    EXPECT_TRUE(app::keepsDrawing(dpy, w)) << "not drawing after it was restored";
    EXPECT_TRUE(app::pictureBecomes(dpy, w, scene::showsLitScene()));

    // Moved and resized by the window manager, as a pager asks it to.
    const long gravityAndAllFields = (0xf << 8) | 1;  // x, y, width and height; north-west
    askWindowManager(dpy, w, "_NET_MOVERESIZE_WINDOW", {gravityAndAllFields, 200, 150, 640, 400});
    EXPECT_TRUE(app::waitFor([&] {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        return x >= 200 && y >= 150 && scene::showsLitScene(640, 400)(app::screenshot(dpy, w));
    })) << "not moved to (200, 150) at 640 x 400, filled";
    EXPECT_TRUE(app::keepsDrawing(dpy, w)) << "not drawing after it was moved and resized";

    // The window manager's own close action: what its close button does.
    const pid_t close = app::start({"-c", "Plendix"}, onServer, "wmctrl");
    EXPECT_EQ(app::waitExit(close), 0) << "wmctrl: " << app::outputOf(close);
    EXPECT_EQ(app::waitExit(viewer), 0) << "not ended with status 0 after the close request";
    EXPECT_EQ(app::outputOf(viewer), "") << "it must print nothing";
    XCloseDisplay(dpy);
}

// ---------------------------------------------------------------------------

namespace {

bool onPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

TEST(WaylandTest, DrawsTakesKeysAndQuitsThroughXwayland)
{
    for (const char* needed : {"weston", "Xwayland"})
        if (!onPath(needed)) {
            PLENDIX_CANNOT_RUN(std::string(needed) +
                               " is not installed, so there is no Wayland to run on");
        }

    // Weston wants a runtime folder that only its user can enter.
    char folder[] = "/tmp/plendix-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chmod(folder, 0700), 0);
    struct Cleanup {
        std::string folder;
        pid_t weston = -1, viewer = -1;
        ~Cleanup()
        {
            app::stop(viewer, nullptr);
            app::stop(weston, nullptr);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{folder};

    // Xwayland listens on the next free X display, which Weston names.
    cleanup.weston = app::start(
        {"--backend=headless-backend.so", "--use-pixman", "--xwayland", "-S", "plendix-test"},
        {"XDG_RUNTIME_DIR=" + std::string(folder), "DISPLAY", "WAYLAND_DISPLAY"}, "weston");
    const std::string listening = "xserver listening on display ";
    std::string name;
    app::waitFor([&] {
        const std::string log = app::outputOf(cleanup.weston);
        const size_t at = log.find(listening);
        if (at != std::string::npos)
            name = log.substr(at + listening.size(), log.find('\n', at) - at - listening.size());
        return !name.empty() || app::pollExit(cleanup.weston) != -1;
    });
    if (name.empty() && app::pollExit(cleanup.weston) != -1) {
        PLENDIX_CANNOT_RUN("weston cannot start on this machine: " + app::outputOf(cleanup.weston));
    }
    ASSERT_FALSE(name.empty()) << "no Xwayland display: " << app::outputOf(cleanup.weston);
    // Xwayland starts when its first client connects.
    Display* dpy = nullptr;
    ASSERT_TRUE(app::waitFor([&] { return (dpy = app::openDisplay(name.c_str())) != nullptr; }))
        << app::outputOf(cleanup.weston);

    const pid_t viewer = cleanup.viewer = app::start({}, {"DISPLAY=" + name});
    const Window w = app::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << app::outputOf(viewer) << app::outputOf(cleanup.weston);
    EXPECT_EQ(app::checkIdentity(dpy, w, viewer), "");
    ASSERT_TRUE(app::pictureBecomes(dpy, w, scene::showsLitScene()));

    // Keys go to the focused window. The pointer stays where it is: moving
    // it through XTEST brings this Xwayland down.
    EXPECT_EQ(app::checkLooks(dpy, w, [&](unsigned long key) { app::typeKey(dpy, key); }), "");

    app::typeKey(dpy, XK_q);
    EXPECT_EQ(app::waitExit(viewer), 0);
    EXPECT_EQ(app::outputOf(viewer), "") << "it must print nothing";
    XCloseDisplay(dpy);
}
