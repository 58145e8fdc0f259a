// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace harness {

namespace {

// With PLENDIX_WAIT_LOG set to a file, every wait appends how long it took,
// in milliseconds, and whether it held: how the limits were sized.
void logWait(std::chrono::steady_clock::duration took, bool held)
{
    static const char* const path = std::getenv("PLENDIX_WAIT_LOG");
    if (!path)
        return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%lld %s\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                     held ? "held" : "ran out");
        std::fclose(log);
    }
}

}  // namespace

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto deadline = start + limit;
    bool held = done();
    while (!held && clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = done();
    }
    logWait(clock::now() - start, held);
    return held;
}

namespace {

// A started program, and the process that keeps it: the keeper is this
// process's child and the program's parent. It ends the program's process
// group when the program ends, and reaps whatever the program leaves behind
// (it is their subreaper), until it is told to end it all (SIGTERM). It
// reports the program's id, then its exit status, through a pipe.
struct Started {
    pid_t pid;           // the program; 0 once its id was given out again
    pid_t keeper;        // 0 once reaped: then it is never signalled again
    int report;          // the pipe's end to read; -1 once closed
    std::string output;  // its standard output and error
    int status;          // its exit status, -1 until known
    pid_t by;            // the process that started it
};
std::vector<Started> started;

// The program with this id, the latest to have it, started by this process
// (not by one it was forked from); null if none.
Started* find(pid_t pid)
{
    if (pid <= 0)
        return nullptr;
    for (auto it = started.rbegin(); it != started.rend(); ++it)
        if (it->pid == pid && it->by == getpid())
            return &*it;
    return nullptr;
}

// Everything the keeper needs, made before it is forked: after fork() a
// process that may have threads can only do what is async-signal-safe (no
// allocation).
struct Launch {
    const char* program;
    char* const* argv;
    char* const* envp;
    const char* output;
    pid_t parent;  // the test process
    int report;    // the pipe's end to write
};

// Set by the keeper's SIGTERM handler: end everything.
volatile sig_atomic_t toldToEnd = 0;
void onEndRequest(int) { toldToEnd = 1; }
// SIGCHLD only has to wake the keeper up.
void onChildEnded(int) {}

// The exit status the tests see: 128 + the signal for a death by signal.
int statusCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void tell(int report, int value)
{
    while (write(report, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// Calls `with` for every child of the keeper, as listed by the kernel: its
// own children, not reaped, so their ids are still theirs. The keeper has
// one thread.
template <typename With>
void forEachChild(With with)
{
    const int list = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (list < 0)
        return;
    char buffer[256];
    pid_t child = 0;
    ssize_t n = 0;
    while ((n = read(list, buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                child = child * 10 + (buffer[i] - '0');
            } else {
                if (child > 0)
                    with(child);
                child = 0;
            }
        }
    if (child > 0)
        with(child);
    close(list);
}

// (An alias: "struct sigaction name {}" reads to clang-format as a
// definition, which its versions lay out differently.)
using SignalAction = struct sigaction;

// The signals as the test process had them, which the keeper changes.
struct Signals {
    sigset_t mask;
    struct sigaction term;
    struct sigaction child;
    struct sigaction pipe;
};

// The program, in the keeper's child: a process group of its own, so that
// the keeper also ends any process it starts in turn (a tracer runs the
// program as its child); ended with the keeper, even when that is killed
// outright; the signals as the test process had them; the output to its
// file, made new (never one already there, nor a link's target).
[[noreturn]] void runProgram(const Launch& l, pid_t keeper, const Signals& was)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != keeper)
        _exit(127);
    sigaction(SIGTERM, &was.term, nullptr);
    sigaction(SIGCHLD, &was.child, nullptr);
    sigaction(SIGPIPE, &was.pipe, nullptr);
    sigprocmask(SIG_SETMASK, &was.mask, nullptr);
    const int fd = open(l.output, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
        _exit(127);
    close(fd);
    execvpe(l.program, l.argv, l.envp);
    _exit(127);
}

// The keeper, in the test process's child. Ends everything of its own, the
// program's group first, when the test process ends, however it ends.
[[noreturn]] void keep(const Launch& l)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != l.parent)
        _exit(127);
    prctl(PR_SET_NAME, "plendix-keeper");
    // Whatever the program leaves, in its group or detached from it,
    // becomes the keeper's child, not the test process's nor init's.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    // SIGTERM and SIGCHLD are taken only while the keeper waits (sigsuspend):
    // none is missed between a look and the wait.
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGCHLD);
    Signals was{};
    sigprocmask(SIG_BLOCK, &watched, &was.mask);
    sigset_t waiting = was.mask;
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGCHLD);
    SignalAction end{};
    end.sa_handler = onEndRequest;
    sigemptyset(&end.sa_mask);
    SignalAction ended{};
    ended.sa_handler = onChildEnded;
    sigemptyset(&ended.sa_mask);
    ended.sa_flags = SA_NOCLDSTOP;
    // A report to a test process that has gone must not end the keeper
    // before it has ended everything.
    SignalAction ignored{};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(SIGTERM, &end, &was.term);
    sigaction(SIGCHLD, &ended, &was.child);
    sigaction(SIGPIPE, &ignored, &was.pipe);

    const pid_t keeper = getpid();
    const pid_t program = fork();
    if (program == 0)
        runProgram(l, keeper, was);
    if (program < 0)
        _exit(127);
    setpgid(program, program);
    // Nothing of the test process's is held here: its X connections, a
    // server's -displayfd pipe, its standard output. Only the report.
    if (l.report > 0)
        close_range(0, static_cast<unsigned int>(l.report) - 1, 0);
    close_range(static_cast<unsigned int>(l.report) + 1, ~0U, 0);
    tell(l.report, program);

    // The program's end is reported as soon as it comes, what is left of
    // its group ended first. The program itself is reaped only when the
    // keeper is told to end: until then its id, and its group's, stay its
    // own, so that a test may signal it for as long as it has not stopped it.
    bool programReported = false;
    const auto lookAtProgram = [&] {
        siginfo_t info{};
        if (programReported ||
            waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != program)
            return;
        kill(-program, SIGKILL);
        tell(l.report, info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status);
        programReported = true;
    };
    while (!toldToEnd) {
        lookAtProgram();
        // Whatever else has ended, adopted or not, is reaped as it ends.
        forEachChild([&](pid_t child) {
            if (child != program)
                waitpid(child, nullptr, WNOHANG);
        });
        if (!toldToEnd)
            sigsuspend(&waiting);
    }

    // Told to end: the program's group (its id still the group's while the
    // program is not reaped), then every child, again and again, as what
    // they leave in turn becomes the keeper's child, until none is left.
    bool programReaped = false;
    for (;;) {
        if (!programReaped)
            kill(-program, SIGKILL);
        forEachChild([](pid_t child) { kill(child, SIGKILL); });
        int status = 0;
        const pid_t gone = waitpid(-1, &status, 0);
        if (gone < 0 && errno == ECHILD)
            _exit(0);
        if (gone == program) {
            if (!programReported)
                tell(l.report, statusCode(status));
            programReported = programReaped = true;
        }
    }
}

// The folder of the output files of the programs this process starts,
// "plendix-output-XXXXXX" in the temporary folder (mkdtemp: only this
// account can enter it), made when it first starts one and removed with
// them at its exit. A process forked from this one makes its own, and
// leaves this one's alone.
struct Outputs {
    std::string path;
    pid_t by = 0;  // the process that made it
};
Outputs outputs;

// This process's output folder, made if it has none yet; empty if it could
// not be made.
const std::string& outputFolder()
{
    if (outputs.by != getpid()) {
        std::string path =
            (std::filesystem::temp_directory_path() / "plendix-output-XXXXXX").string();
        if (!mkdtemp(path.data()))
            path.clear();
        outputs = {path, path.empty() ? 0 : getpid()};
    }
    return outputs.path;
}

void endAll();
void atEnd()
{
    endAll();
    if (outputs.by == getpid()) {
        std::error_code ignored;
        std::filesystem::remove_all(outputs.path, ignored);
    }
}

}  // namespace

pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& program)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& change : environment) {
        const std::string name = change.substr(0, change.find('='));
        for (auto it = env.begin(); it != env.end();)
            it = (it->compare(0, name.size() + 1, name + "=") == 0) ? env.erase(it) : it + 1;
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string& folder = outputFolder();
    if (folder.empty())
        return -1;
    static int serial = 0;
    const std::string output = folder + "/" + std::to_string(serial++);

    static pid_t setUpFor = 0;
    if (setUpFor != getpid()) {
        // Should a keeper be killed outright, what it kept becomes this
        // process's child instead of init's, so that it can be ended and
        // reaped here (sweep). Not inherited by a process forked from this
        // one; the handler at exit is.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (setUpFor == 0)
            std::atexit(atEnd);
        setUpFor = getpid();
    }

    // Not inherited by the program: it is closed when the program is run.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const Launch launch{program.c_str(), argv.data(), envp.data(),
                        output.c_str(),  getpid(),    ends[1]};
    const pid_t keeper = fork();
    if (keeper == 0)
        keep(launch);
    close(ends[1]);
    if (keeper < 0) {
        close(ends[0]);
        return -1;
    }
    // The program's id, once it is forked; none if the keeper could not.
    pid_t pid = -1;
    ssize_t got = 0;
    while ((got = read(ends[0], &pid, sizeof pid)) < 0 && errno == EINTR) {
    }
    if (got != sizeof pid || pid <= 0) {
        close(ends[0]);
        waitpid(keeper, nullptr, 0);
        return -1;
    }
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // An id given out again: what is known of the process that had it
    // before is not this one's. Its keeper is still ended with the rest.
    if (Started* before = find(pid)) {
        std::remove(before->output.c_str());
        before->pid = 0;
    }
    started.push_back({pid, keeper, ends[0], output, -1, getpid()});
    return pid;
}

namespace {

// Reads the program's exit status if its keeper has reported it; on the
// keeper's end without a report (it was killed), the program was killed
// with it.
void readStatus(Started& s)
{
    if (s.status != -1 || s.report < 0)
        return;
    int status = -1;
    const ssize_t got = read(s.report, &status, sizeof status);
    if (got == sizeof status)
        s.status = status;
    else if (got == 0)
        s.status = 128 + SIGKILL;
}

// Reaps the keeper if it has ended (or waits for it to, when `block`).
void reapKeeper(Started& s, bool block)
{
    if (s.keeper <= 0)
        return;
    const pid_t got = waitpid(s.keeper, nullptr, block ? 0 : WNOHANG);
    if (got == s.keeper || (got < 0 && errno == ECHILD)) {
        s.keeper = 0;
        readStatus(s);
        if (s.status == -1)
            s.status = 128 + SIGKILL;
        close(s.report);
        s.report = -1;
    }
}

// Tells these keepers to end everything they keep, waits for them within
// the patience and kills those still there.
void endKeepers(const std::vector<Started*>& keepers)
{
    for (Started* s : keepers)
        if (s->keeper > 0)
            kill(s->keeper, SIGTERM);
    waitFor([&] {
        bool left = false;
        for (Started* s : keepers) {
            reapKeeper(*s, false);
            left = left || s->keeper > 0;
        }
        return !left;
    });
    for (Started* s : keepers)
        if (s->keeper > 0) {
            kill(s->keeper, SIGKILL);
            reapKeeper(*s, true);
        }
}

// Whether `pid` is the keeper of a program started here, not reaped.
bool isKeeper(pid_t pid)
{
    for (const Started& s : started)
        if (s.keeper == pid && s.by == getpid())
            return true;
    return false;
}

// This process's children, from every thread's list.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;)
            found.push_back(child);
    }
    return found;
}

// Ends and reaps every child of this process that is not a keeper, whoever
// started it: what a keeper that was killed outright had comes here, this
// process being a subreaper too. One that outlives SIGKILL past the
// patience is left.
void sweep()
{
    waitFor([] {
        bool left = false;
        for (const pid_t child : children()) {
            if (isKeeper(child))
                continue;
            left = true;
            kill(child, SIGKILL);
            waitpid(child, nullptr, WNOHANG);
        }
        return !left;
    });
}

// Ends everything started here that still runs, and all they left.
void endAll()
{
    std::vector<Started*> keepers;
    for (Started& s : started)
        if (s.keeper > 0 && s.by == getpid())
            keepers.push_back(&s);
    endKeepers(keepers);
    sweep();
}

}  // namespace

bool runCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    return pclose(pipe) == 0;
}

std::string outputOf(pid_t pid)
{
    if (const Started* s = find(pid)) {
        std::ifstream in(s->output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    return "(not started by the harness)";
}

int pollExit(pid_t pid)
{
    Started* s = find(pid);
    if (!s)
        return -1;
    readStatus(*s);
    // The keeper stays while anything the program left runs.
    if (s->status != -1)
        reapKeeper(*s, false);
    return s->status;
}

int waitExit(pid_t pid, std::chrono::milliseconds limit)
{
    int code = -1;
    waitFor([&] { return (code = pollExit(pid)) != -1; }, limit);
    return code;
}

void stop(pid_t pid)
{
    if (Started* s = find(pid))
        endKeepers({s});
    sweep();
}

}  // namespace harness
