// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The records the swap counter (swapcount.c) writes for a run, and the
// summaries of figures over rounds: median with the range.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

using Records = std::multimap<std::string, std::vector<long long>>;

// The records a swap-counted run wrote, by name ("first", "counted", ...).
Records records(const std::string& path);

// The values of the first record of this name, which must hold at least
// `count` of them; a missing or short record ends the benchmark, naming it.
const std::vector<long long>& record(const Records& r, const std::string& name, size_t count,
                                     const std::string& whose);

// A fresh file for a run's records, named after `tag`, in a folder of the
// benchmark's own in $TMPDIR or /tmp, which goes when it exits.
std::string recordFile(const char* tag);

struct Summary {
    double median, min, max;
};
Summary summarise(std::vector<double> v);

// "median (min–max)", with so many decimals.
std::string show(const Summary& s, int decimals);

}  // namespace bench
