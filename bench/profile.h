// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Where the instructions go: callgrind over a fixed number of frames, the
// rasteriser in the drawing thread (LP_NUM_THREADS=0) so that all of a
// frame's work is counted, grouped by the object the code lives in.
#pragma once

#include <map>
#include <string>

#include "options.h"

namespace bench {

struct Profile {
    std::map<std::string, double> shares;  // per cent of all, by group of code
    double perFrame = 0;                   // instructions
    std::string ownFunctions;              // the program's costliest, with shares
};

// The program at `path`, `options.profile` frames after 5.
Profile profile(const Options& options, const std::string& path);

}  // namespace bench
