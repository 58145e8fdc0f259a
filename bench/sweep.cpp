// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The size sweep: frame rates by window size, on both software drivers.

#include "sweep.h"

#include <algorithm>
#include <string>

namespace bench {

namespace {

const Driver drivers[] = {{"llvmpipe", "GALLIUM_DRIVER=llvmpipe", 1},
                          {"softpipe", "GALLIUM_DRIVER=softpipe", 4}};

}  // namespace

std::vector<Cell> sweep(const Options& options, const std::vector<Program>& programs)
{
    std::vector<Cell> cells;
    for (const Driver& driver : drivers)
        for (const int size : options.sizes)
            cells.push_back({&driver, size, {}});
    // The counted frames shrink with the pixels to fill, and for the slower
    // driver, so that each run takes about as long; never below 5, or the
    // count asked for where that is less.
    const auto scaled = [](int count, double scale) {
        return std::clamp(static_cast<int>(count * scale), std::min(5, count), count);
    };
    for (Cell& cell : cells) {
        const double scale = 512.0 * 512.0 / (double(cell.size) * cell.size) / cell.driver->slower;
        const int frames = scaled(options.frames, scale);
        const int warmup = scaled(options.warmup, scale);
        const std::string size = std::to_string(cell.size);
        const std::vector<std::string> env = {cell.driver->environment,
                                              "SWAPCOUNT_SIZE=" + size + "x" + size};
        cell.rounds = inRounds(
            programs, options.sweepRounds,
            [&](const Program& p) { return measure(options, p, warmup, frames, env); },
            std::string("sweep, ") + cell.driver->name + ", " + size);
    }
    return cells;
}

}  // namespace bench
