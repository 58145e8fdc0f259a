// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "gl_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <GL/freeglut.h>
#include <GL/glx.h>

#include "input.h"
#include "ppm.h"
#include "process.h"
#include "render.h"

namespace harness {

namespace {

// Shared by the whole process, as the toolkit's display callback is a plain function that carries
// no data of its own. The fixture clears both for each test.
int displayCount = 0;
void (*displayRoutine)() = nullptr;

void countDisplay()
{
    ++displayCount;
    if (displayRoutine)
        displayRoutine();
}

}  // namespace

int displayCalls() { return displayCount; }
void resetDisplayCalls() { displayCount = 0; }
void setDisplayRoutine(void (*routine)()) { displayRoutine = routine; }

// Needs a current GL context, since the X display is taken from it; the fixture's window provides
// one.
void pumpEvents()
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + waitLimit;
    Display* display = glXGetCurrentDisplay();
    // Two quiet rounds in a row: the server has nothing more for us and no
    // redisplay is pending.
    int quietRounds = 0;
    while (quietRounds < 2 && clock::now() < deadline) {
        const int before = displayCount;
        // Waits until the server has handled everything sent so far, so that the resulting events
        // are already queued when the toolkit looks; False keeps those events.
        XSync(display, False);
        glutMainLoopEvent();
        // A draw or a waiting event starts the count again: rounds that go drawn, quiet, drawn,
        // quiet, quiet end after the fifth.
        quietRounds = (displayCount == before && XPending(display) == 0) ? quietRounds + 1 : 0;
    }
}

// As GL counts them, y runs upwards from the bottom row of the window.
Pixel readPixel(int x, int y)
{
    GLubyte rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

std::vector<std::uint8_t> readFrame()
{
    std::vector<std::uint8_t> rgb(static_cast<size_t>(windowSize) * windowSize * 3);
    // With GL's default alignment of 4, rows whose length is not a multiple of 4 bytes would be
    // padded, and the read would run past a buffer sized without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, windowSize, windowSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

namespace {

// Save the back buffer under the build tree, for a failing picture test.
// Returns the path.
std::string saveFrame(const std::string& name)
{
    const std::vector<std::uint8_t> rgb = readFrame();
    std::string path = name + ".ppm";
    std::replace(path.begin(), path.end(), '/', '_');  // parameterised tests' names
    return writePpm(path, windowSize, windowSize, rgb.data(), true) ? path
                                                                    : "(not saved: " + path + ")";
}

}  // namespace

::testing::AssertionResult pixelIs(const Rgb& expected, const Pixel& observed)
{
    const Pixel want = toPixel(expected);
    if (near(observed, want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Expected " << describe(want) << " (within "
                                         << probeTolerance << "), Observed " << describe(observed);
}

std::vector<Vec3> toolkitTeapotVertices()
{
    const double box = 4.0;  // the teapot of size 1 fits well within +-4
    const int viewport = 1000;
    std::vector<GLfloat> feedback(1 << 22);
    glViewport(0, 0, viewport, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-box, box, -box, box, -box, box);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL wants the buffer named before feedback mode is entered. GL_3D records x, y and z for each
    // vertex, which fixes the strides used below.
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    glutSolidTeapot(1.0);
    // Leaving feedback mode returns how many values were written, or a negative number if the
    // buffer overflowed; the loop then does not run and the result is empty.
    const GLint used = glRenderMode(GL_RENDER);
    glViewport(0, 0, windowSize, windowSize);

    // Window coordinates back to model coordinates: the orthographic box
    // maps linearly onto the viewport and the depth range [0, 1], with z
    // turned round.
    auto model = [&](const GLfloat* v) {
        // With a viewport of 1000 and a box of 4, a window x of 750 gives (0.75 * 2 - 1) * 4 = 2,
        // and a depth of 0.25 gives -(0.5 - 1) * 4 = 2.
        return Vec3{(v[0] / viewport * 2 - 1) * box, (v[1] / viewport * 2 - 1) * box,
                    -(v[2] * 2 - 1) * box};
    };
    std::vector<Vec3> vertices;
    for (GLint i = 0; i < used;) {
        // The buffer is a run of records, each a token and then its values, all stored as floats.
        // A triangle takes 1 + 1 + 3 * 3 = 11 of them. The other kinds are stepped over by their
        // exact length, as one wrong step would make coordinates read as tokens. Vertices shared
        // between polygons appear once for each.
        const auto token = static_cast<GLint>(feedback[static_cast<size_t>(i++)]);
        if (token == GL_POLYGON_TOKEN) {
            const auto n = static_cast<GLint>(feedback[static_cast<size_t>(i++)]);
            for (GLint k = 0; k < n; ++k, i += 3)
                vertices.push_back(model(&feedback[static_cast<size_t>(i)]));
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 6;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        }
    }
    return vertices;
}

void GlWindowTest::SetUp()
{
    // Size and mode apply to windows created afterwards, so both come before glutCreateWindow.
    glutInitWindowSize(windowSize, windowSize);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    window = glutCreateWindow("Plendix test");
    // Until a test sets its own routine, redisplays are only counted.
    displayRoutine = nullptr;
    glutDisplayFunc(countDisplay);
    // Wait for the window to be mapped and drawn once.
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + waitLimit;
    while (displayCount == 0 && clock::now() < deadline)
        glutMainLoopEvent();
    ASSERT_GT(displayCount, 0) << "the test window was never exposed";
    // Remaining exposures are drained before the reset, so that a test's count starts at zero and
    // is not raised by the window's own start-up.
    pumpEvents();
    resetDisplayCalls();

    spinAngle = 0;
    flatShading = 0;
    wireframe = 0;
}

void GlWindowTest::TearDown()
{
    // Done while the window still exists, because the frame is read from its GL context.
    if (::testing::Test::HasFailure()) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        std::printf("back buffer saved to %s\n", saveFrame(name).c_str());
    }
    displayRoutine = nullptr;
    glutDestroyWindow(window);
    // freeglut finishes destroying a window in its event loop, so one more turn is given here.
    glutMainLoopEvent();
}

}  // namespace harness
