// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The frame routine, the spin and the scene, on a real GL context: matrices
// as GL holds them, and pixels where the maths says each face must show.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <GL/freeglut.h>

#include "gl_window.h"
#include "input.h"
#include "picture_reading.h"
#include "render.h"
#include "scene_checks.h"
#include "scene_model.h"

using harness::GlWindowTest;
using harness::Pixel;
using harness::pixelIs;
using harness::readFrame;
using harness::readPixel;
using harness::Rgb;
using harness::Vec3;

namespace {

// Draw one frame with the scene turned by `degrees`.
void renderFrameAt(std::int32_t degrees)
{
    spinAngle = degrees;
    renderFrame();
}

Pixel probe(Vec3 model, double degrees, int width = harness::windowSize,
            int height = harness::windowSize)
{
    const harness::WindowPoint p = harness::project(model, degrees, width, height);
    return readPixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

const Rgb pink = {1.0, 0.5, 0.5};
const Rgb red = {1.0, 0.0, 0.0};
const Rgb green = {0.0, 1.0, 0.0};

// Every matrix on a stack is 4 x 4, column-major.
harness::Matrix currentMatrix(GLenum which)
{
    harness::Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame cycle

using FrameTest = GlWindowTest;

TEST_F(FrameTest, ProjectionIsTheFixedSquareFrustumWhateverTheViewport)
{
    const harness::Matrix expected = harness::frustumMatrix(-0.66, 0.66, -0.66, 0.66, 1.0, 100.0);
    const int viewports[][2] = {{512, 512}, {800, 300}, {300, 800}, {1, 1}};
    for (const auto& v : viewports) {
        glViewport(0, 0, v[0], v[1]);
        // Something else on the stack first: the frame must start from the identity.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -1, 1);
        renderFrame();
        const harness::Matrix held = currentMatrix(GL_PROJECTION_MATRIX);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(held[i], expected[i], 1e-6)
                << "element " << i << " for a " << v[0] << " x " << v[1] << " viewport";
    }
}

TEST_F(FrameTest, LeavesTheModelViewAsItFoundItAndSelected)
{
    // A distinctive matrix, so a missing push or pop, or a load, shows.
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0.25f, 0.5f, 0.75f);
    const harness::Matrix before = currentMatrix(GL_MODELVIEW_MATRIX);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    for (int frame = 0; frame < 3; ++frame)
        renderFrame();

    EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), before);
    GLint depthAfter = 0, mode = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FrameTest, FrameNShowsNMinusOneDegreesAndLeavesTheCountAtN)
{
    initRenderState();
    glDisable(GL_LIGHTING);
    EXPECT_EQ(spinAngle, 0);
    // Model points far from the axis move most; a wrong angle moves them off
    // their faces.
    for (int n = 1; n <= 31; ++n) {
        renderFrame();
        EXPECT_EQ(spinAngle, n);
        if (n == 1 || n == 31) {
            const double shown = n - 1;
            EXPECT_TRUE(pixelIs(green, probe({-4.75, 0.5, 5.0}, shown))) << "frame " << n;
            EXPECT_TRUE(pixelIs(red, probe({4.75, 0.5, -5.0}, shown))) << "frame " << n;
            EXPECT_TRUE(pixelIs(pink, probe({-5.5, 3.0, 5.5}, shown))) << "frame " << n;
        }
    }
}

TEST_F(FrameTest, AfterAFullTurnThePictureIsWhereItStarted)
{
    initRenderState();
    renderFrame();
    const std::vector<std::uint8_t> first = readFrame();
    renderFrame();
    EXPECT_NE(readFrame(), first) << "a frame one degree on looks the same";
    for (int n = 3; n <= 361; ++n)
        renderFrame();
    EXPECT_EQ(spinAngle, 361);
    EXPECT_EQ(readFrame(), first);
    renderFrame();
    EXPECT_EQ(spinAngle, 362);
}

// Counts far beyond what a float holds exactly, and across the top of the
// 32-bit range: each frame must look exactly like the frame at the equivalent
// small angle, one degree after the one before.
TEST_F(FrameTest, HugeFrameCountsTurnOneDegreePerFrameExactly)
{
    initRenderState();
    const std::int64_t top = std::numeric_limits<std::int32_t>::max();
    const std::int64_t starts[] = {(1 << 24) - 2, (1 << 25) + 7, top - 3};
    for (const std::int64_t start : starts) {
        spinAngle = static_cast<std::int32_t>(start);
        for (std::int64_t n = start; n < start + 6; ++n) {
            renderFrame();
            const std::vector<std::uint8_t> huge = readFrame();
            EXPECT_GT(spinAngle, 0) << "after frame count " << n;
            const std::int32_t after = spinAngle;
            renderFrameAt(static_cast<std::int32_t>(n % 360));
            EXPECT_TRUE(huge == readFrame())
                << "count " << n << " does not look like " << n % 360 << " degrees";
            EXPECT_EQ(((after - static_cast<std::int32_t>(n % 360) - 1) % 360 + 360) % 360, 0)
                << "the count after " << n << " is " << after
                << ", not the equivalent of one degree on";
            spinAngle = after;
        }
    }
}

// ---------------------------------------------------------------------------
// The scene, unlit: every face shows its vertex colours.

using harness::Face;
using harness::table;

// One case of the probe table: an angle, with the lighting on (each face's
// colour scaled by how squarely its normal faces the light, on top of the
// ambient grey) or off (the vertex colours as they are), shaded smoothly or
// flat, and whether every face has a spot in view there (at 45 and 225
// degrees a leg hides behind another).
struct ProbeCase {
    int degrees;
    bool lit;
    bool flat;
    bool everyFaceInView;
};

std::string nameOf(const ProbeCase& c)
{
    return std::to_string(c.degrees) + (c.lit ? "Lit" : "Unlit") + (c.flat ? "Flat" : "");
}

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << nameOf(c); }

class SceneProbeTest : public GlWindowTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(SceneProbeTest, EachFaceShowsItsColoursWhereTheMathsPutsIt)
{
    const int degrees = GetParam().degrees;
    initRenderState();
    if (!GetParam().lit)
        glDisable(GL_LIGHTING);
    if (GetParam().flat)
        glShadeModel(GL_FLAT);
    renderFrameAt(degrees);
    const std::string faults = harness::faceProbeFaults(
        readPixel, degrees, {GetParam().lit, GetParam().flat}, GetParam().everyFaceInView);
    EXPECT_TRUE(faults.empty()) << faults;
}

// Unlit at angles that put each face in a different place; lit at 0 (legs
// face the eye and half the light), 45 (they face the light squarely) and
// 225 (they face straight away from it: every leg, whatever its colours,
// shows only the same ambient grey). Flat, each face shows its last
// corner's colour all over: the near right leg its white.
INSTANTIATE_TEST_SUITE_P(
    Angles, SceneProbeTest,
    ::testing::Values(ProbeCase{0, false, false, true}, ProbeCase{30, false, false, true},
                      ProbeCase{150, false, false, true}, ProbeCase{200, false, false, true},
                      ProbeCase{330, false, false, true}, ProbeCase{0, true, false, true},
                      ProbeCase{45, true, false, false}, ProbeCase{150, true, false, true},
                      ProbeCase{225, true, false, false}, ProbeCase{330, true, false, true},
                      ProbeCase{0, true, true, true}, ProbeCase{30, false, true, true},
                      ProbeCase{150, true, true, true}),
    [](const auto& param) { return nameOf(param.param); });

using SceneTest = GlWindowTest;

// Just outside each face as the eye sees it, a few pixels beyond each of its
// edges (near both ends and at the middle), the face's own colour must not
// show: whatever is there (the background, another face of another colour)
// is not it. A face that grew, a corner moved outwards, would show there.
TEST_F(SceneTest, NothingOfAFaceShowsJustBeyondItsEdges)
{
    initRenderState();
    glDisable(GL_LIGHTING);
    // Far enough out on screen that rounding at the edge cannot reach the
    // probe: a point this far outside one edge of a convex outline is this
    // far from all of it.
    const double beyond = 3.0;  // pixels
    for (const int degrees : {0, 30}) {
        renderFrameAt(degrees);
        for (const Face& f : table) {
            // The one face with a colour per corner changes colour steeply
            // across a few pixels: any blend of its corners, or anything
            // near its colour at the edge, would be it.
            const bool blendedFace = &f == &harness::nearRightLeg();
            for (const harness::EdgeSpot& spot : harness::spotsBeyondEdges(f, degrees, beyond)) {
                const Pixel seen = readPixel(spot.px, spot.py);
                const Pixel own = harness::toPixel(spot.own);
                const bool itsOwn = blendedFace
                                        ? harness::near(seen, own, 60) || harness::isBlend(seen)
                                        : harness::near(seen, own);
                EXPECT_FALSE(itsOwn)
                    << f.name << " shows beyond its edge " << spot.from + 1 << "-" << spot.to + 1
                    << (spot.along == 1.0 ? " past its corner" : "") << " at " << spot.along
                    << " along it, " << degrees << " degrees, pixel (" << spot.px << ", " << spot.py
                    << "): " << harness::describe(seen);
            }
        }
    }
}

// In wireframe GL draws each polygon's own edges only: a quadrilateral shows
// its four sides, never the diagonal a driver splits it along to fill it.
// Spots on both diagonals of every face, well away from every edge in the
// scene and from whatever hides the face, show the background; and each
// face still shows its outline, so that an empty picture fails too.
TEST_F(SceneTest, WireframeShowsEachFacesFourEdgesAndNeitherDiagonal)
{
    initRenderState();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // At 30 degrees the far right leg is nearly edge-on; each face has
    // spots clear of every edge at one angle at least.
    int probed[std::size(table)] = {};
    for (const int degrees : {0, 30}) {
        renderFrameAt(degrees);
        const std::string faults = harness::wireframeFaults(readPixel, degrees, probed);
        EXPECT_TRUE(faults.empty()) << faults;
    }
    for (size_t face = 0; face < std::size(table); ++face)
        EXPECT_GT(probed[face], 0) << "no spot on a diagonal of the " << table[face].name;
}

// The teapot on the table is the toolkit's solid teapot of size 1 with its
// origin at (2, 4, 2): on screen it spans exactly what that teapot's
// vertices project to, and inside it is solid lit grey-white.
TEST_F(SceneTest, TheTeapotIsTheToolkitsSolidTeapotOfSizeOneAtItsPlace)
{
    initRenderState();
    const std::vector<Vec3> teapot = harness::toolkitTeapotVertices();
    ASSERT_GT(teapot.size(), 100u) << "the toolkit's teapot gave no polygons";
    const int degrees = 30;
    renderFrameAt(degrees);

    double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
    Vec3 low = {1e9, 1e9, 1e9}, high = {-1e9, -1e9, -1e9};
    for (const Vec3& v : teapot) {
        const Vec3 placed = {v.x + 2.0, v.y + 4.0, v.z + 2.0};
        const harness::WindowPoint w = harness::project(placed, degrees);
        left = std::min(left, w.x);
        right = std::max(right, w.x);
        bottom = std::min(bottom, w.y);
        top = std::max(top, w.y);
        low = {std::min(low.x, placed.x), std::min(low.y, placed.y), std::min(low.z, placed.z)};
        high = {std::max(high.x, placed.x), std::max(high.y, placed.y), std::max(high.z, placed.z)};
    }

    // The lit grey pixels around where the maths puts it, and how far they
    // reach. Nothing else in the scene is grey there: the top is pink and
    // the background blue-grey.
    const int margin = 12;
    int seenLeft = 512, seenRight = -1, seenBottom = 512, seenTop = -1;
    for (int y = static_cast<int>(bottom) - margin; y <= static_cast<int>(top) + margin; ++y)
        for (int x = static_cast<int>(left) - margin; x <= static_cast<int>(right) + margin; ++x) {
            const Pixel p = readPixel(x, y);
            if (harness::isGrey(p) && p[0] > 60) {  // lit, not the ambient grey of a dark side
                seenLeft = std::min(seenLeft, x);
                seenRight = std::max(seenRight, x);
                seenBottom = std::min(seenBottom, y);
                seenTop = std::max(seenTop, y);
            }
        }
    // Pixel centres against the projected extent: where it is, within two
    // pixels either way; how big it is, within a pixel and a half (it is
    // about 50 pixels across, so a teapot a tenth larger is 5 more).
    const double slack = 2.0;
    EXPECT_NEAR(seenLeft + 0.5, left, slack);
    EXPECT_NEAR(seenRight + 0.5, right, slack);
    EXPECT_NEAR(seenBottom + 0.5, bottom, slack);
    EXPECT_NEAR(seenTop + 0.5, top, slack);
    const double sizeSlack = 1.5;
    EXPECT_NEAR(seenRight - seenLeft + 1, right - left, sizeSlack) << "width";
    EXPECT_NEAR(seenTop - seenBottom + 1, top - bottom, sizeSlack) << "height";

    // Solid: around the middle of its body every pixel is lit grey, with no
    // table showing through.
    const harness::WindowPoint middle = harness::project(
        {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2}, degrees);
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const Pixel p =
                readPixel(static_cast<int>(middle.x) + dx, static_cast<int>(middle.y) + dy);
            EXPECT_TRUE(harness::isGrey(p) && p[0] > 60)
                << "not solid lit grey at (" << dx << ", " << dy
                << ") from the middle: " << harness::describe(p);
        }
}

// What the end-to-end tests tell from a picture alone (they cannot know
// which frame they see), checked on frames of known angle: the angle, never
// a wrong one (within the few degrees a spot at an edge allows), and the
// shading, never taken for the other look; both told at a good part of the
// turn, so that waiting for them cannot take long.
TEST_F(SceneTest, ThePictureAloneTellsTheAngleAndTheShading)
{
    initRenderState();
    for (const bool flat : {false, true}) {
        glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
        const harness::Shading look = flat ? harness::Shading::flat : harness::Shading::smooth;
        int told = 0, found = 0;
        for (int degrees = 0; degrees < 360; ++degrees) {
            renderFrameAt(degrees);
            const std::vector<std::uint8_t> frame = readFrame();
            const harness::PixelAt at = [&](int x, int y) {
                const size_t i = (static_cast<size_t>(y) * 512 + static_cast<size_t>(x)) * 3;
                return Pixel{frame[i], frame[i + 1], frame[i + 2]};
            };
            const int angle = harness::angleOf(at, 512, 512);
            const int off = ((angle - degrees) % 360 + 540) % 360 - 180;
            EXPECT_TRUE(angle < 0 || std::abs(off) <= 6)
                << degrees << " degrees taken for " << angle << (flat ? ", flat" : ", smooth");
            found += angle >= 0 ? 1 : 0;
            const harness::Shading seen = harness::shadingOf(at, 512, 512);
            EXPECT_TRUE(seen == look || seen == harness::Shading::unknown)
                << degrees << " degrees, " << (flat ? "flat" : "smooth") << " taken for the other";
            told += seen == look ? 1 : 0;
        }
        EXPECT_GE(found, 180) << "the angle found at too few angles";
        EXPECT_GE(told, 45) << (flat ? "flat" : "smooth") << " told at too few angles";
        std::printf("%s: angle found at %d, the look told at %d of 360 angles\n",
                    flat ? "flat" : "smooth", found, told);
    }
}

TEST_F(SceneTest, BackgroundIsTheClearColour)
{
    initRenderState();
    renderFrame();
    for (const auto& corner : {std::array<int, 2>{0, 0}, {511, 0}, {0, 511}, {511, 511}})
        EXPECT_TRUE(pixelIs(harness::clearColour, readPixel(corner[0], corner[1])));
}

// ---------------------------------------------------------------------------
// Render state and lighting

using RenderStateTest = GlWindowTest;

TEST_F(RenderStateTest, StartUpEnablesExactlyWhatTheViewerNeeds)
{
    initRenderState();
    const struct {
        GLenum cap;
        const char* name;
        GLboolean on;
    } caps[] = {
        {GL_LIGHTING, "GL_LIGHTING", GL_TRUE},
        {GL_LIGHT0, "GL_LIGHT0", GL_TRUE},
        {GL_DEPTH_TEST, "GL_DEPTH_TEST", GL_TRUE},
        {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL", GL_TRUE},
        {GL_NORMALIZE, "GL_NORMALIZE", GL_TRUE},
        {GL_LIGHT1, "GL_LIGHT1", GL_FALSE},
        {GL_CULL_FACE, "GL_CULL_FACE", GL_FALSE},
        {GL_RESCALE_NORMAL, "GL_RESCALE_NORMAL", GL_FALSE},
        {GL_BLEND, "GL_BLEND", GL_FALSE},
        {GL_TEXTURE_2D, "GL_TEXTURE_2D", GL_FALSE},
        {GL_FOG, "GL_FOG", GL_FALSE},
    };
    for (const auto& c : caps)
        EXPECT_EQ(glIsEnabled(c.cap), c.on) << c.name;

    // Given while the model-view was the identity: stored in eye coordinates
    // exactly as given, a direction (w = 0).
    GLfloat position[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[1], 1.0f);
    EXPECT_FLOAT_EQ(position[2], 1.0f);
    EXPECT_FLOAT_EQ(position[3], 0.0f);

    GLint face = 0, mode = 0, depthFunc = 0, shadeModel = 0, twoSide = -1;
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &mode);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(face, GL_FRONT_AND_BACK);
    EXPECT_EQ(mode, GL_DIFFUSE);
    EXPECT_EQ(depthFunc, GL_LESS);
    EXPECT_EQ(shadeModel, GL_SMOOTH);
    EXPECT_EQ(twoSide, GL_FALSE);
    EXPECT_EQ(polygonMode[0], GL_FILL);
    EXPECT_EQ(polygonMode[1], GL_FILL);

    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.1f);
    EXPECT_FLOAT_EQ(clear[1], 0.1f);
    EXPECT_FLOAT_EQ(clear[2], 0.2f);
    EXPECT_FLOAT_EQ(clear[3], 0.0f);

    // Colour tracking was switched on while it still tracked ambient and
    // diffuse and the current colour was GL's white: both faces keep a white
    // ambient reflectance from then on.
    for (const GLenum side : {GLenum{GL_FRONT}, GLenum{GL_BACK}}) {
        GLfloat ambient[4] = {};
        glGetMaterialfv(side, GL_AMBIENT, ambient);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(ambient[i], 1.0f) << "ambient reflectance, channel " << i;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

using LitSceneTest = GlWindowTest;

TEST_F(LitSceneTest, NormalsAreRenormalised)
{
    // The program's own normals are all of unit length; a scaled one shows
    // whether GL rescales it before lighting, as the render state asks.
    initRenderState();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 3.0f);
    glColor3f(1.0f, 0.5f, 0.25f);
    glVertex3f(-0.5f, -0.5f, 0.0f);
    glVertex3f(0.5f, -0.5f, 0.0f);
    glVertex3f(0.5f, 0.5f, 0.0f);
    glVertex3f(-0.5f, 0.5f, 0.0f);
    glEnd();
    EXPECT_TRUE(pixelIs(harness::litColour({1.0, 0.5, 0.25}, {0, 0, 1}), readPixel(256, 256)));
}

TEST_F(LitSceneTest, NearerSurfacesHideFartherOnes)
{
    initRenderState();
    renderFrameAt(0);
    // The far left leg's upper end lies behind the table top as the eye sees
    // it; the top is drawn first, so only the depth test keeps it in front.
    const Face& top = harness::top();
    const Face& farLeft = table[1];
    const Vec3 legPoint = harness::pointOn(farLeft, 0.5, 0.9);
    ASSERT_TRUE(harness::hiddenFromEye(legPoint, farLeft, 0)) << "the maths says it is in view";
    const harness::WindowPoint w = harness::project(legPoint, 0);
    EXPECT_TRUE(pixelIs(harness::litColour(top.colour[0], {0, 1, 0}),
                        readPixel(static_cast<int>(w.x), static_cast<int>(w.y))));
    // (The teapot is drawn last and nothing stands in front of it, so it
    // shows with or without the depth test: it cannot show the test works.)
}
