// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The key map and the resize handler, called as the toolkit calls them, on a
// real GL context: GL's own state says what changed, and the toolkit's event
// processing says whether a redraw was asked for.

#include <cmath>
#include <cstdint>

#include <GL/freeglut.h>

#include "gl_window.h"
#include "input.h"
#include "picture_reading.h"
#include "render.h"
#include "scene_model.h"

using harness::GlWindowTest;
using harness::pixelIs;
using harness::readPixel;

namespace {

const unsigned char keyEscape = 27;

// The sweep over all key codes skips these, because handling one of them ends the process and with
// it the test.
bool isQuitKey(int code) { return code == keyEscape || code == 'Q' || code == 'q'; }

struct GlModes {
    GLint shadeModel;
    GLint front, back;
};

// GL answers GL_POLYGON_MODE with two values, front then back, so the query needs a two-element
// array; a single GLint would be written past its end.
GlModes currentModes()
{
    GlModes m{};
    GLint polygon[2] = {};
    glGetIntegerv(GL_SHADE_MODEL, &m.shadeModel);
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    m.front = polygon[0];
    m.back = polygon[1];
    return m;
}

}  // namespace

using KeyTest = GlWindowTest;
using KeyDeathTest = GlWindowTest;

TEST_F(KeyDeathTest, EscapeUpperAndLowerQEndTheProgramWithStatusZero)
{
    // Each EXPECT_EXIT makes its call in a child process, so the loop lives on to try the next
    // key. The empty pattern accepts whatever the child writes to stderr.
    for (const unsigned char key :
         {keyEscape, static_cast<unsigned char>('Q'), static_cast<unsigned char>('q')})
        EXPECT_EXIT(handleKey(key, 37, 411), ::testing::ExitedWithCode(0), "")
            << "key code " << int(key);
}

TEST_F(KeyTest, EveryOtherKeyButSAndWChangesNothingAndDrawsNothing)
{
    harness::setDisplayRoutine(drawFrame);
    // Upper-case 'S' and 'W' are not skipped, so they too must do nothing. The loop never resets
    // the redraw count, so the first code reported is the one to look at.
    for (int code = 0; code < 256; ++code) {
        if (isQuitKey(code) || code == 's' || code == 'w')
            continue;
        handleKey(static_cast<unsigned char>(code), 100, 100);
        // A redraw request only marks the window; the display routine runs when events are
        // processed, so the count means nothing before this.
        harness::pumpEvents();
        const GlModes m = currentModes();
        EXPECT_EQ(flatShading, 0) << "key code " << code;
        EXPECT_EQ(wireframe, 0) << "key code " << code;
        EXPECT_EQ(m.shadeModel, GL_SMOOTH) << "key code " << code;
        EXPECT_EQ(m.front, GL_FILL) << "key code " << code;
        EXPECT_EQ(m.back, GL_FILL) << "key code " << code;
        EXPECT_EQ(harness::displayCalls(), 0) << "key code " << code << " asked for a redraw";
    }
    EXPECT_EQ(spinAngle, 0);
}

namespace {

// One toggle: the key, its flag, and the GL state with the flag off and on.
struct Toggle {
    const char* name;
    unsigned char key;
    // Points at the live variable, so reading it after a key press gives the new value.
    std::int32_t* flag;
    GlModes off, on;
};

// The modes are shading, front, back. Each row changes only its own part, so a key that also
// disturbed the other's state would fail.
const Toggle toggles[] = {
    {"flat shading", 's', &flatShading, {GL_SMOOTH, GL_FILL, GL_FILL}, {GL_FLAT, GL_FILL, GL_FILL}},
    {"wireframe", 'w', &wireframe, {GL_SMOOTH, GL_FILL, GL_FILL}, {GL_SMOOTH, GL_LINE, GL_LINE}},
};

void expectModes(const GlModes& want, const char* what)
{
    const GlModes m = currentModes();
    EXPECT_EQ(m.shadeModel, want.shadeModel) << what;
    EXPECT_EQ(m.front, want.front) << what << ": front faces";
    EXPECT_EQ(m.back, want.back) << what << ": back faces";
}

}  // namespace

TEST_F(KeyTest, EachToggleKeySwitchesOnThenOffAndAsksForOneRedraw)
{
    harness::setDisplayRoutine(drawFrame);
    for (const Toggle& t : toggles) {
        // Each toggle must end off, since the next row's expected modes assume the other flag is
        // clear.
        for (const std::int32_t expected : {1, 0}) {
            // Read afresh on each pass because every drawn frame advances the angle: starting from
            // 0, the four passes end at 1, 2, 3 and 4.
            const std::int32_t spinBefore = spinAngle;
            harness::resetDisplayCalls();
            handleKey(t.key, 0, 0);
            EXPECT_EQ(*t.flag, expected) << t.name;
            // Checked before events are pumped, so the key handler itself must set the GL state,
            // not the next frame.
            expectModes(expected ? t.on : t.off, t.name);
            harness::pumpEvents();
            EXPECT_EQ(harness::displayCalls(), 1) << t.name << ": one redraw asked for";
            EXPECT_EQ(spinAngle, spinBefore + 1) << t.name << ": that frame turns the scene";
        }
    }
}

TEST_F(KeyTest, ShadingAndWireframeAreIndependent)
{
    handleKey('s', 0, 0);
    handleKey('w', 0, 0);
    EXPECT_EQ(flatShading, 1);
    EXPECT_EQ(wireframe, 1);
    expectModes({GL_FLAT, GL_LINE, GL_LINE}, "both on");
    handleKey('s', 0, 0);
    EXPECT_EQ(flatShading, 0);
    EXPECT_EQ(wireframe, 1);
    expectModes({GL_SMOOTH, GL_LINE, GL_LINE}, "wireframe alone");
    // From wireframe alone, w clears the last flag and s then sets flat shading by itself, which
    // completes the four combinations.
    handleKey('w', 0, 0);
    handleKey('s', 0, 0);
    expectModes({GL_FLAT, GL_FILL, GL_FILL}, "flat shading alone");
}

// The pictures the toggles make.
TEST_F(KeyTest, WireframeLeavesTheTopsInsideEmptyAndFillsItAgain)
{
    initRenderState();
    // The middle of the top, which no outline crosses at 0 degrees (the
    // teapot stands off to the side, behind it as seen from the eye).
    const harness::WindowPoint middle = harness::project({-2.0, 3.0, -1.0}, 0);
    // Truncating picks the pixel that contains the point: 256.7 lies in pixel 256.
    const int x = static_cast<int>(middle.x), y = static_cast<int>(middle.y);
    const harness::Rgb litTop = harness::litColour({1.0, 0.5, 0.5}, {0, 1, 0});

    // The sampled point was projected for angle 0, so the angle is put back before each frame.
    spinAngle = 0;
    renderFrame();
    EXPECT_TRUE(pixelIs(litTop, readPixel(x, y))) << "filled";
    handleKey('w', 0, 0);
    spinAngle = 0;
    renderFrame();
    EXPECT_TRUE(pixelIs(harness::clearColour, readPixel(x, y))) << "outlines";
    handleKey('w', 0, 0);
    spinAngle = 0;
    renderFrame();
    EXPECT_TRUE(pixelIs(litTop, readPixel(x, y))) << "filled again";
}

// ---------------------------------------------------------------------------

using ResizeTest = GlWindowTest;

TEST_F(ResizeTest, ViewportCoversTheWholeWindowAndOneRedrawIsAskedFor)
{
    // Square sizes cannot reveal swapped width and height; 800 x 300 and 300 x 800 can. GL
    // silently clamps a viewport to the driver's maximum, so the largest size must stay within it.
    const int sizes[][2] = {{512, 512}, {800, 300}, {300, 800}, {1, 1}, {4000, 4000}};
    for (const auto& s : sizes) {
        harness::resetDisplayCalls();
        handleResize(s[0], s[1]);
        // No expected value is negative, so a query that wrote nothing would fail the checks.
        GLint viewport[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], s[0]);
        EXPECT_EQ(viewport[3], s[1]);
        harness::pumpEvents();
        EXPECT_EQ(harness::displayCalls(), 1) << s[0] << " x " << s[1];
    }
}
