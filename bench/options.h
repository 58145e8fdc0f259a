// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The benchmark's command line:
//
//   plendix-bench PLENDIX BARE_LOOP SWAPCOUNT_LIB [options]
//     --rounds N      counted rounds (default 5), after one warm-up round
//     --warmup N      swaps before the counted ones in each run (default 200)
//     --frames N      counted swaps in each run (default 2000)
//     --presses N     w presses for the key latency (default 50)
//     --profile N     frames under callgrind (default 20; 0 skips it)
//     --sizes LIST    square window sizes for the sweep, comma-separated
//                     (default 256,512,1024,2048; the X screen must hold them)
//     --sweep-rounds N  counted rounds of the sweep (default 3)
//     --plot-data F   write the sweep's medians to F, for plotting
//     --against OLD   compare PLENDIX with OLD, an earlier build of the
//                     viewer, and nothing else (see compare in tables.h)
//     --window-manager  measure start-up under openbox as well
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Options {
    std::string plendix, bare, preload, plotData, against;
    // The web page's frame rates in Chromium, a round a line
    // (bench/page_fps.sh), to show beside the viewer's.
    std::string pageFps;
    int rounds = 5, warmup = 200, frames = 2000, presses = 50, profile = 20, sweepRounds = 3;
    std::vector<int> sizes = {256, 512, 1024, 2048};
    bool windowManager = false;
};

// The command line, as above; a wrong one ends the benchmark, saying why.
Options parseOptions(int argc, char** argv);

// End the benchmark, saying why.
[[noreturn]] void fail(const std::string& why);

}  // namespace bench
