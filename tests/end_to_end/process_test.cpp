// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The harness's own promise about processes: stopping one program ends what
// that program left in its process group, not what another one that still
// runs left; a program ends with the test process; and what the programs
// write goes to a folder of the test process's own. (What leaves its group
// ends with the test's namespaces: tests/isolate_test.sh.)

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gtest_helpers.h"
#include "process.h"

namespace {

// A process as first seen: its id, and when it started (in clock ticks
// since boot), so that its id given out again is not taken for it.
struct Seen {
    pid_t pid = 0;
    unsigned long long started = 0;
};

// The state letter and the start time from /proc/PID/stat; false if there
// is no such process.
bool statOf(pid_t pid, char& state, unsigned long long& started)
{
    // Read at once: a process that ends while it is read is simply gone.
    char text[1024];
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return false;
    const std::string stat(text, static_cast<size_t>(n));
    // The name, in parentheses, may hold spaces and parentheses itself.
    const auto name = stat.rfind(')');
    if (name == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(name + 1));
    fields >> state;
    // The start time is the 22nd field; the state the 3rd.
    std::string skipped;
    for (int field = 4; field < 22; ++field)
        fields >> skipped;
    return static_cast<bool>(fields >> started);
}

// A process as seen now; if it is gone already, no start time (0) is taken
// for it, which none that has the id later has.
Seen see(pid_t pid)
{
    Seen seen{pid, 0};
    char state = 0;
    if (pid > 1 && !statOf(pid, state, seen.started))
        seen.started = 0;
    return seen;
}

// Whether the process still runs: it is there, the same one, and not a
// zombie (ended, waiting to be reaped).
bool alive(const Seen& p)
{
    char state = 0;
    unsigned long long started = 0;
    return kill(p.pid, 0) == 0 && statOf(p.pid, state, started) && started == p.started &&
           state != 'Z';
}

// Whether the process is gone, reaped: its id is nobody's, or another's.
bool gone(const Seen& p)
{
    char state = 0;
    unsigned long long started = 0;
    return (kill(p.pid, 0) != 0 && errno == ESRCH) || !statOf(p.pid, state, started) ||
           started != p.started;
}

// Ends a process a test found left over, so that it does not outlive the
// test run either.
void endLeftover(const Seen& p)
{
    if (p.pid > 1 && !gone(p))
        kill(p.pid, SIGKILL);
}

// The process id written to `file`, once it is there in full.
pid_t idIn(const std::string& file)
{
    pid_t id = 0;
    harness::waitFor([&] {
        std::ifstream in(file);
        return static_cast<bool>(in >> id);
    });
    std::filesystem::remove(file);
    return id;
}

// Shell code that leaves a child in the shell's process group that runs
// for long, and sets `id` to its process id.
const std::string leaving = "sleep 1000 & id=$!";

// A shell started the harness's way: `leave` starts children; what
// `written` says of them (their ids) goes to the file named, whole; then
// the shell goes on with `then`.
pid_t startLeaving(const std::string& leave, const std::string& written, const std::string& then,
                   const std::string& file)
{
    std::filesystem::remove(file);
    return harness::start(
        {"-c", leave + " && echo " + written + " >\"$0.new\" && mv \"$0.new\" \"$0\" && " + then,
         file},
        {}, "sh");
}

// Stops a program when the test ends, however it ends.
struct StopAtEnd {
    pid_t pid;
    ~StopAtEnd() { harness::stop(pid); }
};

struct LeftCase {
    const char* name;
    bool endsByItself;  // the program ends before the test stops it
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class LeftBehindTest : public ::testing::TestWithParam<LeftCase> {};

}  // namespace

// A program starts a child in its group that would run for a long time and
// writes its process id down; then it runs on, or ends. Once the test has
// ended it the harness's way (stop), the child must be gone too. All the
// while another program runs that has left a child of its own in its
// group: that one must live on until its own program is stopped, and go
// then.
TEST_P(LeftBehindTest, StoppingItEndsWhatItLeftButNotWhatARunningProgramLeft)
{
    const harness::OwnFolder own("left-behind");
    ASSERT_FALSE(own.path.empty()) << "no folder of the test's own could be made";
    const std::string helperFile = own.path + "/helper";
    const pid_t bystander = startLeaving(leaving, "$id", "exec sleep 1000", helperFile);
    const StopAtEnd stopBystander{bystander};
    const Seen helper = see(idIn(helperFile));
    ASSERT_GT(helper.pid, 1) << "the other program left no child: " << harness::outputOf(bystander);
    ASSERT_TRUE(alive(helper)) << "the other program's child " << helper.pid << " ended early";

    const std::string childFile = own.path + "/child";
    const pid_t program = startLeaving(
        leaving, "$id", GetParam().endsByItself ? "exit 0" : "exec sleep 1000", childFile);
    const StopAtEnd stopProgram{program};
    const Seen left = see(idIn(childFile));
    ASSERT_GT(left.pid, 1) << "the program wrote no child: " << harness::outputOf(program);
    if (GetParam().endsByItself) {
        const Seen itself = see(program);
        EXPECT_EQ(harness::waitExit(program), 0) << harness::outputOf(program);
        // Ended, its id is still its own until it is stopped: a test that
        // signals it cannot reach another process.
        EXPECT_FALSE(gone(itself)) << "its id " << program << " was given up before it was stopped";
    } else {
        ASSERT_TRUE(alive(left)) << "its child " << left.pid << " ended early";
    }

    harness::stop(program);

    EXPECT_TRUE(harness::waitFor([&] { return gone(left); }))
        << "its child " << left.pid << " outlived it";
    endLeftover(left);
    EXPECT_TRUE(alive(helper)) << "the child " << helper.pid << " of another program, " << bystander
                               << ", that still runs was ended with it";
    EXPECT_EQ(harness::pollExit(bystander), -1) << "the other program was ended with it";

    harness::stop(bystander);

    EXPECT_TRUE(harness::waitFor([&] { return gone(helper); }))
        << "the child " << helper.pid << " outlived its program " << bystander;
    endLeftover(helper);
}

INSTANTIATE_TEST_SUITE_P(Children, LeftBehindTest,
                         ::testing::Values(LeftCase{"InItsGroupWhileItRuns", false},
                                           LeftCase{"InItsGroupAfterItEnded", true}),
                         harness::NameOf());

namespace {

// The test process of the test below: starts a program that runs on,
// writes it down as first seen, and exits without stopping it.
[[noreturn]] void startAndExit(const std::string& file)
{
    // What is started must not hold GoogleTest's pipe to the test process
    // this one reports to: should it be left running, that one would wait
    // on and on for this one's end.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    const pid_t program = harness::start({"1000"}, {}, "sleep");
    harness::waitFor([&] { return see(program).started != 0; });
    const Seen seen = see(program);
    std::ofstream out(file);
    out << seen.pid << " " << seen.started << "\n";
    out.close();
    std::exit(0);
}

}  // namespace

// A test process that ends without stopping the program it started: the
// program must be gone once the test process has exited. That test process
// is a child of this one, forked (a death test in the "fast" style, so that
// it writes to the file this one names).
TEST(TestProcessExitTest, EndsTheProgramsItStarted)
{
    const harness::OwnFolder own("at-exit");
    ASSERT_FALSE(own.path.empty()) << "no folder of the test's own could be made";
    const std::string file = own.path + "/at-exit";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(startAndExit(file), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);

    std::ifstream in(file);
    Seen seen;
    ASSERT_TRUE(static_cast<bool>(in >> seen.pid >> seen.started))
        << "the test process did not write down what it started";
    EXPECT_NE(seen.started, 0u) << "the program, " << seen.pid << ", was not running";
    EXPECT_TRUE(harness::waitFor([&] { return gone(seen); }))
        << "the program, " << seen.pid << ", outlived the test process";
    endLeftover(seen);
}

namespace {

// A program started the harness's way that writes down which file its
// standard output is, waited for; its id.
pid_t startTellingItsOutput()
{
    const pid_t pid = harness::start({"/proc/self/fd/1"}, {}, "readlink");
    harness::waitExit(pid);
    return pid;
}

// The file that program named; empty if it named none.
std::string toldBy(pid_t pid)
{
    std::string file = harness::outputOf(pid);
    if (file.empty() || file[0] != '/' || file.back() != '\n')
        return "";
    file.pop_back();
    return file;
}

// The test process of the test below, forked from it: starts such a
// program or none, writes down the file it named, and exits.
[[noreturn]] void exitHavingStarted(bool one, const std::string& file)
{
    // As in startAndExit: nothing started holds GoogleTest's pipe.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    std::ofstream out(file);
    if (one) {
        const pid_t pid = startTellingItsOutput();
        out << toldBy(pid) << "\n";
        harness::stop(pid);
    }
    out.close();
    std::exit(0);
}

}  // namespace

// What the programs a test process starts write goes to a folder of its
// own, which only its account can enter. A test process forked from it (a
// death test in the "fast" style) that starts programs makes a folder of
// its own for them; one that starts none leaves the first one's folder
// alone. Either way what the first one's program wrote is still there to
// read. (The folders go with the test's own /tmp.)
TEST(OutputFolderTest, IsTheTestProcesssOwnAndOnlyItsAccountCanEnterIt)
{
    const harness::OwnFolder own("output-folder");
    ASSERT_FALSE(own.path.empty()) << "no folder of the test's own could be made";
    const pid_t mine = startTellingItsOutput();
    const StopAtEnd stopMine{mine};
    const std::string file = toldBy(mine);
    ASSERT_FALSE(file.empty()) << "the program named no file: " << harness::outputOf(mine);
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    using FileStatus = struct stat;  // laid out alike by both clang-formats
    FileStatus info{};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder << " is not a folder";
    EXPECT_EQ(info.st_mode & 07777, 0700u)
        << folder << " is open to other accounts: mode " << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(info.st_uid, geteuid()) << folder << " is another account's";

    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const bool one : {false, true}) {
        SCOPED_TRACE(one ? "forked, it started a program" : "forked, it started none");
        const std::string told = own.path + (one ? "/one" : "/none");
        EXPECT_EXIT(exitHavingStarted(one, told), ::testing::ExitedWithCode(0), "");
        if (one) {
            std::ifstream in(told);
            std::string its;
            std::getline(in, its);
            EXPECT_FALSE(its.empty()) << "its program named no file";
            const std::filesystem::path itsFolder = std::filesystem::path(its).parent_path();
            EXPECT_NE(itsFolder, folder) << "it wrote in the folder of the process it came from";
        }
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder << " went when it exited";
        EXPECT_EQ(toldBy(mine), file) << "what the first program wrote is gone";
    }
    GTEST_FLAG_SET(death_test_style, style);
}
