// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The programs measured and their runs: each started with the swap counter
// preloaded, watched to its end, its figures read from the counter's
// records; the programs taking turns, round after round.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "options.h"
#include "records.h"

namespace bench {

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

// What is measured: the viewer first, then the program it is compared with
// first of all, then the rest. With --against: this build of the viewer,
// then the earlier one.
std::vector<Program> programsToMeasure(const Options& options);

// The monotonic clock, in nanoseconds, as the swap counter reads it.
long long now();

// The environment that preloads the swap counter, writing its records to
// `out` after `warmup` swaps and `frames` counted ones.
std::vector<std::string> swapCounted(const Options& options, const std::string& out, int warmup,
                                     int frames);

// Start a swap-counted program through the harness, with these NAME=VALUE
// entries added to its environment, and watch it to its end with status 0,
// its records written to `out`. Each step (its first swap, the end of its
// warm-up, its counted frames) must come within `limit` of the one before:
// a program that stops drawing ends the benchmark, which names it and what
// it waited for, as any other status does.
void run(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
         const std::string& out, std::chrono::milliseconds limit);

struct Run {
    double fps = 0, startupMs = 0, peakMb = 0, keyMs = 0;
};
// One of a run's figures.
using Figure = double Run::*;

// One run of the program, `frames` counted after `warmup`; `extra` entries
// are added to the swap counter's environment.
Run measure(const Options& options, const Program& program, int warmup, int frames,
            const std::vector<std::string>& extra = {});

// The runs of the counted rounds, by round, then program.
using Rounds = std::vector<std::vector<Run>>;

// Every program runs once a round, for one warm-up round and then `rounds`
// counted ones. The programs take turns, so that a busy moment slows them
// alike, and each round starts with the next program, so that none always
// runs first.
Rounds inRounds(const std::vector<Program>& programs, int rounds,
                const std::function<Run(const Program&)>& measureOne, const std::string& what);

// Start-up to the first frame on the screen under a window manager:
// openbox on the current display, ready the harness's way, for the rounds
// of start-ups; ended after them. Without openbox, it says so and ends the
// benchmark.
Rounds startupsUnderWindowManager(const Options& options, const std::vector<Program>& programs);

// One figure of one program over the rounds.
Summary over(const Rounds& rounds, size_t program, Figure figure);

// A figure of one program over another's, round by round.
Summary ratio(const Rounds& rounds, size_t program, size_t other, Figure figure = &Run::fps);

}  // namespace bench
