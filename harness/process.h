// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Processes: programs started as child processes, watched and stopped; and
// how long the suite waits for anything.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace harness {

// How long a test waits for any one thing to happen before it fails: a
// window to appear, a key to take effect, a look to show, a process to end.
// Measured (PLENDIX_WAIT_LOG) over the whole suite, the slowest build here
// (the sanitizers, softpipe included) needs at most 1.7 s for any of them,
// and a look that shows at one angle in six a full turn at most; this is
// about five times that, so that a broken change fails about as fast as a
// good one passes.
constexpr std::chrono::seconds waitLimit{8};

// The same for a program under valgrind's memcheck or Wine, tens of times
// slower: the whole memcheck run takes about 12 s, and Wine about 3 s to
// show a window.
constexpr std::chrono::seconds slowWaitLimit{60};

// Poll `done` until it holds or `limit` runs out; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = waitLimit);

// Start a program (the viewer, as built, unless told) with these arguments
// (argv[0] is added). `environment` entries of the form NAME=VALUE are
// added to ours; a bare NAME removes it.
// It runs in a process group of its own, is killed when the test process
// ends (its parent-death signal), and its standard output and error both
// go to a file (see outputOf) in a folder of this process's own, made by
// mkdtemp, which only this account can enter. It is reaped only when it is
// stopped: until then its id, and its group's, are its own, ended or not,
// and may be signalled. Whatever leaves its group (a daemon that detaches)
// ends with the test's namespaces (tests/isolate.sh). The id returned is the
// program's own, or -1 if it could not be started.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
            const std::string& program = PLENDIX_EXE);

// Everything a started process has written to standard output and error.
std::string outputOf(pid_t pid);

// Run a shell command to its end: what it wrote to standard output (bytes
// as they come), and whether it ran and exited with status 0.
bool runCommand(const std::string& command, std::string& output);

// The exit status if the process has ended, or -1 if it still runs.
// A death by signal is reported as 128 + the signal number. What is left of
// its process group is ended as soon as it is seen to have ended.
int pollExit(pid_t pid);

// Wait for the process to end; -1 if it has not within the limit.
int waitExit(pid_t pid, std::chrono::milliseconds limit = waitLimit);

// End the process and its process group, if it still runs, and reap it.
// What other programs started, that still run, is left alone.
void stop(pid_t pid);

}  // namespace harness
