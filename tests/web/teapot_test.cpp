// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The page's teapot against the desktop's: the arrays the desktop's
// freeglut hands GL, as a tracer recorded them from the running viewer,
// and those the page's build of freeglut's code makes (teapot-dump, run
// by node), value for value, to the bit.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "call_trace.h"
#include "gtest_helpers.h"
#include "process.h"

namespace {

// The teapot as arrays: every float by its bits, so that -0 is not 0.
struct Teapot {
    std::vector<std::uint32_t> vertices, normals;
    std::vector<std::uint16_t> indices;
};

std::uint32_t bitsOf(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

template <typename T>
std::vector<T> blob(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// The number of the first call in `dump` that starts with `name`, or -1.
int firstCall(const std::string& dump, const std::string& name)
{
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.compare(space + 1, name.size(), name) == 0)
            return std::atoi(line.c_str());
    }
    return -1;
}

// The first teapot the viewer drew, from the tracer's record: the arrays
// its draw call read.
Teapot desktopTeapot(const std::string& trace, const std::string& folder, std::string& why)
{
    const std::string dump = harness::dumpWithBlobs(trace, 400, folder);
    const int normals = firstCall(dump, "glNormalPointer(");
    const int vertices = firstCall(dump, "glVertexPointer(");
    const int draw = firstCall(dump, "glDrawElements(mode = GL_TRIANGLES");
    if (normals < 0 || vertices < 0 || draw < 0) {
        why = "no teapot drawn from arrays in the first 400 calls";
        return {};
    }
    const auto file = [&](int call) {
        return folder + "/blob_call" + std::to_string(call) + ".bin";
    };
    Teapot t;
    for (const float f : blob<float>(file(vertices)))
        t.vertices.push_back(bitsOf(f));
    for (const float f : blob<float>(file(normals)))
        t.normals.push_back(bitsOf(f));
    t.indices = blob<std::uint16_t>(file(draw));
    return t;
}

Teapot pageTeapot(std::string& why)
{
    std::string out;
    if (!harness::runCommand("node '" PLENDIX_TEAPOT_DUMP "'", out)) {
        why = "node " PLENDIX_TEAPOT_DUMP " failed: " + out;
        return {};
    }
    Teapot t;
    std::istringstream lines(out);
    for (std::string kind, value; lines >> kind >> value;) {
        if (kind == "index")
            t.indices.push_back(static_cast<std::uint16_t>(std::stoul(value)));
        else
            (kind == "vertex" ? t.vertices : t.normals)
                .push_back(bitsOf(std::strtof(value.c_str(), nullptr)));
    }
    return t;
}

template <typename T>
std::string firstDifference(const char* what, const std::vector<T>& desktop,
                            const std::vector<T>& page)
{
    if (desktop.size() != page.size())
        return std::string(what) + ": the desktop has " + std::to_string(desktop.size()) +
               ", the page " + std::to_string(page.size());
    for (size_t i = 0; i < desktop.size(); ++i)
        if (desktop[i] != page[i])
            return std::string(what) + " " + std::to_string(i) + " differs: the desktop's " +
                   std::to_string(desktop[i]) + ", the page's " + std::to_string(page[i]);
    return "";
}

}  // namespace

TEST(WebTeapotTest, IsTheDesktopToolkitsTeapotValueForValue)
{
    const harness::OwnFolder folder("teapot");
    ASSERT_FALSE(folder.path.empty());
    const std::string trace = folder.path + "/viewer.trace";
    ASSERT_EQ(harness::traceUntilItHasDrawn(trace), "");

    std::string why;
    const Teapot desktop = desktopTeapot(trace, folder.path, why);
    ASSERT_EQ(why, "");
    const Teapot page = pageTeapot(why);
    ASSERT_EQ(why, "");
    // freeglut's solid teapot: 32 patches of 8 x 8 vertices, two triangles
    // to each square between them.
    EXPECT_EQ(desktop.vertices.size(), 32u * 64u * 3u);
    EXPECT_EQ(desktop.indices.size(), 32u * 49u * 2u * 3u);
    EXPECT_EQ(firstDifference("vertex coordinate", desktop.vertices, page.vertices), "");
    EXPECT_EQ(firstDifference("normal coordinate", desktop.normals, page.normals), "");
    EXPECT_EQ(firstDifference("index", desktop.indices, page.indices), "");
}
