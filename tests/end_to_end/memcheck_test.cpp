// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The built viewer under valgrind's memcheck for a short run with keys and
// resizes: no invalid read or write, and no decision taken on uninitialised
// memory. Leaks are not asked about: the GL driver keeps its allocations
// until the process ends, and the viewer allocates nothing of its own.

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "gtest_helpers.h"
#include "keys.h"
#include "looks.h"
#include "picture_reading.h"
#include "scene_model.h"
#include "screenshot.h"
#include "window.h"

namespace {

// Everything runs tens of times slower under memcheck. The whole run has
// this long, however it is spent.
constexpr std::chrono::seconds budget = harness::slowWaitLimit;

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(MemcheckTest, ShortRunWithKeysAndResizesHasNoMemoryErrors)
{
    Display* dpy = harness::display();
    const auto deadline = std::chrono::steady_clock::now() + budget;
    const auto slow = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    // The log in a folder of the test's own, which goes with it.
    const harness::OwnFolder own("memcheck");
    ASSERT_FALSE(own.path.empty()) << "no folder of the test's own could be made";
    const std::string log = own.path + "/memcheck.log";
    const pid_t pid = harness::start(
        {"--tool=memcheck", "--error-exitcode=99", "--leak-check=no", "--num-callers=50",
         std::string("--suppressions=") + PLENDIX_VALGRIND_SUPPRESSIONS, "--log-file=" + log,
         PLENDIX_EXE},
        {}, "valgrind");
    ASSERT_GT(pid, 0) << "could not start valgrind";
    const Window win = harness::waitForWindow(dpy, pid, true, slow());
    ASSERT_NE(win, 0u) << contents(log);

    EXPECT_EQ(harness::checkLooks(
                  dpy, win, [&](unsigned long key) { harness::pressKey(dpy, win, key); }, slow()),
              "");
    for (const auto& size : {std::array<int, 2>{300, 200}, {1, 1}, {700, 400}, {512, 512}}) {
        XResizeWindow(dpy, win, static_cast<unsigned>(size[0]), static_cast<unsigned>(size[1]));
        XSync(dpy, False);
        if (size[0] > 1) {  // a 1 x 1 window has no middle to probe
            ASSERT_TRUE(
                harness::pictureBecomes(dpy, win, harness::showsLitScene(size[0], size[1]), slow()))
                << size[0] << "x" << size[1];
        }
    }

    harness::pressKey(dpy, win, XK_q);
    const int status = harness::waitExit(pid, slow());
    harness::stopUntilWindowGone(pid, harness::display());
    EXPECT_EQ(status, 0) << "99 is memcheck's own status for errors found:\n" << contents(log);
    EXPECT_NE(contents(log).find("ERROR SUMMARY: 0 errors"), std::string::npos) << contents(log);
}
