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

// A started program: its id, its output file, its exit status once known,
// and the process that started it (a test process forked from this one
// has programs of its own).
struct Started {
    pid_t pid;
    std::string output;  // its standard output and error
    int status;          // its exit status, -1 until known
    bool reaped;         // once reaped its id may be another process's
    pid_t startedBy;
};
std::vector<Started> started;

// The program with this id, the latest to have it, started by this process
// (not by one it was forked from); null if none.
Started* find(pid_t pid)
{
    if (pid <= 0)
        return nullptr;
    for (auto it = started.rbegin(); it != started.rend(); ++it)
        if (it->pid == pid && it->startedBy == getpid())
            return &*it;
    return nullptr;
}

// The exit status the tests see: 128 + the signal for a death by signal.
int statusCode(int code, int status) { return code == CLD_EXITED ? status : 128 + status; }

// The folder of the output files of the programs this process starts,
// "plendix-output-XXXXXX" in the temporary folder (mkdtemp: only this
// account can enter it), made when it first starts one. A process forked
// from this one makes its own. It goes with the test's own temporary
// folder (each test runs in namespaces of its own, with a /tmp of its own).
struct Outputs {
    std::string path;
    pid_t madeBy = 0;
};
Outputs outputs;

// This process's output folder, made if it has none yet; empty if it could
// not be made.
const std::string& outputFolder()
{
    if (outputs.madeBy != getpid()) {
        std::string path =
            (std::filesystem::temp_directory_path() / "plendix-output-XXXXXX").string();
        if (!mkdtemp(path.data()))
            path.clear();
        outputs = {path, path.empty() ? 0 : getpid()};
    }
    return outputs.path;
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

    // Made before the fork: after it, a process that may have threads can
    // only do what is async-signal-safe (no allocation).
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, so that stopping it also ends what it
        // starts in turn (a tracer runs the program as its child); ended
        // with the test process, even when that is killed outright; its
        // output to its file, made new (never one already there, nor a
        // link's target).
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        const int fd =
            open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(127);
        execvpe(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        return -1;
    // Set on both sides, so that it holds before either goes on.
    setpgid(pid, pid);
    // An id given out again: what is known of the process that had it
    // before is not this one's.
    if (Started* before = find(pid)) {
        std::remove(before->output.c_str());
        before->pid = 0;
    }
    started.push_back({pid, output, -1, false, getpid()});
    return pid;
}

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
    if (s->status != -1 || s->reaped)
        return s->status;
    // Looked at, not reaped (WNOWAIT): until it is stopped its id, and so
    // its group's, stay its own, and may be signalled.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid)
        return -1;
    s->status = statusCode(info.si_code, info.si_status);
    // What is left of its group ends with it.
    kill(-pid, SIGKILL);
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
    Started* s = find(pid);
    if (!s || s->reaped)
        return;
    // The group while the program is not reaped, its id still the group's;
    // then the program, reaped.
    kill(-pid, SIGKILL);
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED) != 0 && errno == EINTR) {
    }
    if (s->status == -1 && info.si_pid == pid)
        s->status = statusCode(info.si_code, info.si_status);
    s->reaped = true;
}

}  // namespace harness
