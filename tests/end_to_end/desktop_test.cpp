// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The viewer on real desktops: under a window manager (openbox, and the
// tiling i3) on a display of the test's own, and under a Wayland compositor
// (Weston) through Xwayland. Watched and driven through the X server only;
// under i3, asked of i3 too, and one run's GL calls recorded.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "call_trace.h"
#include "desktop.h"
#include "display.h"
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

// A process held still (SIGSTOP) by a test, let go on however the test
// ends.
struct ContinuedAtEnd {
    pid_t pid;
    ~ContinuedAtEnd() { kill(pid, SIGCONT); }
};

// The viewer started on a desktop while its window manager `wm` is held
// still: once the viewer has named its window (the toolkit names it in the
// call just before it asks for the map, then waits for the map, sending
// what it asked for), the window manager goes on. The window once shown,
// or 0 with the failure added.
Window shownWhileHeld(harness::TestDesktop& desktop, pid_t wm)
{
    Display* dpy = desktop.dpy;
    const pid_t viewer = desktop.viewer = harness::start({}, {"DISPLAY=" + desktop.server.name});
    const bool named = harness::waitFor([&] {
        XSync(dpy, False);
        return !harness::windowsOf(dpy, viewer).empty();
    });
    kill(wm, SIGCONT);
    if (!named) {
        ADD_FAILURE() << "the viewer made no window: " << harness::outputOf(viewer);
        return 0;
    }
    const Window w = harness::waitForWindow(dpy, viewer);
    if (w == 0)
        ADD_FAILURE() << "not shown: " << harness::describeWindows(dpy, viewer)
                      << harness::outputOf(viewer);
    return w;
}

// What every i3 desktop here adds to the lines the harness writes: no
// border around a window, tiled or floating. With no bar either (i3 starts
// one only when its configuration asks), a window alone on the screen has
// all of it for its tile.
const std::string plainTiling = "default_border none\ndefault_floating_border none\n";

// Whether i3 itself says the viewer's window is in this layout ("tiling"
// or "floating"): a command for the windows of its class in that layout
// (a harmless mark), which i3 fails when no window matches.
bool i3Holds(const harness::TestDesktop& desktop, const std::string& layout)
{
    std::string answer;
    return harness::runCommand("i3-msg -s " + desktop.tiling.folder +
                                   "/ipc '[class=\"^Plendix$\" " + layout +
                                   "] mark --add plendix' 2>&1",
                               answer);
}

// The whole lit scene, scaled to a window of this size: the background in
// its corners, the top's middle where the stretch puts it, and the table
// top, the teapot and the legs where the projection puts them at one angle
// (harness::angleOf).
harness::PictureTest showsSceneScaledTo(int width, int height)
{
    return [width, height](const harness::Picture& p) {
        return harness::showsLitScene(width, height)(p) &&
               harness::angleOf([&](int x, int y) { return p.atGl(x, y); }, width, height) >= 0;
    };
}

// The viewport the first frame was drawn with, of the calls a run
// recorded: the last glViewport the program called before its first swap.
std::string firstFramesViewport(const std::vector<std::string>& calls)
{
    std::string viewport = "(none)";
    for (const std::string& call : calls) {
        if (call.rfind("glXSwapBuffers(", 0) == 0)
            return viewport;
        if (call.rfind("glViewport(", 0) == 0)
            viewport = call;
    }
    return "(no frame swapped)";
}

// What a traced run printed, less the tracer's own lines.
std::string besidesTheTracer(const std::string& output)
{
    std::istringstream lines(output);
    std::string rest;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("apitrace: ", 0) != 0)
            rest += line + "\n";
    return rest;
}

}  // namespace

// ---------------------------------------------------------------------------

// A window manager held still by a test must hold no grab of the server,
// or every client stalls, the test too. The harness stops one only where
// it has none: here a client that grabs the server, says so, and keeps it
// until it is stopped and let go again, then idles. The first stop is
// inside the grab, every time; once the harness has stopped it, it must be
// stopped, and the server must answer.
TEST(StopOutsideAGrabTest, StopsAClientThatHoldsTheServerOnlyOnceItHasLetGo)
{
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.startBare(), "");
    xcb_connection_t* conn = xcb_connect(desktop.server.name.c_str(), nullptr);
    const struct Disconnected {
        xcb_connection_t* conn;
        ~Disconnected() { xcb_disconnect(conn); }
    } disconnected{conn};
    ASSERT_EQ(xcb_connection_has_error(conn), 0);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    const pid_t grabber = fork();
    ASSERT_NE(grabber, -1);
    if (grabber == 0) {
        close(told[0]);
        // Let go on: SIGCONT, which comes only after a stop.
        sigset_t goOn;
        sigemptyset(&goOn);
        sigaddset(&goOn, SIGCONT);
        sigprocmask(SIG_BLOCK, &goOn, nullptr);
        Display* own = XOpenDisplay(desktop.server.name.c_str());
        if (own == nullptr)
            _exit(1);
        XGrabServer(own);
        XSync(own, False);
        if (write(told[1], "g", 1) != 1)
            _exit(1);
        int signal = 0;
        sigwait(&goOn, &signal);
        XUngrabServer(own);
        XSync(own, False);
        pause();
        _exit(0);
    }
    close(told[1]);
    const struct Ended {
        pid_t pid;
        ~Ended()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } ended{grabber};
    pollfd grabbed = {told[0], POLLIN, 0};
    char c = 0;
    const bool said = poll(&grabbed, 1, static_cast<int>(harness::waitLimit.count() * 1000)) == 1 &&
                      read(told[0], &c, 1) == 1;
    close(told[0]);
    ASSERT_TRUE(said) << "the grabbing client never grabbed the server";

    ASSERT_TRUE(harness::stopOutsideAGrab(conn, grabber));
    EXPECT_EQ(harness::processState(grabber), 'T') << "not stopped";
    EXPECT_TRUE(harness::serverAnswers(conn, harness::waitLimit))
        << "stopped while it holds the server grabbed";
}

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
    const ContinuedAtEnd continued{desktop.wm.pid};
    ASSERT_TRUE(harness::stopOutsideAGrab(desktop.server.name, desktop.wm.pid));

    const Window w = shownWhileHeld(desktop, desktop.wm.pid);
    ASSERT_NE(w, 0u);
    EXPECT_NE(parentOf(dpy, w), DefaultRootWindow(dpy)) << "the window has no frame";
    EXPECT_EQ(wmState(dpy, w), NormalState);
    EXPECT_TRUE(harness::keepsDrawing(dpy, w)) << "not drawing";
}

// The same for i3: it counts ready only at its first answer on its IPC
// socket, which it gives from its main loop, after it has taken on the
// windows already asked for and run its configuration's exec lines. Held
// still the moment the desktop says it is ready, i3 must have run its exec
// line by then (it makes a file), and the viewer, asked for while
// i3 is held, is tiled once it goes on, and draws.
TEST(TestDesktopTest, ReadyWhenI3HasStartedSoItsExecLinesHaveRunAndAWindowAskedForThenIsTiled)
{
    for (const char* needed : {"i3", "i3-msg"})
        if (!harness::onPath(needed)) {
            PLENDIX_CANNOT_RUN(std::string(needed) +
                               " is not installed (Debian's i3-wm), so there is no tiling window "
                               "manager to run on");
        }
    // Its exec line marks a file of the test's own: seen without asking
    // the X server, which i3, held still inside its start-up, may hold
    // grabbed.
    const harness::OwnFolder marks("i3-marks");
    ASSERT_FALSE(marks.path.empty());
    const std::string started = marks.path + "/started";
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.startBare(), "");
    Display* dpy = desktop.dpy;
    // Windows already shown when i3 starts, which it takes on after it has
    // announced itself and before its exec lines: they make that stretch of
    // its start-up long enough that a desktop counting i3 ready at its
    // announcement holds it still inside it, whatever the machine's speed.
    // They go before the viewer comes.
    std::vector<Window> shownBefore(100);
    for (Window& w : shownBefore) {
        w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(dpy, w);
    }
    XSync(dpy, False);
    ASSERT_EQ(harness::startI3(desktop.server.name, desktop.tiling,
                               plainTiling + "exec touch " + started + "\n"),
              "");
    const ContinuedAtEnd continued{desktop.tiling.pid};
    ASSERT_TRUE(harness::stopOutsideAGrab(desktop.server.name, desktop.tiling.pid));
    ASSERT_TRUE(harness::waitFor([&] { return std::filesystem::exists(started); }))
        << "i3 was counted ready before it ran its exec lines";
    for (const Window w : shownBefore)
        XDestroyWindow(dpy, w);

    const Window w = shownWhileHeld(desktop, desktop.tiling.pid);
    ASSERT_NE(w, 0u);
    EXPECT_NE(parentOf(dpy, w), DefaultRootWindow(dpy)) << "the window has no frame";
    EXPECT_TRUE(i3Holds(desktop, "tiling")) << "i3 does not tile the window";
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
    // A step that fails says what the window manager and the window were at
    // then, and saves the picture: each wait below is many times what it
    // takes on a loaded machine, so a failure has to tell its own cause.
    const auto seen = [&](const char* step) {
        const harness::Picture picture = harness::screenshot(dpy, w);
        if (!picture.pixels.empty())
            harness::savePicture(picture, std::string("WindowManagerTest.") + step);
        std::string windows = harness::describeWindows(dpy, viewer);
        windows.erase(windows.find_last_not_of("; ") + 1);
        std::string said = harness::outputOf(desktop.wm.pid);
        said.erase(said.find_last_not_of('\n') + 1);
        return std::string(step) + ": WM_STATE " + std::to_string(wmState(dpy, w)) + "; " +
               windows + "; " + (picture.pixels.empty() ? "no picture (unmapped or gone); " : "") +
               "openbox said \"" + said + "\"";
    };
    EXPECT_NE(parentOf(dpy, w), DefaultRootWindow(dpy)) << seen("NoFrame");
    EXPECT_EQ(harness::checkIdentity(dpy, w, viewer), "");
    ASSERT_TRUE(harness::pictureBecomes(dpy, w, harness::showsLitScene())) << seen("FirstPicture");

    // Minimise (what a title bar's button asks for), then restore.
    XIconifyWindow(dpy, w, DefaultScreen(dpy));
    XSync(dpy, False);
    EXPECT_TRUE(harness::waitFor([&] { return wmState(dpy, w) == IconicState; }))
        << seen("NotMinimised");
    askWindowManager(dpy, w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
    EXPECT_TRUE(harness::waitFor([&] {
        XWindowAttributes a;
        return wmState(dpy, w) == NormalState && XGetWindowAttributes(dpy, w, &a) &&
               a.map_state == IsViewable;
    })) << seen("NotRestored");
    // The whole picture first: while openbox's restore animation runs the
    // frame is smaller, and its moves could pass for drawing.
    EXPECT_TRUE(harness::pictureBecomes(dpy, w, harness::showsLitScene()))
        << seen("NotWholeAfterRestore");
    EXPECT_TRUE(harness::keepsDrawing(dpy, w)) << seen("NotDrawingAfterRestore");

    // Moved and resized by the window manager, as a pager asks it to.
    const long gravityAndAllFields = (0xf << 8) | 1;  // x, y, width and height; north-west
    askWindowManager(dpy, w, "_NET_MOVERESIZE_WINDOW", {gravityAndAllFields, 200, 150, 640, 400});
    EXPECT_TRUE(harness::waitFor([&] {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        return x >= 200 && y >= 150 &&
               harness::showsLitScene(640, 400)(harness::screenshot(dpy, w));
    })) << "not moved to (200, 150) at 640 x 400, filled: "
        << seen("NotMovedAndResized");
    EXPECT_TRUE(harness::keepsDrawing(dpy, w)) << seen("NotDrawingAfterMoveAndResize");

    // The window manager's own close action: what its close button does.
    const pid_t close = harness::start({"-c", "Plendix"}, onServer, "wmctrl");
    EXPECT_EQ(harness::waitExit(close), 0) << "wmctrl: " << harness::outputOf(close);
    EXPECT_EQ(harness::waitExit(viewer), 0)
        << "not ended with status 0 after the close request; " << seen("NotEndedByClose");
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

// Under a tiling window manager (i3): tiled, the window is given its tile
// at its first map, whatever size it asked for; a rule for its class that
// floats it lets it keep its own size. Either way the frames fill the size
// it has, from the first one: one run's GL calls are recorded, and the
// first frame must be drawn with a viewport of that size; the picture on
// the screen (a later frame) must show the scene scaled to it. The keys
// work as ever, and Escape ends it with status 0.
struct LayoutCase {
    const char* name;
    std::string rule;    // added to the plain configuration
    const char* layout;  // as i3's criteria name it
    bool ownSize;        // whether the window keeps the size it asks for
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TilingWindowManagerTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TilingWindowManagerTest, SizedByTheLayoutAtFirstMapFilledFromTheFirstFrameAndKeyed)
{
    for (const char* needed : {"i3", "i3-msg"})
        if (!harness::onPath(needed)) {
            PLENDIX_CANNOT_RUN(std::string(needed) +
                               " is not installed (Debian's i3-wm), so there is no tiling window "
                               "manager to run on");
        }
    const LayoutCase& c = GetParam();
    const harness::OwnFolder traces("i3-trace");
    ASSERT_FALSE(traces.path.empty());
    const std::string trace = traces.path + "/viewer.trace";
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.startTiling(plainTiling + c.rule), "");
    Display* dpy = desktop.dpy;
    // Alone on the screen, with no bar and no border, a tile is the screen.
    const int width = c.ownSize ? harness::windowSize : DisplayWidth(dpy, DefaultScreen(dpy));
    const int height = c.ownSize ? harness::windowSize : DisplayHeight(dpy, DefaultScreen(dpy));
    ASSERT_TRUE(c.ownSize || width != harness::windowSize || height != harness::windowSize)
        << "the screen must be other than the window's own size";

    const pid_t viewer = desktop.viewer =
        harness::startTraced(trace, {"DISPLAY=" + desktop.server.name});
    const Window w = harness::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << "not shown: " << harness::describeWindows(dpy, viewer)
                     << harness::outputOf(viewer);
    EXPECT_TRUE(i3Holds(desktop, c.layout)) << "i3 does not hold the window " << c.layout;
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy, w, &a));
    EXPECT_EQ(a.width, width) << "width given by i3";
    EXPECT_EQ(a.height, height) << "height given by i3";
    if (!harness::pictureBecomes(dpy, w, showsSceneScaledTo(width, height))) {
        ADD_FAILURE() << "the scene never filled the window at " << width << " x " << height;
        harness::savePicture(harness::screenshot(dpy, w),
                             std::string("TilingWindowManagerTest.") + c.name);
    }

    EXPECT_EQ(
        harness::checkLooks(dpy, w, [&](unsigned long key) { harness::pressKey(dpy, w, key); }),
        "");
    harness::pressKey(dpy, w, XK_Escape);
    EXPECT_EQ(harness::waitExit(viewer), 0) << "Escape did not end it with status 0";
    EXPECT_EQ(besidesTheTracer(harness::outputOf(viewer)), "") << "it must print nothing";

    EXPECT_EQ(firstFramesViewport(harness::recordedCalls(trace, 2000)),
              "glViewport(x = 0, y = 0, width = " + std::to_string(width) +
                  ", height = " + std::to_string(height) + ")")
        << "the first frame was not drawn at the window's size";
}

INSTANTIATE_TEST_SUITE_P(Layouts, TilingWindowManagerTest,
                         ::testing::Values(LayoutCase{"Tiled", "", "tiling", false},
                                           LayoutCase{
                                               "FloatingByARuleForItsClass",
                                               "for_window [class=\"^Plendix$\"] floating enable\n",
                                               "floating", true}),
                         harness::NameOf());

// ---------------------------------------------------------------------------

namespace {

// What a Sway test needs, or why it cannot run.
void needSway()
{
    for (const char* needed : {"sway", "swaymsg", "Xwayland", "jq"})
        if (!harness::onPath(needed)) {
            PLENDIX_CANNOT_RUN(std::string(needed) +
                               " is not installed (Debian's sway, xwayland and jq), so there is "
                               "no Sway to run on");
        }
}

// What every Sway desktop here adds: no border around a window, tiled or
// floating. With no bar either (Sway starts one only when its configuration
// asks), a window alone on the screen has all of it for its tile.
const std::string plainSway = "default_border none\ndefault_floating_border none\n";

// Sway's own word on the viewer's window, from its tree: its shell, class,
// instance, the kind of node it is (con, tiled; floating_con) and its size,
// on one line; empty if its tree holds no window of class Plendix.
std::string swaysWordOn(const harness::TestDesktop& desktop)
{
    std::string answer;
    harness::askSway(desktop.sway, "-t get_tree -r", answer,
                     "jq -r '.. | objects | select(.window_properties?.class? == \"Plendix\") | "
                     "\"\\(.shell) \\(.window_properties.class) \\(.window_properties.instance) "
                     "\\(.type) \\(.rect.width)x\\(.rect.height)\"'");
    return answer;
}

}  // namespace

// Sway counts ready only at its own word: its last exec line, once it has
// run the ones before it and its IPC has answered. Held still the moment
// the desktop says it is ready, Sway must have run an exec line of the
// configuration's own (it makes a file).
TEST(TestDesktopTest, ReadyWhenSwayHasRunItsExecLines)
{
    needSway();
    const harness::OwnFolder marks("sway-marks");
    ASSERT_FALSE(marks.path.empty());
    const std::string started = marks.path + "/started";
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.startSway(plainSway + "exec touch " + started + "\n"), "");
    ASSERT_EQ(kill(desktop.sway.pid, SIGSTOP), 0);
    const ContinuedAtEnd continued{desktop.sway.pid};
    EXPECT_TRUE(harness::waitFor([&] { return std::filesystem::exists(started); }))
        << "Sway was counted ready before it ran its exec lines";
}

// Under Sway, headless, with its Xwayland, as a Wayland session starts the
// viewer: Sway's tree names the window by its class and instance, as an
// Xwayland window. A rule for its class floats it, and it keeps its own
// 512 x 512 from the first frame (a recorded run's first viewport). Tiled,
// it is given its tile only once it is shown (Sway sizes an Xwayland window
// after its map, unlike i3, which does before): it reaches that size, and
// the picture then fills it. Sway's own command to close it ends it with
// status 0.
struct SwayCase {
    const char* name;
    std::string rule;  // added to the plain configuration
    bool floating;     // whether the rule floats it
};

void PrintTo(const SwayCase& c, std::ostream* os) { *os << c.name; }

class SwayTest : public ::testing::TestWithParam<SwayCase> {};

TEST_P(SwayTest, NamesTheWindowByItsClassSizesItByItsLayoutAndClosesIt)
{
    needSway();
    const SwayCase& c = GetParam();
    const harness::OwnFolder traces("sway-trace");
    ASSERT_FALSE(traces.path.empty());
    const std::string trace = traces.path + "/viewer.trace";
    harness::TestDesktop desktop;
    ASSERT_EQ(desktop.startSway(plainSway + c.rule), "");
    Display* dpy = desktop.dpy;

    const pid_t viewer = desktop.viewer =
        harness::startTraced(trace, {"DISPLAY=" + desktop.server.name, "WAYLAND_DISPLAY"});
    const Window w = harness::waitForWindow(dpy, viewer);
    ASSERT_NE(w, 0u) << "not shown: " << harness::describeWindows(dpy, viewer)
                     << harness::outputOf(viewer);

    // Sway's word, once it has sized the window as its layout has it.
    const std::string kind = c.floating ? "floating_con" : "con";
    std::string word, size;
    const bool sized = harness::waitFor([&] {
        word = swaysWordOn(desktop);
        std::istringstream fields(word);
        std::string shell, className, instance, node;
        fields >> shell >> className >> instance >> node >> size;
        XWindowAttributes a{};
        return shell == "xwayland" && className == "Plendix" && instance == "plendix" &&
               node == kind && XGetWindowAttributes(dpy, w, &a) &&
               size == std::to_string(a.width) + "x" + std::to_string(a.height);
    });
    ASSERT_TRUE(sized) << "Sway's tree does not hold the window as an Xwayland " << kind
                       << " of class Plendix and instance plendix, at its own size: '" << word
                       << "'";
    const int width = std::stoi(size), height = std::stoi(size.substr(size.find('x') + 1));
    if (c.floating) {
        EXPECT_EQ(size,
                  std::to_string(harness::windowSize) + "x" + std::to_string(harness::windowSize))
            << "floated, it does not keep its own size";
    } else {
        EXPECT_TRUE(width != harness::windowSize || height != harness::windowSize)
            << "tiled, it was not given a tile of the screen";
    }
    if (!harness::pictureBecomes(dpy, w, showsSceneScaledTo(width, height))) {
        ADD_FAILURE() << "the scene never filled the window at " << width << " x " << height;
        harness::savePicture(harness::screenshot(dpy, w), std::string("SwayTest.") + c.name);
    }

    std::string closed;
    EXPECT_TRUE(harness::askSway(desktop.sway, "'[class=\"^Plendix$\"] kill'", closed))
        << "Sway did not take its command to close the window: " << closed;
    EXPECT_EQ(harness::waitExit(viewer), 0) << "Sway's close did not end it with status 0";
    EXPECT_EQ(besidesTheTracer(harness::outputOf(viewer)), "") << "it must print nothing";
    if (c.floating) {
        EXPECT_EQ(firstFramesViewport(harness::recordedCalls(trace, 2000)),
                  "glViewport(x = 0, y = 0, width = 512, height = 512)")
            << "the first frame was not drawn at the window's own size";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SwayTest,
                         ::testing::Values(SwayCase{"Tiled", "", false},
                                           SwayCase{"FloatingByARuleForItsClass",
                                                    "for_window [class=\"^Plendix$\"] floating "
                                                    "enable\n",
                                                    true}),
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
