// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The size sweep: frame rates by window size, on both of Mesa's software
// drivers. The programs are not changed for it: the swap counter resizes
// each window through X once it has drawn, and counts its frames only at
// the new size. The counted frames shrink with the pixels to fill (and
// four times for softpipe), so that each run takes about as long.
#pragma once

#include <vector>

#include "options.h"
#include "runs.h"

namespace bench {

struct Driver {
    const char* name;
    const char* environment;
    int slower;  // about how many times slower than llvmpipe
};

// One window size on one driver, and its rounds.
struct Cell {
    const Driver* driver;
    int size;
    Rounds rounds;
};

// Every size of `options.sizes` on llvmpipe, then on softpipe.
std::vector<Cell> sweep(const Options& options, const std::vector<Program>& programs);

}  // namespace bench
