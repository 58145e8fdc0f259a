// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// End to end: the real viewer's GL call stream, recorded by a tracer
// (apitrace) while it starts and draws on the test display, pinned call by
// call for start-up and every frame.

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_trace.h"
#include "gtest_helpers.h"

namespace {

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

// Stands for the toolkit's teapot: only its vertex-array calls (arrays
// turned on, pointed at, drawn from and turned off), at least one draw.
const char* const teapot = "(the toolkit's teapot)";

bool isVertexArrayCall(const std::string& call)
{
    for (const char* name :
         {"glEnableClientState(", "glDisableClientState(", "glVertexPointer(", "glNormalPointer(",
          "glTexCoordPointer(", "glDrawElements(", "glDrawArrays("})
        if (call.rfind(name, 0) == 0)
            return true;
    return false;
}

bool isDrawCall(const std::string& call)
{
    return call.rfind("glDrawElements(", 0) == 0 || call.rfind("glDrawArrays(", 0) == 0;
}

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
    teapot,
    "glPopMatrix()",
    "glPopMatrix()",
    // The toolkit's own, before it swaps.
    "glFlush()",
    "glXSwapBuffers",
};

// Match `calls` from `at` against `expected`, where `teapot` stands for
// the toolkit's vertex-array calls. Moves `at` past the match, or says
// where it went wrong.
bool matchCalls(const std::vector<std::string>& calls, size_t& at,
                const std::vector<std::string>& expected, std::string& why)
{
    for (const std::string& want : expected) {
        if (want == teapot) {
            bool drawn = false;
            for (; at < calls.size() && isVertexArrayCall(calls[at]); ++at)
                drawn = drawn || isDrawCall(calls[at]);
            if (!drawn) {
                why = "call " + std::to_string(at) + ": no teapot drawn from vertex arrays here";
                return false;
            }
            continue;
        }
        if (at >= calls.size() || calls[at] != want) {
            why = "call " + std::to_string(at) + ": expected \"" + want + "\", observed \"" +
                  (at < calls.size() ? calls[at] : std::string("(end of trace)")) + "\"";
            return false;
        }
        ++at;
    }
    return true;
}

// Where the first call that starts with `prefix` stands in `calls`.
size_t find(const std::vector<std::string>& calls, const std::string& prefix)
{
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0)
            return i;
    return calls.size();
}

}  // namespace

TEST(CallTraceTest, StartUpAndEveryFrameSendExactlyTheseGlCalls)
{
    const harness::OwnFolder folder("trace");
    ASSERT_FALSE(folder.path.empty());
    const std::string trace = folder.path + "/viewer.trace";
    ASSERT_EQ(harness::traceUntilItHasDrawn(trace), "");

    const std::vector<std::string> recorded = harness::recordedCalls(trace, 4000);
    ASSERT_FALSE(recorded.empty()) << "nothing recorded";

    // The framebuffer asked for: RGBA, double-buffered, with depth; no alpha,
    // stencil or accumulation buffer.
    std::string choose;
    for (const std::string& call : recorded)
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
    for (const std::string& call : recorded) {
        if (call.rfind("glXMakeCurrent(", 0) == 0 || call.rfind("glXMakeContextCurrent(", 0) == 0)
            current = true;
        else if (call.rfind("gl", 0) == 0 && !isWindowSystemCall(call)) {
            EXPECT_TRUE(current) << "a GL call before any context was made current: " << call;
            break;
        }
    }
    EXPECT_TRUE(current) << "no context was ever made current";

    const std::vector<std::string> calls = glCalls(recorded);
    size_t at = 0;
    std::string why;
    ASSERT_TRUE(matchCalls(calls, at, startUpAndFirstFrame, why)) << why;

    // Every later frame sends the same calls, turned one degree further. A
    // frame's calls start at its glClear.
    const std::vector<std::string> frame(
        startUpAndFirstFrame.begin() +
            static_cast<std::ptrdiff_t>(find(startUpAndFirstFrame, "glClear(")),
        startUpAndFirstFrame.end());
    const size_t angleAt = find(frame, "glRotatef(");
    ASSERT_LT(angleAt, frame.size());
    std::vector<std::string> next = frame;
    int frames = 1;
    // Every whole frame left in the trace, up to its last swap.
    auto swapsLeft = [&] {
        for (size_t i = at; i < calls.size(); ++i)
            if (calls[i] == "glXSwapBuffers")
                return true;
        return false;
    };
    while (swapsLeft()) {
        next[angleAt] = "glRotatef(angle = " + std::to_string(frames) + ", x = 0, y = 1, z = 0)";
        ASSERT_TRUE(matchCalls(calls, at, next, why)) << "frame " << frames + 1 << ": " << why;
        ++frames;
    }
    EXPECT_GE(frames, 2) << "the trace should hold more than one frame";
}
