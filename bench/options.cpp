// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The benchmark's command line, read.

#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace bench {

namespace {

// Takes plain decimal text from 0 to 1000000, so the cast to int cannot overflow. Trailing
// characters, as in "20x", stop strtol early and leave *end non-zero. Zero passes, so a caller
// that needs more must check for itself.
int number(const char* text)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end || v < 0 || v > 1000000)
        fail(std::string("not a count: ") + text);
    return static_cast<int>(v);
}

}  // namespace

// Exits the process, so code after a failed check can rely on the check having held.
void fail(const std::string& why)
{
    std::fprintf(stderr, "plendix-bench: %s\n", why.c_str());
    std::exit(1);
}

Options parseOptions(int argc, char** argv)
{
    if (argc < 4)
        fail(
            "usage: plendix-bench PLENDIX BARE_LOOP SWAPCOUNT_LIB [--rounds N] [--warmup N] "
            "[--frames N] [--presses N] [--profile N] [--sizes LIST] [--sweep-rounds N] "
            "[--plot-data FILE] [--page-fps FILE] [--against OLD_PLENDIX] [--window-manager]");
    Options o;
    o.plendix = argv[1];
    o.bare = argv[2];
    o.preload = argv[3];
    for (int i = 4; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--window-manager") {
            o.windowManager = true;
            // This flag takes no value, so half of the loop's step of two is undone: from i = 4, 3
            // + 2 makes 5 the next flag.
            --i;
            continue;
        }
        // Tested after --window-manager, which may rightly stand last.
        if (i + 1 >= argc)
            fail("option " + flag + " needs a value");
        // The conditional yields the chosen string itself, so one assignment serves all three
        // flags.
        if (flag == "--plot-data" || flag == "--against" || flag == "--page-fps") {
            (flag == "--against"    ? o.against
             : flag == "--page-fps" ? o.pageFps
                                    : o.plotData) = argv[i + 1];
            continue;
        }
        if (flag == "--sizes") {
            // A given list replaces the sizes already held; a repeated --sizes starts afresh.
            o.sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string size; std::getline(list, size, ',');)
                o.sizes.push_back(number(size.c_str()));
            // An empty item, as in "256,,512", reads as 0 and is refused here too.
            if (o.sizes.empty() || std::count(o.sizes.begin(), o.sizes.end(), 0) > 0)
                fail(std::string("not a list of sizes: ") + argv[i + 1]);
            continue;
        }
        int* target = flag == "--rounds"         ? &o.rounds
                      : flag == "--sweep-rounds" ? &o.sweepRounds
                      : flag == "--warmup"       ? &o.warmup
                      : flag == "--frames"       ? &o.frames
                      : flag == "--presses"      ? &o.presses
                      : flag == "--profile"      ? &o.profile
                                                 : nullptr;
        if (!target)
            fail("unknown option " + flag);
        *target = number(argv[i + 1]);
    }
    // Checked once the loop is over, on the final values. Presses and profile may be 0, which
    // makes main skip those parts.
    if (o.rounds < 1 || o.frames < 1 || o.warmup < 1 || o.sweepRounds < 1)
        fail("--rounds, --sweep-rounds, --warmup and --frames must be at least 1");
    return o;
}

}  // namespace bench
