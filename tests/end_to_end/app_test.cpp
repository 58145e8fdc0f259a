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

#include "looks.h"
#include "picture_reading.h"
#include "scene_model.h"
#include "x11_window.h"

namespace {

using scene::Picture;
using scene::Pixel;

using scene::background;
using scene::cornersShow;
using scene::litTop;
using scene::topMiddle;

// A launched viewer that is ended and reaped whatever the test does.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(app::display(), nullptr) << "no X display to test on"; }
    void TearDown() override
    {
        // The viewer prints nothing, whatever it is asked to do.
        if (quiet && viewer.pid > 0) {
            EXPECT_EQ(app::outputOf(viewer.pid), "") << "it must print nothing";
        }
        if (HasFailure() && viewer.window) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            app::savePicture(app::screenshot(dpy(), viewer.window),
                             std::string(info->test_suite_name()) + "." + info->name());
        }
        app::stop(viewer.pid);
    }
    // Start the viewer on the test display; a fatal failure if it shows
    // no window.
    void launch(const std::vector<std::string>& args = {})
    {
        viewer = app::launch(args);
        ASSERT_NE(viewer.window, 0u)
            << "no viewable window titled \"Plendix\" appeared: " << app::outputOf(viewer.pid);
    }
    Display* dpy() { return app::display(); }
    Picture picture() { return app::screenshot(dpy(), viewer.window); }
    bool running() { return app::pollExit(viewer.pid) == -1; }
    bool pictureBecomes(const scene::PictureTest& test)
    {
        return app::pictureBecomes(dpy(), viewer.window, test);
    }

    app::Launched viewer;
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
    EXPECT_TRUE(scene::near(topMiddle(first), litTop))
        << "Expected " << scene::describe(litTop) << ", Observed "
        << scene::describe(topMiddle(first));
}

TEST_F(RunningAppTest, KeepsTurningWithoutAnyInput)
{
    EXPECT_TRUE(app::keepsDrawing(dpy(), viewer.window));
    EXPECT_TRUE(running());
}

TEST_F(AppTest, LeavesTheToolkitsOwnOptionsToTheToolkit)
{
    // No DISPLAY in its environment: only the -display option can say where
    // to open; and -geometry places the window.
    const std::string where = DisplayString(dpy());
    viewer.pid = app::start({"-display", where, "-geometry", "+40+30"}, {"DISPLAY"});
    ASSERT_GT(viewer.pid, 0);
    viewer.window = app::waitForWindow(dpy(), viewer.pid);
    ASSERT_NE(viewer.window, 0u) << "exit status " << app::pollExit(viewer.pid);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy(), viewer.window, &a));
    EXPECT_EQ(a.x, 40);
    EXPECT_EQ(a.y, 30);
    EXPECT_EQ(a.width, 512) << "the program's own size stands";
}

// ---------------------------------------------------------------------------
// Keys, as a keyboard sends them

class AppQuitTest : public RunningAppTest, public ::testing::WithParamInterface<app::QuitKey> {};

TEST_P(AppQuitTest, EndsAtOnceWithStatusZero)
{
    app::pressKey(dpy(), viewer.window, GetParam().keysym, GetParam().shifted);
    EXPECT_EQ(app::waitExit(viewer.pid), 0) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Keys, AppQuitTest, ::testing::ValuesIn(app::quitKeys), app::NameOf());

TEST_F(RunningAppTest, SAndWSwitchTheShadingAndTheOutlinesAndBack)
{
    EXPECT_EQ(app::checkLooks(dpy(), viewer.window,
                              [&](unsigned long key) { app::pressKey(dpy(), viewer.window, key); }),
              "");
}

// What a window manager's close button sends, sent with no window manager:
// the toolkit's own answer ends the program at once, with status 0.
TEST_F(RunningAppTest, ACloseRequestFromTheWindowSystemEndsItWithStatusZero)
{
    app::sendCloseRequest(dpy(), viewer.window);
    EXPECT_EQ(app::waitExit(viewer.pid), 0);
}

TEST_F(RunningAppTest, OtherKeysLeaveItRunningAndUnchanged)
{
    app::pressKey(dpy(), viewer.window, XK_w, true);  // W
    app::pressKey(dpy(), viewer.window, XK_s, true);  // S
    for (KeySym k = XK_0; k <= XK_9; ++k)
        app::pressKey(dpy(), viewer.window, k);
    app::pressKey(dpy(), viewer.window, XK_space);
    app::pressKey(dpy(), viewer.window, XK_Left);
    app::pressKey(dpy(), viewer.window, XK_F1);
    // Then one w: keys arrive in order, so once its outlines show, all the
    // keys before it have been handled. Had W toggled too, the picture
    // would be filled again by now.
    app::pressKey(dpy(), viewer.window, XK_w);
    EXPECT_TRUE(pictureBecomes(scene::middleShows(background))) << "the outlines changed";
    // Filled again, it is still smoothly shaded: had S or a digit switched
    // the shading, it would be flat.
    app::pressKey(dpy(), viewer.window, XK_w);
    EXPECT_TRUE(pictureBecomes(scene::middleShows(litTop)));
    EXPECT_TRUE(pictureBecomes(scene::showsSmooth)) << "the shading changed";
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
        ASSERT_TRUE(pictureBecomes(scene::showsLitScene(size[0], size[1])))
            << size[0] << " x " << size[1];
    }
    EXPECT_TRUE(running());
}

// ---------------------------------------------------------------------------
// The recorded GL call stream of the real program

namespace {

#ifndef APITRACE_EXE
#define APITRACE_EXE "apitrace"
#endif

// The calls of a dump, in order, without their numbers (each call is a
// line that starts with its number); the tracer's own stand-in calls, which
// the program never made, are left out.
std::vector<std::string> tracedCalls(const std::string& dump)
{
    std::vector<std::string> calls;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (line.empty() || line[0] < '0' || line[0] > '9' || space == std::string::npos)
            continue;
        const std::string call = line.substr(space + 1);
        if (call.find("// fake") == std::string::npos)
            calls.push_back(call);
    }
    return calls;
}

bool isWindowSystemCall(const std::string& call) { return call.rfind("glX", 0) == 0; }

// The GL calls, and of the window-system calls only the swap.
std::vector<std::string> glCalls(const std::vector<std::string>& traced)
{
    std::vector<std::string> calls;
    for (const std::string& call : traced) {
        if (call.rfind("glXSwapBuffers", 0) == 0)
            calls.push_back("glXSwapBuffers");
        else if (!isWindowSystemCall(call))
            calls.push_back(call);
    }
    return calls;
}

const char* const anything = "...";  // any calls of the toolkit's own

// What start-up and the first frame must send, in order.
const std::vector<std::string> startUpAndFirstFrame = {
    // The render state, once.
    "glEnable(cap = GL_LIGHTING)",
    "glEnable(cap = GL_LIGHT0)",
    "glLightfv(light = GL_LIGHT0, pname = GL_POSITION, params = {1, 1, 1, 0})",
    "glEnable(cap = GL_DEPTH_TEST)",
    "glEnable(cap = GL_COLOR_MATERIAL)",
    "glEnable(cap = GL_NORMALIZE)",
    "glColorMaterial(face = GL_FRONT_AND_BACK, mode = GL_DIFFUSE)",
    "glClearColor(red = 0.1, green = 0.1, blue = 0.2, alpha = 0)",
    // The window's first size.
    "glViewport(x = 0, y = 0, width = 512, height = 512)",
    // Frame 1.
    "glClear(mask = GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
    "glMatrixMode(mode = GL_PROJECTION)",
    "glLoadIdentity()",
    "glFrustum(left = -0.66, right = 0.66, bottom = -0.66, top = 0.66, zNear = 1, zFar = 100)",
    "glMatrixMode(mode = GL_MODELVIEW)",
    "glPushMatrix()",
    "glTranslatef(x = 0, y = -5, z = -20)",
    "glRotatef(angle = 0, x = 0, y = 1, z = 0)",
    "glBegin(mode = GL_QUADS)",
    "glNormal3f(nx = 0, ny = 1, nz = 0)",
    "glColor3f(red = 1, green = 0.5, blue = 0.5)",
    "glVertex3f(x = -6, y = 3, z = -6)",
    "glVertex3f(x = 6, y = 3, z = -6)",
    "glVertex3f(x = 6, y = 3, z = 6)",
    "glVertex3f(x = -6, y = 3, z = 6)",
    "glNormal3f(nx = 0, ny = 0, nz = 1)",
    "glColor3f(red = 0, green = 0, blue = 1)",
    "glVertex3f(x = -5, y = 0, z = -5)",
    "glVertex3f(x = -4.5, y = 0, z = -5)",
    "glVertex3f(x = -4.5, y = 3, z = -5)",
    "glVertex3f(x = -5, y = 3, z = -5)",
    "glColor3f(red = 1, green = 0, blue = 0)",
    "glNormal3f(nx = 0, ny = 0, nz = 1)",
    "glVertex3f(x = 4.5, y = 0, z = -5)",
    "glVertex3f(x = 5, y = 0, z = -5)",
    "glVertex3f(x = 5, y = 3, z = -5)",
    "glVertex3f(x = 4.5, y = 3, z = -5)",
    "glNormal3f(nx = 0, ny = 0, nz = 1)",
    "glColor3f(red = 0, green = 1, blue = 0)",
    "glVertex3f(x = -5, y = 0, z = 5)",
    "glVertex3f(x = -4.5, y = 0, z = 5)",
    "glVertex3f(x = -4.5, y = 3, z = 5)",
    "glVertex3f(x = -5, y = 3, z = 5)",
    "glNormal3f(nx = 0, ny = 0, nz = 1)",
    "glColor3f(red = 0, green = 0, blue = 1)",
    "glVertex3f(x = 4.5, y = 0, z = 5)",
    "glColor3f(red = 1, green = 0, blue = 0)",
    "glVertex3f(x = 5, y = 0, z = 5)",
    "glColor3f(red = 0, green = 1, blue = 0)",
    "glVertex3f(x = 5, y = 3, z = 5)",
    "glColor3f(red = 1, green = 1, blue = 1)",
    "glVertex3f(x = 4.5, y = 3, z = 5)",
    "glEnd()",
    "glColor3f(red = 1, green = 1, blue = 1)",
    "glPushMatrix()",
    "glTranslatef(x = 2, y = 4, z = 2)",
    anything,  // the toolkit's teapot
    "glPopMatrix()",
    "glPopMatrix()",
    anything,
    "glXSwapBuffers",
};

// Match `calls` from `from` against `expected`, where `anything` stands for
// the fewest calls that let the rest match. Returns the index after the
// match, or a message saying where it went wrong.
bool matchCalls(const std::vector<std::string>& calls, size_t& at,
                const std::vector<std::string>& expected, std::string& why)
{
    for (size_t e = 0; e < expected.size(); ++e) {
        if (expected[e] == anything) {
            const std::string& next = expected[e + 1];
            while (at < calls.size() && calls[at] != next)
                ++at;
            continue;
        }
        if (at >= calls.size() || calls[at] != expected[e]) {
            why = "call " + std::to_string(at) + ": expected \"" + expected[e] + "\", observed \"" +
                  (at < calls.size() ? calls[at] : std::string("(end of trace)")) + "\"";
            return false;
        }
        ++at;
    }
    return true;
}

}  // namespace

TEST_F(AppTest, StartUpAndEveryFrameSendExactlyTheseGlCalls)
{
    quiet = false;  // the tracer says what it does
    const std::string trace = ::testing::TempDir() + "plendix.trace";
    std::remove(trace.c_str());
    // The tracer preloads itself; under AddressSanitizer that puts the
    // sanitizer's runtime second, which it accepts when told to.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    viewer.pid =
        app::start({"trace", "--output=" + trace, PLENDIX_EXE}, {asanOptions}, APITRACE_EXE);
    ASSERT_GT(viewer.pid, 0);
    viewer.window = app::waitForWindow(dpy(), viewer.pid);
    ASSERT_NE(viewer.window, 0u);
    // A changed picture means a second frame is on screen.
    const Picture first = picture();
    ASSERT_TRUE(pictureBecomes([&](const Picture& p) { return p.pixels != first.pixels; }));
    app::pressKey(dpy(), viewer.window, XK_q);
    ASSERT_EQ(app::waitExit(viewer.pid), 0);

    std::string dump;
    EXPECT_TRUE(app::runCommand(
        std::string(APITRACE_EXE) + " dump --color=never --calls=0-4000 " + trace, dump));
    std::remove(trace.c_str());
    ASSERT_FALSE(dump.empty()) << "nothing recorded";
    const std::vector<std::string> traced = tracedCalls(dump);

    // The framebuffer asked for: RGBA, double-buffered, with depth; no alpha,
    // stencil or accumulation buffer.
    std::string choose;
    for (const std::string& call : traced)
        if (call.rfind("glXChooseFBConfig(", 0) == 0)
            choose = call;
    EXPECT_NE(choose.find("GLX_DOUBLEBUFFER, True"), std::string::npos) << choose;
    EXPECT_NE(choose.find("GLX_DEPTH_SIZE, 1"), std::string::npos) << choose;
    for (const char* absent : {"GLX_ALPHA_SIZE", "GLX_STENCIL_SIZE", "GLX_ACCUM"})
        EXPECT_EQ(choose.find(absent), std::string::npos) << choose;

    // No GL call before the window's context is current: the render state
    // is set after the window exists. (A call made earlier would do nothing,
    // yet the tracer would record it all the same.)
    bool current = false;
    for (const std::string& call : traced) {
        if (call.rfind("glXMakeCurrent(", 0) == 0 || call.rfind("glXMakeContextCurrent(", 0) == 0)
            current = true;
        else if (call.rfind("gl", 0) == 0 && !isWindowSystemCall(call)) {
            EXPECT_TRUE(current) << "a GL call before any context was made current: " << call;
            break;
        }
    }
    EXPECT_TRUE(current) << "no context was ever made current";

    const std::vector<std::string> calls = glCalls(traced);
    size_t at = 0;
    std::string why;
    ASSERT_TRUE(matchCalls(calls, at, startUpAndFirstFrame, why)) << why;

    // Every later frame sends the same calls, turned one degree further. The
    // first frame's calls start at its glClear.
    std::vector<std::string> frame;
    for (size_t i = 9; i < startUpAndFirstFrame.size(); ++i)
        frame.push_back(startUpAndFirstFrame[i]);
    const size_t angleAt = 7;  // the glRotatef within a frame
    int frames = 1;
    // Every whole frame left in the trace, up to its last swap.
    auto swapsLeft = [&] {
        for (size_t i = at; i < calls.size(); ++i)
            if (calls[i] == "glXSwapBuffers")
                return true;
        return false;
    };
    while (swapsLeft()) {
        frame[angleAt] = "glRotatef(angle = " + std::to_string(frames) + ", x = 0, y = 1, z = 0)";
        ASSERT_TRUE(matchCalls(calls, at, frame, why)) << "frame " << frames + 1 << ": " << why;
        ++frames;
    }
    EXPECT_GE(frames, 2) << "the trace should hold more than one frame";
}
