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

#include "keys.h"
#include "looks.h"
#include "picture_reading.h"
#include "scene_model.h"
#include "screenshot.h"
#include "window.h"

namespace {

using harness::background;
using harness::litTop;

// The viewer, started on the test display, ended and reaped with the test.
struct Viewer {
    harness::Launched launched = harness::launch();
    ~Viewer() { harness::stopUntilWindowGone(launched.pid, harness::display()); }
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
    const pid_t pid = harness::start(
        c.args, c.answer ? std::vector<std::string>{"DISPLAY"} : std::vector<std::string>{});
    ASSERT_GT(pid, 0);
    struct Stop {
        pid_t pid;
        ~Stop() { harness::stopUntilWindowGone(pid, harness::display()); }
    } stop{pid};
    if (c.answer) {
        EXPECT_EQ(harness::waitExit(pid), 0);
        const std::string output = harness::outputOf(pid);
        EXPECT_EQ(output.rfind(c.answer, 0), 0u) << output;
        return;
    }
    if (c.refusal) {
        const int status = harness::waitExit(pid);
        EXPECT_NE(status, -1) << "still running: it hangs";
        EXPECT_EQ(status, 1) << (status > 128 ? "ended by a signal" : "");
        EXPECT_EQ(harness::outputOf(pid),
                  "freeglut (" PLENDIX_EXE "): " + std::string(c.refusal) + "\n");
        return;
    }
    const Window w = harness::waitForWindow(harness::display(), pid);
    ASSERT_NE(w, 0u) << "no window; exit status " << harness::pollExit(pid) << ": "
                     << harness::outputOf(pid);
    EXPECT_TRUE(harness::pictureBecomes(harness::display(), w, harness::showsLitScene()));
    harness::pressKey(harness::display(), w, XK_q);
    EXPECT_EQ(harness::waitExit(pid), 0);
    EXPECT_EQ(harness::outputOf(pid), "") << "it must print nothing";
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
    harness::Server server = harness::startServer({"-screen", "0", "1024x768x24"});
    ASSERT_FALSE(server.name.empty())
        << "the private X server did not start: " << harness::outputOf(server.pid);
    struct EndServer {
        pid_t pid;
        ~EndServer() { harness::stop(pid); }
    } endServer{server.pid};
    const std::string& name = server.name;
    Display* own = harness::openDisplay(name.c_str());
    ASSERT_NE(own, nullptr) << "cannot open the private display \"" << name << "\"";
    const pid_t viewer = harness::start({}, {"DISPLAY=" + name});
    ASSERT_GT(viewer, 0);
    const Window w = harness::waitForWindow(own, viewer, false);
    EXPECT_NE(w, 0u);

    harness::stop(server.pid);
    const int status = harness::waitExit(viewer);
    EXPECT_NE(status, -1) << "still running after its display went away: it hangs";
    EXPECT_EQ(status, 1) << "the toolkit's status for a lost display, as the manual page says";
    harness::stopUntilWindowGone(viewer, harness::display());
}

// ---------------------------------------------------------------------------

TEST(StormTest, AThousandsKeyBurstLeavesItDrawingResponsiveQuietAndInTheRightState)
{
    Display* dpy = harness::display();
    Viewer v;
    ASSERT_NE(v.launched.window, 0u);
    harness::pressKey(dpy, v.launched.window, XK_Shift_L);  // pointer into the window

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
    EXPECT_TRUE(harness::pictureBecomes(dpy, v.launched.window, harness::middleShows(background)))
        << wPresses << " presses of w: not outlines";
    harness::pressKey(dpy, v.launched.window, XK_w);
    EXPECT_TRUE(harness::pictureBecomes(dpy, v.launched.window, harness::middleShows(litTop)));
    EXPECT_TRUE(harness::pictureBecomes(dpy, v.launched.window, harness::showsFlat))
        << sPresses << " presses of s: not flat";
    EXPECT_EQ(harness::pollExit(v.launched.pid), -1);

    // Still answering: the picture keeps changing, and a quit key ends it.
    EXPECT_TRUE(harness::keepsDrawing(dpy, v.launched.window));
    harness::pressKey(dpy, v.launched.window, XK_Escape);
    EXPECT_EQ(harness::waitExit(v.launched.pid), 0);
    EXPECT_EQ(harness::outputOf(v.launched.pid), "") << "it must print nothing";
}

TEST(StormTest, HundredsOfResizesAndExtremeSizesEndQuietFillingTheLastSize)
{
    Display* dpy = harness::display();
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

    EXPECT_TRUE(harness::pictureBecomes(dpy, win, harness::showsLitScene(700, 400)));
    EXPECT_EQ(harness::pollExit(v.launched.pid), -1) << "it did not survive";
    harness::pressKey(dpy, win, XK_q);
    EXPECT_EQ(harness::waitExit(v.launched.pid), 0);
    EXPECT_EQ(harness::outputOf(v.launched.pid), "") << "it must print nothing";
}
