// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Key latency: `w` sent through XTEST, to the first swap after the viewer
// changed its polygon mode.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace bench {

// The viewer `plendix` started on the current display, `options.presses`
// presses of w, each timed; then q, which must end it cleanly.
std::vector<double> keyLatenciesMs(const Options& options, const std::string& plendix);

}  // namespace bench
