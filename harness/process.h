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
constexpr std::chrono::seconds patience{8};

// The same for a program under valgrind's memcheck or Wine, tens of times
// slower: the whole memcheck run takes about 12 s, and Wine about 3 s to
// show a window.
constexpr std::chrono::seconds slowPatience{60};

// Poll `done` until it holds or `limit` runs out; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = patience);

// Start a program (the viewer, as built, unless told) with these arguments
// (argv[0] is added). `environment` entries of the form NAME=VALUE are
// added to ours; a bare NAME removes it.
// It runs in a process group of its own, ends when the test process does,
// and its standard output and error both go to a file (see outputOf).
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
            const std::string& program = PLENDIX_EXE);

// Everything a started process has written to standard output and error.
std::string outputOf(pid_t pid);

// Run a shell command to its end: what it wrote to standard output (bytes
// as they come), and whether it ran and exited with status 0.
bool runCommand(const std::string& command, std::string& output);

// The exit status if the process has ended (reaped), or -1 if it still runs.
// A death by signal is reported as 128 + the signal number. What is left of
// its process group is ended before it is reaped.
int pollExit(pid_t pid);

// Wait for the process to end; -1 if it has not within the limit.
int waitExit(pid_t pid, std::chrono::milliseconds limit = patience);

// End the process and its process group, if it still runs, and reap it.
// One already reaped (pollExit, waitExit) is not signalled: its id may be
// another process's by now; its group was ended before it was reaped.
// Then whatever any started program left behind when it ended, in its
// group or detached from it, is ended and reaped too: this process adopts
// them (it is their subreaper). Nothing a test starts outlives it.
void stop(pid_t pid);

}  // namespace harness
