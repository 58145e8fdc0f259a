// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The viewer's page, as a real browser showed it: what drive_page.py saw,
// in the folder PLENDIX_PAGE_SEEN, judged against the same maths as the
// desktop's pictures (scene_model.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "picture.h"
#include "picture_reading.h"
#include "scene_checks.h"
#include "scene_model.h"

using harness::Picture;
using harness::Pixel;

namespace {

std::string seen(const std::string& name)
{
    const char* folder = std::getenv("PLENDIX_PAGE_SEEN");
    return std::string(folder ? folder : ".") + "/" + name;
}

std::string textOf(const std::string& name)
{
    std::ifstream in(seen(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int> numbersIn(const std::string& name)
{
    std::istringstream in(textOf(name));
    std::vector<int> numbers;
    for (int n = 0; in >> n;)
        numbers.push_back(n);
    return numbers;
}

// A binary PPM (P6, 8 bits), rows from the top. Empty if unreadable.
Picture readPpm(const std::string& path)
{
    Picture p;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> p.width >> p.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        p.width <= 0 || p.height <= 0)
        return {};
    in.get();
    std::vector<unsigned char> bytes(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) *
                                     3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return {};
    for (size_t i = 0; i < bytes.size(); i += 3)
        p.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
    return p;
}

// A look of the page, read at a known angle.
struct Shown {
    Picture picture;
    int degrees = -1;
};

Shown shown(const std::string& look)
{
    Shown s{readPpm(seen(look + ".ppm")), -1};
    const std::vector<int> angle = numbersIn(look + ".angle");
    if (angle.size() == 1)
        s.degrees = angle[0] % 360;
    return s;
}

// The page's teapot against the desktop's, drawn by the viewer's own
// renderer with Mesa at the same angle and in the same look (web_test.sh
// makes them every 30 degrees): each pixel of its body, away from its
// outline, of the desktop's colour there, or between the desktop's
// colours up to two pixels away. Empty if so, else what differs.
std::string teapotAgainstDesktop(const Shown& s, const std::string& look)
{
    char name[32];
    std::snprintf(name, sizeof name, "/turn-%03d.ppm", s.degrees / 30);
    const Picture desktop = readPpm(seen("desktop-" + look + name));
    if (desktop.width != s.picture.width || desktop.height != s.picture.height ||
        s.degrees % 30 != 0)
        return "no desktop frame at " + std::to_string(s.degrees) + " degrees";
    // The body: grey, not the background, with grey all round, in both.
    const auto body = [](const Picture& p, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Pixel c = p.atGl(x + dx, y + dy);
                if (!harness::isGrey(c) || harness::near(c, harness::background))
                    return false;
            }
        return true;
    };
    const harness::WindowPoint middle = harness::project({2.0, 4.0, 2.0}, s.degrees);
    int compared = 0, differing = 0;
    std::string first;
    for (int y = static_cast<int>(middle.y) - 40; y <= static_cast<int>(middle.y) + 40; ++y)
        for (int x = static_cast<int>(middle.x) - 40; x <= static_cast<int>(middle.x) + 40; ++x) {
            if (x < 2 || y < 2 || x >= desktop.width - 2 || y >= desktop.height - 2 ||
                !body(desktop, x, y) || !body(s.picture, x, y))
                continue;
            ++compared;
            // Rasterisers may place an edge between facets, or a steep
            // shade, a pixel or two apart: the page's colour lies within
            // the desktop's up to two pixels around.
            const Pixel page = s.picture.atGl(x, y), there = desktop.atGl(x, y);
            bool matched = true;
            for (size_t c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        low = std::min(low, desktop.atGl(x + dx, y + dy)[c]);
                        high = std::max(high, desktop.atGl(x + dx, y + dy)[c]);
                    }
                matched = matched && page[c] >= low - harness::probeTolerance &&
                          page[c] <= high + harness::probeTolerance;
            }
            if (!matched && differing++ == 0)
                first = " (first at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                        harness::describe(page) + ", the desktop's " + harness::describe(there) +
                        ")";
        }
    if (compared < 500)
        return "only " + std::to_string(compared) + " pixels of the teapot's body to compare";
    if (differing > 0)
        return std::to_string(differing) + " of " + std::to_string(compared) +
               " pixels of the teapot's body differ from the desktop's" + first;
    return "";
}

harness::PixelAt pixelsOf(const Picture& p)
{
    return [&p](int x, int y) {
        if (x < 0 || y < 0 || x >= p.width || y >= p.height)
            return Pixel{-1, -1, -1};
        return p.atGl(x, y);
    };
}

}  // namespace

TEST(PageTest, IsTitledPlendixAndNamesEachKeyUnderTheCanvas)
{
    EXPECT_EQ(textOf("title.txt"), "Plendix\n");
    const std::string keys = textOf("keys.txt");
    for (const char* named :
         {"s smooth or flat shading", "w filled or wireframe", "Esc, Q, q quit"})
        EXPECT_NE(keys.find(named), std::string::npos)
            << "the line names no \"" << named << "\": " << keys;
}

// Frame by frame, as the browser shows them: each has turned the scene by
// exactly one degree more than the one before, so that one frame is drawn
// for each one shown, and only one.
TEST(PageTest, EachFrameShownIsOneDrawnTurningOneDegree)
{
    const std::vector<int> angles = numbersIn("turning.txt");
    ASSERT_EQ(angles.size(), 61u) << "the spin after 61 frames in a row was not seen";
    for (size_t i = 1; i < angles.size(); ++i)
        EXPECT_EQ(angles[i] - angles[i - 1], 1)
            << "frame " << i << " turned from " << angles[i - 1] << " to " << angles[i];
}

// The canvas at a known angle in each look, against the desktop's maths:
// lit and smooth (as the page starts), flat after s, outlines after s and
// w, with keys the viewer does not take (x, S, W) pressed on the way.
TEST(PageTest, ShowsTheLitSceneSmoothFlatAndInOutlinesWhereTheMathsPutsIt)
{
    const struct {
        const char* look;
        harness::Look model, other;
    } looks[] = {{"smooth", {true, false}, {true, true}}, {"flat", {true, true}, {true, false}}};
    for (const auto& l : looks) {
        const Shown s = shown(l.look);
        ASSERT_EQ(s.picture.width, harness::windowSize) << l.look << ": no picture";
        ASSERT_EQ(s.picture.height, harness::windowSize) << l.look;
        ASSERT_GE(s.degrees, 0) << l.look << ": no angle";
        const std::string faults =
            harness::faceProbeFaults(pixelsOf(s.picture), s.degrees, l.model, true);
        EXPECT_TRUE(faults.empty()) << l.look << " at " << s.degrees << " degrees:\n" << faults;
        // An angle where the other look would show the same (every lit leg
        // one colour, as when the light is behind them) tells neither.
        EXPECT_NE(harness::faceProbeFaults(pixelsOf(s.picture), s.degrees, l.other, true), "")
            << l.look << " at " << s.degrees << " degrees: the other look would pass too";
        EXPECT_TRUE(harness::cornersShow(s.picture, harness::background)) << l.look;
        // The teapot, which the page draws from freeglut's arrays: the
        // picture alone tells the angle (its grey body stands where the
        // maths puts it, and nowhere a quarter or half turn would), and
        // around the middle of its body every pixel is lit grey.
        const int told = harness::angleOf(pixelsOf(s.picture), s.picture.width, s.picture.height);
        EXPECT_NE(told, -1) << l.look << ": the picture alone tells no angle";
        EXPECT_LE(std::abs((told - s.degrees + 540) % 360 - 180), 6)
            << l.look << ": the picture tells " << told << " degrees, not " << s.degrees;
        const harness::WindowPoint middle = harness::project({2.0, 4.0, 2.0}, s.degrees);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const Pixel p = s.picture.atGl(static_cast<int>(middle.x) + dx,
                                               static_cast<int>(middle.y) + dy);
                EXPECT_TRUE(harness::isGrey(p) && p[0] > 60)
                    << l.look << ": the teapot is not solid lit grey at (" << dx << ", " << dy
                    << ") from its middle: " << harness::describe(p);
            }
        EXPECT_EQ(teapotAgainstDesktop(s, l.look), "");
    }
    const Shown wire = shown("wireframe");
    ASSERT_EQ(wire.picture.width, harness::windowSize) << "wireframe: no picture";
    ASSERT_GE(wire.degrees, 0) << "wireframe: no angle";
    int probed[std::size(harness::table)] = {};
    const std::string faults =
        harness::wireframeFaults(pixelsOf(wire.picture), wire.degrees, probed);
    EXPECT_TRUE(faults.empty()) << faults;
    for (size_t face = 0; face < std::size(harness::table); ++face)
        EXPECT_GT(probed[face], 0) << "no spot on a diagonal of the " << harness::table[face].name;
}

// q, Q and Escape each stop the page for good: it says so, and draws no
// further frame.
TEST(PageTest, QAndEscapeStopItForGood)
{
    for (const char* key : {"q", "Q", "Escape"}) {
        std::istringstream in(textOf(std::string("quit-") + key + ".txt"));
        std::string state;
        std::vector<int> angles;
        in >> state;
        for (int n = 0; in >> n;)
            angles.push_back(n);
        EXPECT_EQ(state, "stopped") << key;
        ASSERT_EQ(angles.size(), 10u) << key << ": the spin after it was not seen";
        for (const int a : angles)
            EXPECT_EQ(a, angles[0]) << key << ": the page still turns";
    }
}

// Without WebGL the page says so, in words.
TEST(PageTest, WithoutWebGLSaysSoInWords)
{
    const std::string words = textOf("no-webgl.txt");
    EXPECT_NE(words.find("Plendix draws with WebGL, which this browser does not offer"),
              std::string::npos)
        << words;
}
