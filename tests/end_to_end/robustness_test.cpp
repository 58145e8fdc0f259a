// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The viewer under abuse: bad command lines, storms of keys and resizes, and
// its display going away, all through the real X server.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "looks.h"
#include "picture_reading.h"
#include "scene_model.h"
#include "x11_window.h"

namespace {

using scene::background;
using scene::litTop;

// The viewer, started on the test display, ended and reaped with the test.
struct Viewer {
    app::Launched launched = app::launch();
    ~Viewer() { app::stop(launched.pid); }
};

// Send one key press and release through XTEST without waiting.
void tap(Display* dpy, KeyCode code)
{
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Command lines: what it does not know it leaves alone and runs as ever;
// what the toolkit refuses ends it with the toolkit's own message and
// status 1; --help and --version are answered at once, with no display at
// all, and status 0. Never a signal, never a hang.

struct CommandLine {
    const char* name;
    std::vector<std::string> args;
    const char* refusal;           // the toolkit's message, or nullptr: it runs
    const char* answer = nullptr;  // the start of what it prints, when it answers
};

void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ::testing::TestWithParam<CommandLine> {};

TEST_P(CommandLineTest, RunsAsEverAnswersOrTheToolkitRefusesIt)
{
    const CommandLine& c = GetParam();
    // An answer needs no display: there is none.
    const pid_t pid = app::start(
        c.args, c.answer ? std::vector<std::string>{"DISPLAY"} : std::vector<std::string>{});
    ASSERT_GT(pid, 0);
    struct Stop {
        pid_t pid;
        ~Stop() { app::stop(pid); }
    } stop{pid};
    if (c.answer) {
        EXPECT_EQ(app::waitExit(pid), 0);
        const std::string output = app::outputOf(pid);
        EXPECT_EQ(output.rfind(c.answer, 0), 0u) << output;
        return;
    }
    if (c.refusal) {
        const int status = app::waitExit(pid);
        EXPECT_NE(status, -1) << "still running: it hangs";
        EXPECT_EQ(status, 1) << (status > 128 ? "ended by a signal" : "");
        EXPECT_EQ(app::outputOf(pid),
                  "freeglut (" PLENDIX_EXE "): " + std::string(c.refusal) + "\n");
        return;
    }
    const Window w = app::waitForWindow(app::display(), pid);
    ASSERT_NE(w, 0u) << "no window; exit status " << app::pollExit(pid) << ": "
                     << app::outputOf(pid);
    EXPECT_TRUE(app::pictureBecomes(app::display(), w, scene::showsLitScene()));
    app::pressKey(app::display(), w, XK_q);
    EXPECT_EQ(app::waitExit(pid), 0);
    EXPECT_EQ(app::outputOf(pid), "") << "it must print nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        CommandLine{"Unknown", {"--fullscreen", "-x", "teapot.obj"}, nullptr},
        CommandLine{"Unused", {"table", "--teapot=2", "", std::string(4096, 'x'), "-"}, nullptr},
        CommandLine{"Empty", {"", "", ""}, nullptr},
        CommandLine{"VeryLong", {std::string(100000, 'a'), "-" + std::string(5000, 'b')}, nullptr},
        CommandLine{"GeometryGarbage", {"-geometry", "banana"}, nullptr},
        CommandLine{
            "GeometryHuge", {"-geometry", "99999999999x99999999999+-99999999999+9"}, nullptr},
        CommandLine{
            "ToolkitFlagsTwice", {"-direct", "-direct", "-iconic", "-gldebug", "-sync"}, nullptr},
        CommandLine{"GeometryMissing",
                    {"-geometry"},
                    "-geometry parameter must be followed by window geometry settings"},
        CommandLine{
            "DisplayMissing", {"-display"}, "-display parameter must be followed by display name"},
        CommandLine{"DisplayNoServer", {"-display", ":97"}, "failed to open display ':97'"},
        CommandLine{"DisplayGarbage",
                    {"-display", "no such host:1.2.3"},
                    "failed to open display 'no such host:1.2.3'"},
        CommandLine{"Help", {"--help"}, nullptr, "Usage: plendix [OPTION]...\n"},
        CommandLine{"HelpAfterOthers",
                    {"-geometry", "+10+10", "teapot.obj", "--help"},
                    nullptr,
                    "Usage: plendix [OPTION]...\n"},
        CommandLine{"Version", {"--version"}, nullptr, "plendix " PLENDIX_VERSION "\n"},
        CommandLine{
            "HelpSpelledOtherwise", {"-help", "--HELP", "--help=1", "--versions"}, nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------

// A display of its own that the test can take away.
TEST(DisplayLossTest, EndsWithAFailureStatusWhenTheServerGoes)
{
    app::Server server = app::startServer({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(server.name.empty())
        << "the private X server did not start: " << app::outputOf(server.pid);
    struct EndServer {
        pid_t pid;
        ~EndServer() { app::stop(pid, nullptr); }
    } endServer{server.pid};
    const std::string& name = server.name;
    Display* own = app::openDisplay(name.c_str());
    ASSERT_NE(own, nullptr) << "cannot open the private display \"" << name << "\"";
    const pid_t viewer = app::start({}, {"DISPLAY=" + name});
    ASSERT_GT(viewer, 0);
    const Window w = app::waitForWindow(own, viewer, false);
    EXPECT_NE(w, 0u);

    app::stop(server.pid, nullptr);
    const int status = app::waitExit(viewer);
    EXPECT_NE(status, -1) << "still running after its display went away: it hangs";
    EXPECT_EQ(status, 1) << "the toolkit's status for a lost display, as the manual page says";
    app::stop(viewer);
}

// ---------------------------------------------------------------------------

TEST(StormTest, AThousandsKeyBurstLeavesItDrawingResponsiveQuietAndInTheRightState)
{
    Display* dpy = app::display();
    Viewer v;
    ASSERT_NE(v.launched.window, 0u);
    app::pressKey(dpy, v.launched.window, XK_Shift_L);  // pointer into the window

    const KeyCode s = XKeysymToKeycode(dpy, XK_s);
    const KeyCode w = XKeysymToKeycode(dpy, XK_w);
    const KeyCode others[] = {XKeysymToKeycode(dpy, XK_a), XKeysymToKeycode(dpy, XK_space),
                              XKeysymToKeycode(dpy, XK_1), XKeysymToKeycode(dpy, XK_Left),
                              XKeysymToKeycode(dpy, XK_F5)};
    std::mt19937 random(20261215);
    int sPresses = 0, wPresses = 0;
    for (int burst = 0; burst < 3000; ++burst) {
        const auto pick = random() % 10;
        if (pick < 3) {
            tap(dpy, s);
            ++sPresses;
        } else if (pick < 5) {
            tap(dpy, w);
            ++wPresses;
        } else if (pick < 6) {
            // A run of one key, as auto-repeat sends it.
            for (int i = 0; i < 20; ++i)
                tap(dpy, others[0]);
        } else {
            tap(dpy, others[random() % 5]);
        }
    }
    // Each toggle an odd number of times in all, so that a viewer that
    // lost them all, or any one, would end in another state.
    for (auto* key : {&sPresses, &wPresses})
        if (*key % 2 == 0) {
            tap(dpy, key == &sPresses ? s : w);
            ++*key;
        }
    XSync(dpy, False);
    // Outlines; then, filled again with one more w, flat shading.
    EXPECT_TRUE(app::pictureBecomes(dpy, v.launched.window, scene::middleShows(background)))
        << wPresses << " presses of w: not outlines";
    app::pressKey(dpy, v.launched.window, XK_w);
    EXPECT_TRUE(app::pictureBecomes(dpy, v.launched.window, scene::middleShows(litTop)));
    EXPECT_TRUE(app::pictureBecomes(dpy, v.launched.window, scene::showsFlat))
        << sPresses << " presses of s: not flat";
    EXPECT_EQ(app::pollExit(v.launched.pid), -1);

    // Still answering: the picture keeps changing, and a quit key ends it.
    EXPECT_TRUE(app::keepsDrawing(dpy, v.launched.window));
    app::pressKey(dpy, v.launched.window, XK_Escape);
    EXPECT_EQ(app::waitExit(v.launched.pid), 0);
    EXPECT_EQ(app::outputOf(v.launched.pid), "") << "it must print nothing";
}

TEST(StormTest, HundredsOfResizesAndExtremeSizesEndQuietFillingTheLastSize)
{
    Display* dpy = app::display();
    Viewer v;
    const Window win = v.launched.window;
    ASSERT_NE(win, 0u);
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i)
        XResizeWindow(dpy, win, static_cast<unsigned>(1 + random() % 1200),
                      static_cast<unsigned>(1 + random() % 1000));
    // The last size is unlike the first, so that a viewer that ignored
    // every resize would not fill it.
    for (const auto& size :
         {std::array<unsigned, 2>{1, 1}, {1, 2000}, {4000, 4000}, {2000, 1}, {700, 400}})
        XResizeWindow(dpy, win, size[0], size[1]);
    XSync(dpy, False);

    EXPECT_TRUE(app::pictureBecomes(dpy, win, scene::showsLitScene(700, 400)));
    EXPECT_EQ(app::pollExit(v.launched.pid), -1) << "it did not survive";
    app::pressKey(dpy, win, XK_q);
    EXPECT_EQ(app::waitExit(v.launched.pid), 0);
    EXPECT_EQ(app::outputOf(v.launched.pid), "") << "it must print nothing";
}
