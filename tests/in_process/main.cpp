// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The in-process tests' main: GoogleTest, then the real toolkit on the test
// display, with a window's close leaving the process running.

#include <cstdio>
#include <cstdlib>

#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {

// A key handler that quits by mistake would end this process with status 0
// in the middle of a test, which would read as a pass. Outside death tests,
// leaving during a test is a failure.
void failOnExitDuringTest()
{
    if (::testing::UnitTest::GetInstance()->current_test_info() &&
        GTEST_FLAG_GET(internal_run_death_test).empty()) {
        std::fprintf(stderr, "FAILED: the process was told to exit during a test\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A quit key ends the process; run each death test in a fresh process of
    // its own rather than a fork sharing our X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Listing the tests (as the build does) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    std::atexit(failOnExitDuringTest);
    glutInit(&argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    return RUN_ALL_TESTS();
}
