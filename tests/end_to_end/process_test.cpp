// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The harness's own promise about processes: nothing a test starts outlives
// it, whatever the program leaves behind.

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "gtest_helpers.h"
#include "process.h"

namespace {

struct LeftCase {
    const char* name;
    bool detached;      // the child leaves the program's process group (setsid)
    bool endsByItself;  // the program ends before the test stops it
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class LeftBehindTest : public ::testing::TestWithParam<LeftCase> {};

}  // namespace

// A program starts a child that would run for a long time and writes its
// process id down; then it runs on, or ends. Once the test has ended it the
// harness's way (stop), the child must be gone too.
TEST_P(LeftBehindTest, NothingAStartedProgramLeavesOutlivesIt)
{
    const std::string file = (std::filesystem::path(::testing::TempDir()) /
                              ("plendix-child-" + std::to_string(getpid())))
                                 .string();
    std::filesystem::remove(file);
    const std::string child = GetParam().detached ? "setsid sleep 1000" : "sleep 1000";
    const std::string then = GetParam().endsByItself ? "exit 0" : "exec sleep 1000";
    // setsid in a job of a shell that is the group's leader makes a session
    // of its own and runs the program itself: $! is the child's id.
    const pid_t program = harness::start(
        {"-c", child + " & echo $! >\"$0.new\" && mv \"$0.new\" \"$0\" && " + then, file}, {},
        "sh");

    pid_t left = 0;
    ASSERT_TRUE(harness::waitFor([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> left);
    })) << "the program wrote no child: "
        << harness::outputOf(program);
    std::filesystem::remove(file);
    ASSERT_GT(left, 1);
    if (GetParam().endsByItself) {
        EXPECT_EQ(harness::waitExit(program), 0) << harness::outputOf(program);
    }

    harness::stop(program);

    const bool gone = kill(left, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "its child " << left << " outlived it";
    if (!gone)
        kill(left, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Children, LeftBehindTest,
                         ::testing::Values(LeftCase{"InItsGroupWhileItRuns", false, false},
                                           LeftCase{"InItsGroupAfterItEnded", false, true},
                                           LeftCase{"DetachedWhileItRuns", true, false},
                                           LeftCase{"DetachedAfterItEnded", true, true}),
                         harness::NameOf());
