// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The viewer on real desktops: under a window manager (openbox) on a display
// of the test's own, and under a Wayland compositor (Weston) through
// Xwayland. Watched and driven through the X server only.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "desktop.h"
#include "gtest_helpers.h"
#include "keys.h"
#include "looks.h"
#include "picture_reading.h"
#include "root_watch.h"
#include "scene_model.h"
#include "screenshot.h"
#include "test_desktop.h"
#include "window.h"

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

// The ICCCM state the window manager gave the window (1 normal, 3 iconic),
// or -1 when it has none.
long wmState(Display* dpy, Window w)
{
    const std::vector<unsigned long> state = harness::windowProperty(dpy, w, "WM_STATE");
    return state.empty() ? -1 : static_cast<long>(state[0]);
}

// A watcher on the root window (harness::watchRoot) from before the viewer
// starts, closed with the test.
struct Watcher {
    Display* dpy;
    explicit Watcher(const std::string& server) : dpy(harness::watchRoot(server.c_str())) {}
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

}  // namespace

// ---------------------------------------------------------------------------

// The test desktop counts openbox ready only once it has finished starting:
// from then on a window's map request reaches it whenever it comes. Here
// openbox is held still the moment the desktop says it is ready, the viewer
// makes its window and asks for it to be shown, and only then does openbox
// go on: the window must still be managed and drawing.
TEST(TestDesktopTest, ReadyWhenOpenboxHasStartedSoAWindowAskedForThenIsManaged)
{
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.start(), "");
    Display* dpy = desktop.dpy;
    ASSERT_EQ(kill(desktop.wm.pid, SIGSTOP), 0);
    struct GoOn {
        pid_t wm;
        ~GoOn() { kill(wm, SIGCONT); }
    } goOn{desktop.wm.pid};

    const pid_t viewer = desktop.viewer = harness::start({}, {"DISPLAY=" + desktop.server.name});
    // Named: the toolkit names it in the call just before it asks for the
    // map, then waits for the map, sending what it asked for.
    ASSERT_TRUE(harness::waitFor([&] {
        XSync(dpy, False);
        return !harness::windowsOf(dpy, viewer).empty();
    })) << "the viewer made no window: "
        << harness::outputOf(viewer);
    ASSERT_EQ(kill(desktop.wm.pid, SIGCONT), 0);

    const Window w = harness::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << "not shown: " << harness::describeWindows(dpy, viewer)
                     << harness::outputOf(viewer);
    EXPECT_NE(parentOf(dpy, w), DefaultRootWindow(dpy)) << "the window has no frame";
    EXPECT_EQ(wmState(dpy, w), NormalState);
    EXPECT_TRUE(harness::keepsDrawing(dpy, w)) << "not drawing";
}

// ---------------------------------------------------------------------------

TEST(WindowManagerTest, ManagedMinimisedRestoredMovedResizedAndClosedByTheWindowManager)
{
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.start(), "");
    Display* dpy = desktop.dpy;
    const std::vector<std::string> onServer = {"DISPLAY=" + desktop.server.name};

    const pid_t viewer = desktop.viewer = harness::start({}, onServer);
    const Window w = harness::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << harness::describeWindows(dpy, viewer) << harness::outputOf(viewer);
    EXPECT_NE(parentOf(dpy, w), DefaultRootWindow(dpy)) << "the window has no frame";
    EXPECT_EQ(harness::checkIdentity(dpy, w, viewer), "");
    ASSERT_TRUE(harness::pictureBecomes(dpy, w, harness::showsLitScene()));

    // Minimise (what a title bar's button asks for), then restore.
    XIconifyWindow(dpy, w, DefaultScreen(dpy));
    XSync(dpy, False);
    EXPECT_TRUE(harness::waitFor([&] { return wmState(dpy, w) == IconicState; }))
        << "not minimised";
    askWindowManager(dpy, w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    EXPECT_TRUE(harness::waitFor([&] {
        XWindowAttributes a;
        return wmState(dpy, w) == NormalState && XGetWindowAttributes(dpy, w, &a) &&
               a.map_state == IsViewable;
    })) << "not restored";
    EXPECT_TRUE(harness::keepsDrawing(dpy, w)) << "not drawing after it was restored";
    EXPECT_TRUE(harness::pictureBecomes(dpy, w, harness::showsLitScene()));

    // Moved and resized by the window manager, as a pager asks it to.
    const long gravityAndAllFields = (0xf << 8) | 1;  // x, y, width and height; north-west
    askWindowManager(dpy, w, "_NET_MOVERESIZE_WINDOW", {gravityAndAllFields, 200, 150, 640, 400});
    EXPECT_TRUE(harness::waitFor([&] {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        return x >= 200 && y >= 150 &&
               harness::showsLitScene(640, 400)(harness::screenshot(dpy, w));
    })) << "not moved to (200, 150) at 640 x 400, filled";
    EXPECT_TRUE(harness::keepsDrawing(dpy, w)) << "not drawing after it was moved and resized";

    // The window manager's own close action: what its close button does.
    const pid_t close = harness::start({"-c", "Plendix"}, onServer, "wmctrl");
    EXPECT_EQ(harness::waitExit(close), 0) << "wmctrl: " << harness::outputOf(close);
    EXPECT_EQ(harness::waitExit(viewer), 0) << "not ended with status 0 after the close request";
    EXPECT_EQ(harness::outputOf(viewer), "") << "it must print nothing";
}

// ---------------------------------------------------------------------------

// The window carries its name from its first showing, so it is shown once:
// from start-up to its first frame on the screen, a watcher on the root
// sees one map and no unmap of it (or, under a window manager, of its
// frame). On a bare server here; under openbox in the rule tests below.
TEST(FirstShowingTest, OnABareServerMappedOnceAndNamedByItsFirstFrame)
{
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.startBare(), "");
    Watcher watcher(desktop.server.name);
    ASSERT_NE(watcher.dpy, nullptr);
    const pid_t viewer = desktop.viewer = harness::start({}, {"DISPLAY=" + desktop.server.name});
    const Window w = harness::waitForWindow(desktop.dpy, viewer);
    ASSERT_NE(w, 0u) << "not shown: " << harness::describeWindows(desktop.dpy, viewer)
                     << harness::outputOf(viewer);
    const harness::Showings seen = harness::showingsSeen(watcher.dpy);
    EXPECT_EQ(seen.maps, 1) << "maps of the window";
    EXPECT_EQ(seen.unmaps, 0) << "unmaps of the window";
    EXPECT_EQ(harness::checkIdentity(desktop.dpy, w, viewer), "");
}

// A window manager's rules keyed on the window's class apply: it reads the
// class when it takes the window on, so the class must be there by then.
// The window is mapped once (see above). Started iconic (-iconic) as well:
// iconic and already named before it is first shown, then one restore
// shows it, in the normal state, drawing, with the rule applied.
struct StartCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class WindowManagerRuleTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(WindowManagerRuleTest, RuleByClassAppliesMappedOnceAndShowsDrawing)
{
    // A rule for class "Plendix": no title bar or frame, at a forced place.
    const int ruleX = 123, ruleY = 77;
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.start("<?xml version=\"1.0\"?>\n"
                            "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                            "  <applications>\n"
                            "    <application class=\"Plendix\">\n"
                            "      <decor>no</decor>\n"
                            "      <position force=\"yes\"><x>" +
                            std::to_string(ruleX) + "</x><y>" + std::to_string(ruleY) +
                            "</y></position>\n"
                            "    </application>\n"
                            "  </applications>\n"
                            "</openbox_config>\n"),
              "");
    Display* dpy = desktop.dpy;
    const std::string& server = desktop.server.name;
    Watcher watcher(server);
    ASSERT_NE(watcher.dpy, nullptr);

    const pid_t viewer = desktop.viewer = harness::start(GetParam().args, {"DISPLAY=" + server});
    if (!GetParam().args.empty()) {
        // Iconic: listed by the window manager, not shown, and already
        // named. One restore, as a task bar asks for it.
        std::string listed;
        size_t line = std::string::npos;
        ASSERT_TRUE(harness::waitFor([&] {
            if (!harness::runCommand("DISPLAY=" + server + " wmctrl -l", listed))
                return false;
            const size_t title = listed.find(" Plendix\n");
            line = title == std::string::npos ? title : listed.rfind('\n', title) + 1;
            return title != std::string::npos;
        })) << "the window manager does not list the window: "
            << listed << harness::outputOf(viewer);
        // Its own line, "0x... desktop host title"; rfind gave npos + 1, 0,
        // on the first.
        const Window iconic = std::stoul(listed.substr(line), nullptr, 16);
        EXPECT_TRUE(harness::waitFor([&] { return wmState(dpy, iconic) == IconicState; }))
            << "not iconic before the restore: state " << wmState(dpy, iconic);
        EXPECT_EQ(harness::checkIdentity(dpy, iconic, viewer), "") << "while iconic";
        std::string ignored;
        EXPECT_TRUE(harness::runCommand("DISPLAY=" + server + " wmctrl -a Plendix", ignored));
    }
    const Window w = harness::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << "not shown: " << harness::describeWindows(desktop.dpy, viewer)
                     << harness::outputOf(viewer);
    const harness::Showings seen = harness::showingsSeen(watcher.dpy);
    EXPECT_EQ(seen.maps, 1) << "maps of the window and its frame";
    EXPECT_EQ(seen.unmaps, 0) << "unmaps of the window and its frame";

    // Normal and drawing, with no frame around it (its extents are the
    // border alone) and its frame where the rule puts it.
    std::vector<unsigned long> extents;
    int x = 0, y = 0;
    EXPECT_TRUE(harness::waitFor([&] {
        extents =
            harness::windowProperty(dpy, w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
        Window child = 0;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        return wmState(dpy, w) == NormalState && extents.size() == 4 && extents[2] == extents[0] &&
               x - static_cast<int>(extents[0]) == ruleX &&
               y - static_cast<int>(extents[2]) == ruleY;
    })) << "the rule for class Plendix did not apply: state "
        << wmState(dpy, w) << ", extents (left, right, top, bottom) "
        << ::testing::PrintToString(extents) << ", window at (" << x << ", " << y << ")";
    EXPECT_TRUE(harness::keepsDrawing(dpy, w)) << "not drawing";
    EXPECT_TRUE(harness::pictureBecomes(dpy, w, harness::showsLitScene()));
    EXPECT_EQ(wmState(dpy, w), NormalState) << "not left in the normal state";
    EXPECT_EQ(harness::checkIdentity(dpy, w, viewer), "");
}

INSTANTIATE_TEST_SUITE_P(Starts, WindowManagerRuleTest,
                         ::testing::Values(StartCase{"Normal", {}},
                                           StartCase{"Iconic", {"-iconic"}}),
                         harness::NameOf());

// ---------------------------------------------------------------------------

// Whether a desktop's program is installed (harness::onPath), on a PATH of
// folders made here: only an executable file counts, only in a folder the
// PATH names; a name with a slash is that file wherever the PATH points.
TEST(OnPathTest, FindsOnlyExecutableFilesInThePathsFolders)
{
    char made[] = "/tmp/plendix-path-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string bin = std::string(made) + "/bin", other = std::string(made) + "/other";
    const std::string otherThenBin = other + ':' + bin, binThenOther = bin + ':' + other;
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{made};
    std::filesystem::create_directories(bin + "/folder");
    std::filesystem::create_directories(other);
    for (const auto& [file, mode] : {std::pair<std::string, mode_t>{bin + "/tool", 0755},
                                     {bin + "/notes", 0644},
                                     {other + "/elsewhere", 0755}}) {
        std::ofstream(file) << "#!/bin/sh\n";
        ASSERT_EQ(chmod(file.c_str(), mode), 0) << file;
    }

    struct Case {
        std::string program, path;
        bool found;
    };
    for (const Case& c : std::vector<Case>{{"tool", bin, true},
                                           {"tool", otherThenBin, true},
                                           {"tool", binThenOther, true},
                                           {"elsewhere", bin, false},
                                           {"notes", bin, false},
                                           {"folder", bin, false},
                                           {"missing", binThenOther, false},
                                           {bin + "/tool", other, true},
                                           {bin + "/notes", bin, false},
                                           {"", bin, false}})
        EXPECT_EQ(harness::onPath(c.program, c.path.c_str()), c.found)
            << "'" << c.program << "' on PATH=" << c.path;
}

TEST(WaylandTest, DrawsTakesKeysAndQuitsThroughXwayland)
{
    for (const char* needed : {"weston", "Xwayland"})
        if (!harness::onPath(needed)) {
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
            harness::stop(viewer);
            harness::stop(weston);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } cleanup{folder};

    // Xwayland listens on the next free X display, which Weston names.
    cleanup.weston = harness::start(
        {"--backend=headless-backend.so", "--use-pixman", "--xwayland", "-S", "plendix-test"},
        {"XDG_RUNTIME_DIR=" + std::string(folder), "DISPLAY", "WAYLAND_DISPLAY"}, "weston");
    const std::string listening = "xserver listening on display ";
    std::string name;
    harness::waitFor([&] {
        const std::string log = harness::outputOf(cleanup.weston);
        const size_t at = log.find(listening);
        if (at != std::string::npos)
            name = log.substr(at + listening.size(), log.find('\n', at) - at - listening.size());
        return !name.empty() || harness::pollExit(cleanup.weston) != -1;
    });
    if (name.empty() && harness::pollExit(cleanup.weston) != -1) {
        PLENDIX_CANNOT_RUN("weston cannot start on this machine: " +
                           harness::outputOf(cleanup.weston));
    }
    ASSERT_FALSE(name.empty()) << "no Xwayland display: " << harness::outputOf(cleanup.weston);
    // Xwayland starts when its first client connects.
    Display* dpy = nullptr;
    ASSERT_TRUE(harness::waitFor([&] {
        return (dpy = harness::openDisplay(name.c_str())) != nullptr;
    })) << harness::outputOf(cleanup.weston);
    // Weston's window manager takes the screen's WM_S0 selection as the
    // last step of its setup, its word that it is ready: from then on it
    // takes every window mapped.
    const Atom screenManager = XInternAtom(dpy, "WM_S0", False);
    ASSERT_TRUE(harness::waitFor([&] { return XGetSelectionOwner(dpy, screenManager) != 0; }))
        << "Weston's window manager never took the screen: " << harness::outputOf(cleanup.weston);

    // Started as in a Wayland session: its Wayland display named too.
    const pid_t viewer = cleanup.viewer = harness::start(
        {},
        {"DISPLAY=" + name, "WAYLAND_DISPLAY=plendix-test", "XDG_RUNTIME_DIR=" + cleanup.folder});
    const Window w = harness::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << harness::describeWindows(dpy, viewer) << harness::outputOf(viewer)
                     << harness::outputOf(cleanup.weston);
    EXPECT_EQ(harness::checkIdentity(dpy, w, viewer), "");
    ASSERT_TRUE(harness::pictureBecomes(dpy, w, harness::showsLitScene()));

    // Keys go to the focused window. The pointer stays where it is: moving
    // it through XTEST brings this Xwayland down.
    EXPECT_EQ(harness::checkLooks(dpy, w, [&](unsigned long key) { harness::typeKey(dpy, key); }),
              "");

    harness::typeKey(dpy, XK_q);
    EXPECT_EQ(harness::waitExit(viewer), 0);
    EXPECT_EQ(harness::outputOf(viewer), "") << "it must print nothing";
    XCloseDisplay(dpy);
}
