// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Measures the built viewer on the current X display, side by side with a
// bare GLUT loop and glxgears, and prints the results as Markdown tables;
// or, with --against, side by side with an earlier build of itself. The
// command line is in options.h.
//
// Every figure comes from outside the programs: a preloaded library
// (swapcount.c) times their buffer swaps and reads their peak memory. In
// each round the programs run one after the other, so a busy machine slows
// all of them alike, and ratios are taken within a round.

#include "key_latency.h"
#include "options.h"
#include "profile.h"
#include "runs.h"
#include "sweep.h"
#include "tables.h"

int main(int argc, char** argv)
{
    using namespace bench;
    const Options options = parseOptions(argc, argv);
    const std::vector<Program> programs = programsToMeasure(options);

    if (!options.against.empty()) {
        // Both builds, a run and the key presses each, taking turns.
        const Rounds rounds = inRounds(
            programs, options.rounds,
            [&](const Program& p) {
                Run run = measure(options, p, options.warmup, options.frames);
                if (options.presses > 0)
                    run.keyMs = summarise(keyLatenciesMs(options, p.argv[0])).median;
                return run;
            },
            "comparison");
        const Rounds underWindowManager =
            options.windowManager ? startupsUnderWindowManager(options, programs) : Rounds{};
        printComparison(options, programs, rounds, underWindowManager);
        return 0;
    }

    const Rounds rounds = inRounds(
        programs, options.rounds,
        [&](const Program& p) { return measure(options, p, options.warmup, options.frames); },
        "table");
    const Rounds underWindowManager =
        options.windowManager ? startupsUnderWindowManager(options, programs) : Rounds{};
    printMainTable(options, programs, rounds, underWindowManager);
    if (!options.pageFps.empty())
        printPageTable(options, rounds);
    printSweep(options, programs, sweep(options, programs));

    if (options.presses > 0)
        printKeyLatency(options, keyLatenciesMs(options, options.plendix));
    if (options.profile > 0) {
        const Profile plendix = profile(options, options.plendix);
        const Profile bare = profile(options, options.bare);
        printProfile(options, plendix, bare);
    }
    return 0;
}
