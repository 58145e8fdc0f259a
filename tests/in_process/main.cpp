// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The in-process tests' main: GoogleTest, then the real toolkit on the test
// display, with a window's close leaving the process running; and, where the
// build preloads it, proof that the after-swap guard is at work.

#include <cstdio>
#include <cstdlib>
#include <string>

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

void drawNothing() {}

// Where the build preloads the library that clears the back buffer to
// magenta after every swap (tests/clear_after_swap.c, named in LD_PRELOAD),
// it must be at work: a library that cannot be preloaded is only warned
// of, and every check would then pass reading frames this driver happens
// to keep after a swap. Empty if it is at work (or not asked for), or what
// is wrong.
std::string checkAfterSwapGuard()
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::string(preload).find("clear_after_swap") == std::string::npos)
        return "";
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    const int window = glutCreateWindow("Plendix test: the after-swap guard");
    glutDisplayFunc(drawNothing);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
    GLubyte rgb[3] = {0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glutDestroyWindow(window);
    if (rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255)
        return "";
    return "after a swap the back buffer reads (" + std::to_string(rgb[0]) + ", " +
           std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) +
           "), not the after-swap guard's magenta: the guard is not at work (LD_PRELOAD=" +
           preload + ")";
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
    const std::string guard = checkAfterSwapGuard();
    if (!guard.empty()) {
        std::fprintf(stderr, "FAILED: %s\n", guard.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
