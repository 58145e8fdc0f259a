// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "process.h"

#include <fcntl.h>
#include <signal.h>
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
#include <utility>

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
// Where each started process's standard output and error went; the files
// go when the process that started them ends.
std::vector<std::pair<pid_t, std::string>> outputs;
void endOrphans();
void atEnd()
{
    endOrphans();
    for (const auto& o : outputs)
        std::remove(o.second.c_str());
}

// Exit statuses of children reaped by pollExit, for asking again. A
// process id is free for the system to give out again once its process is
// reaped: it is never signalled after that.
std::vector<std::pair<pid_t, int>> reaped;

// Whether `pid` is in `records`; takes it out when `forget`.
template <typename Records>
bool known(Records& records, pid_t pid, bool forget)
{
    for (auto it = records.begin(); it != records.end(); ++it)
        if (it->first == pid) {
            if (forget)
                records.erase(it);
            return true;
        }
    return false;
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

    static int serial = 0;
    const std::string output =
        (std::filesystem::temp_directory_path() /
         ("plendix-output-" + std::to_string(getpid()) + "-" + std::to_string(serial++)))
            .string();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, so that stop() also ends any process
        // it starts in turn (a tracer runs the program as its child); and
        // ended with the test process, even when that is killed outright.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0)
            _exit(127);
        close(fd);
        execvpe(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (outputs.empty()) {
        // Whatever a started program leaves behind when it ends, a child in
        // its process group or one that detached itself (setsid), becomes
        // this process's child instead of init's, so that it can be ended
        // and reaped here (endOrphans).
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        std::atexit(atEnd);
    }
    if (pid > 0) {
        // An id given out again: what is known of the process that had it
        // before is not this one's.
        known(reaped, pid, true);
        for (const auto& o : outputs)
            if (o.first == pid)
                std::remove(o.second.c_str());
        known(outputs, pid, true);
        outputs.emplace_back(pid, output);
    }
    return pid;
}

namespace {

// Whether `pid` was started here and has not been reaped.
bool running(pid_t pid) { return known(outputs, pid, false) && !known(reaped, pid, false); }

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

// Ends and reaps every child that was not started here: what started
// programs left behind when they ended, adopted by this process. One that
// outlives SIGKILL past the patience is left.
void endOrphans()
{
    waitFor([] {
        bool left = false;
        for (const pid_t child : children()) {
            if (running(child))
                continue;
            left = true;
            kill(child, SIGKILL);
            waitpid(child, nullptr, WNOHANG);
        }
        return !left;
    });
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
    for (const auto& o : outputs)
        if (o.first == pid) {
            std::ifstream in(o.second, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
    return "(not started by the harness)";
}

int pollExit(pid_t pid)
{
    for (const auto& r : reaped)
        if (r.first == pid)
            return r.second;
    // Looked at first and reaped only once the rest of its process group is
    // ended: until the leader is reaped, the group's id is nobody else's.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid)
        return -1;
    kill(-pid, SIGKILL);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    reaped.emplace_back(pid, code);
    return code;
}

int waitExit(pid_t pid, std::chrono::milliseconds limit)
{
    int code = -1;
    waitFor([&] { return (code = pollExit(pid)) != -1; }, limit);
    return code;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    if (!known(reaped, pid, false)) {
        kill(-pid, SIGKILL);
        waitExit(pid);
    }
    endOrphans();
}

}  // namespace harness
