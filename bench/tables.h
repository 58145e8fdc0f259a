// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The results as Markdown tables and lines, on standard output.
#pragma once

#include <vector>

#include "options.h"
#include "profile.h"
#include "runs.h"
#include "sweep.h"

namespace bench {

// Frame rate, start-up and memory at the programs' own window size, and
// with the frame rate the viewer's ratio to each other program, taken
// within each round. `underWindowManager`, when not empty, adds a row:
// start-up under openbox.
void printMainTable(const Options& options, const std::vector<Program>& programs,
                    const Rounds& rounds, const Rounds& underWindowManager);

// The web page's frame rate in Chromium (options.pageFps) beside the
// viewer's, from the same rounds as the main table's.
void printPageTable(const Options& options, const Rounds& rounds);

// The sweep's table; and its medians for plotting, if asked for.
void printSweep(const Options& options, const std::vector<Program>& programs,
                const std::vector<Cell>& cells);

void printKeyLatency(const Options& options, const std::vector<double>& latencies);

// The viewer's profile beside the bare loop's.
void printProfile(const Options& options, const Profile& plendix, const Profile& bare);

// This build against an earlier one (--against): each figure of both, and
// this build's over the earlier one's, taken within each round.
void printComparison(const Options& options, const std::vector<Program>& programs,
                     const Rounds& rounds, const Rounds& underWindowManager);

}  // namespace bench
