// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// End to end: the built viewer on the test display, seen and driven only
// through the X server (its window, its picture, real XTEST key events) and,
// for the exact order of its GL calls, through a recorded trace.

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <GL/glx.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "gtest_helpers.h"
#include "keys.h"
#include "looks.h"
#include "picture_reading.h"
#include "scene_model.h"
#include "screenshot.h"
#include "window.h"

namespace {

using harness::Picture;
using harness::Pixel;

using harness::background;
using harness::cornersShow;
using harness::litTop;
using harness::topMiddle;

// A launched viewer that is ended and reaped whatever the test does.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(harness::display(), nullptr) << "no X display to test on"; }
    void TearDown() override
    {
        // The viewer prints nothing, whatever it is asked to do.
        if (quiet && viewer.pid > 0) {
            EXPECT_EQ(harness::outputOf(viewer.pid), "") << "it must print nothing";
        }
        if (HasFailure() && viewer.window) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            harness::savePicture(harness::screenshot(dpy(), viewer.window),
                                 std::string(info->test_suite_name()) + "." + info->name());
        }
        harness::stopUntilWindowGone(viewer.pid, harness::display());
    }
    // Start the viewer on the test display; a fatal failure if it shows
    // no window.
    void launch(const std::vector<std::string>& args = {})
    {
        viewer = harness::launch(args);
        ASSERT_NE(viewer.window, 0u)
            << "no viewable window titled \"Plendix\" appeared: "
            << harness::describeWindows(dpy(), viewer.pid) << harness::outputOf(viewer.pid);
    }
    Display* dpy() { return harness::display(); }
    Picture picture() { return harness::screenshot(dpy(), viewer.window); }
    bool running() { return harness::pollExit(viewer.pid) == -1; }
    bool pictureBecomes(const harness::PictureTest& test)
    {
        return harness::pictureBecomes(dpy(), viewer.window, test);
    }

    harness::Launched viewer;
    bool quiet = true;  // whether the test's process must have printed nothing
};

// The viewer started with no arguments, its window on screen, before the
// test begins.
class RunningAppTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (!HasFatalFailure())
            launch();
    }
};

}  // namespace

TEST_F(RunningAppTest, OpensOneSquareWindowTitledPlendixWithADoubleBufferedDepthVisual)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), viewer.window, &a));
    EXPECT_EQ(a.width, 512);
    EXPECT_EQ(a.height, 512);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(dpy(), viewer.window, &name));
    EXPECT_STREQ(name, "Plendix");
    XFree(name);

    XVisualInfo want;
    want.visualid = XVisualIDFromVisual(a.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(dpy(), VisualIDMask, &want, &count);
    ASSERT_NE(info, nullptr);
    auto config = [&](int attribute) {
        int value = -1;
        glXGetConfig(dpy(), info, attribute, &value);
        return value;
    };
    EXPECT_EQ(config(GLX_USE_GL), 1);
    EXPECT_EQ(config(GLX_RGBA), 1);
    EXPECT_EQ(config(GLX_DOUBLEBUFFER), 1);
    EXPECT_GT(config(GLX_DEPTH_SIZE), 0);
    EXPECT_GE(config(GLX_RED_SIZE), 1);
    XFree(info);
}

TEST_F(RunningAppTest, ShowsTheLitSceneOnTheDarkBackgroundFromTheStart)
{
    // The first picture that differs from an empty window.
    const Picture first = picture();
    EXPECT_TRUE(cornersShow(first, background));
    EXPECT_TRUE(harness::near(topMiddle(first), litTop))
        << "Expected " << harness::describe(litTop) << ", Observed "
        << harness::describe(topMiddle(first));
}

TEST_F(RunningAppTest, KeepsTurningWithoutAnyInput)
{
    EXPECT_TRUE(harness::keepsDrawing(dpy(), viewer.window));
    EXPECT_TRUE(running());
}

TEST_F(AppTest, LeavesTheToolkitsOwnOptionsToTheToolkit)
{
    // No DISPLAY in its environment: only the -display option can say where
    // to open; and -geometry places the window.
    const std::string where = DisplayString(dpy());
    viewer.pid = harness::start({"-display", where, "-geometry", "+40+30"}, {"DISPLAY"});
    ASSERT_GT(viewer.pid, 0);
    viewer.window = harness::waitForWindow(dpy(), viewer.pid);
    ASSERT_NE(viewer.window, 0u) << "exit status " << harness::pollExit(viewer.pid);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), viewer.window, &a));
    EXPECT_EQ(a.x, 40);
    EXPECT_EQ(a.y, 30);
    EXPECT_EQ(a.width, 512) << "the program's own size stands";
}

// ---------------------------------------------------------------------------
// Keys, as a keyboard sends them

class AppQuitTest : public RunningAppTest,
                    public ::testing::WithParamInterface<harness::QuitKey> {};

TEST_P(AppQuitTest, EndsAtOnceWithStatusZero)
{
    harness::pressKey(dpy(), viewer.window, GetParam().keysym, GetParam().shifted);
    EXPECT_EQ(harness::waitExit(viewer.pid), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Keys, AppQuitTest, ::testing::ValuesIn(harness::quitKeys),
                         harness::NameOf());

TEST_F(RunningAppTest, SAndWSwitchTheShadingAndTheOutlinesAndBack)
{
    EXPECT_EQ(harness::checkLooks(
                  dpy(), viewer.window,
                  [&](unsigned long key) { harness::pressKey(dpy(), viewer.window, key); }),
              "");
}

// What a window manager's close button sends, sent with no window manager:
// the toolkit's own answer ends the program at once, with status 0.
TEST_F(RunningAppTest, ACloseRequestFromTheWindowSystemEndsItWithStatusZero)
{
    harness::sendCloseRequest(dpy(), viewer.window);
    EXPECT_EQ(harness::waitExit(viewer.pid), 0);
}

TEST_F(RunningAppTest, OtherKeysLeaveItRunningAndUnchanged)
{
    harness::pressKey(dpy(), viewer.window, XK_w, true);  // W
    harness::pressKey(dpy(), viewer.window, XK_s, true);  // S
    for (KeySym k = XK_0; k <= XK_9; ++k)
        harness::pressKey(dpy(), viewer.window, k);
    harness::pressKey(dpy(), viewer.window, XK_space);
    harness::pressKey(dpy(), viewer.window, XK_Left);
    harness::pressKey(dpy(), viewer.window, XK_F1);
    // Then one w: keys arrive in order, so once its outlines show, all the
    // keys before it have been handled. Had W toggled too, the picture
    // would be filled again by now.
    harness::pressKey(dpy(), viewer.window, XK_w);
    EXPECT_TRUE(pictureBecomes(harness::middleShows(background))) << "the outlines changed";
    // Filled again, it is still smoothly shaded: had S or a digit switched
    // the shading, it would be flat.
    harness::pressKey(dpy(), viewer.window, XK_w);
    EXPECT_TRUE(pictureBecomes(harness::middleShows(litTop)));
    EXPECT_TRUE(pictureBecomes(harness::showsSmooth)) << "the shading changed";
    EXPECT_TRUE(running());
}

// ---------------------------------------------------------------------------

TEST_F(RunningAppTest, ResizedByTheServerThePictureStretchesToFillTheWindow)
{
    for (const auto& size : {std::array<int, 2>{800, 300}, {300, 700}, {512, 512}}) {
        XResizeWindow(dpy(), viewer.window, static_cast<unsigned>(size[0]),
                      static_cast<unsigned>(size[1]));
        XSync(dpy(), False);
        // The top's middle moves with the stretch that a square frustum in a
        // window of this shape implies.
        ASSERT_TRUE(pictureBecomes(harness::showsLitScene(size[0], size[1])))
            << size[0] << " x " << size[1];
    }
    EXPECT_TRUE(running());
}
