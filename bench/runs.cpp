// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The programs measured and their runs, in rounds.

#include "runs.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "process.h"
#include "test_desktop.h"

namespace bench {

std::vector<Program> programsToMeasure(const Options& options)
{
    // The order is a contract: the tables take index 0 as the numerator of their ratios and index
    // 1 as the first program to compare with.
    if (!options.against.empty())
        return {{"this build", {options.plendix}}, {"earlier build", {options.against}}};
    return {{"plendix", {options.plendix}},
            {"bare loop", {options.bare}},
            {"glxgears", {"glxgears", "-geometry", "512x512", "-swapinterval", "0"}}};
}

long long now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::vector<std::string> swapCounted(const Options& options, const std::string& out, int warmup,
                                     int frames)
{
    return {"LD_PRELOAD=" + options.preload, "SWAPCOUNT_OUT=" + out,
            "SWAPCOUNT_WARMUP=" + std::to_string(warmup),
            "SWAPCOUNT_FRAMES=" + std::to_string(frames), "LIBGL_ALWAYS_SOFTWARE=1"};
}

// Progress is followed through the records file, which is read afresh at every poll. The swap
// counter flushes or closes it after each step, so a step shows up while the program is still
// running.
void run(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
         const std::string& out, std::chrono::milliseconds limit)
{
    const pid_t pid = harness::start({argv.begin() + 1, argv.end()}, extra, argv[0]);
    if (pid <= 0)
        fail("cannot start " + argv[0]);
    // These stand in the order the swap counter writes them, and the limit starts anew for each.
    const struct {
        const char* record;
        const char* waitedFor;
    } steps[] = {{"first", "its first frame"},
                 {"warm", "the end of its warm-up"},
                 {"counted", "the end of its counted frames"}};
    int status = -1;
    for (const auto& step : steps)
        if (!harness::waitFor(
                [&] {
                    // An exit satisfies the wait too, so that a program which dies early goes on
                    // to the status check below.
                    status = harness::pollExit(pid);
                    return status != -1 || records(out).count(step.record) > 0;
                },
                limit)) {
            // fail does not return, so the program has to be stopped first.
            harness::stop(pid);
            fail(argv[0] + ": waited " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                 " s for " + step.waitedFor + " in vain");
        }
    // After its last counted swap the counter ends the process with status 0, so any other status
    // means the run went wrong.
    status = harness::waitExit(pid, limit);
    harness::stop(pid);
    if (status != 0)
        fail(argv[0] + " ended with status " + std::to_string(status) + ": " +
             harness::outputOf(pid));
}

Run measure(const Options& options, const Program& program, int warmup, int frames,
            const std::vector<std::string>& extra)
{
    const std::string out = recordFile("run");
    // Read before the process is started, so the start-up time includes loading the program. The
    // subtraction below works because the swap counter stamps its records from the same clock.
    const long long started = now();
    std::vector<std::string> env = swapCounted(options, out, warmup, frames);
    env.insert(env.end(), extra.begin(), extra.end());
    run(program.argv, env, out, harness::waitLimit);
    const auto r = records(out);
    std::remove(out.c_str());
    // counted: the swap that ended the warm-up, the last counted one, and
    // the swaps between them.
    const std::vector<long long> counted = record(r, "counted", 3, program.name);
    if (counted[1] <= counted[0])
        fail(program.name + ": the counted swaps took no time");
    Run run;
    // 2000 swaps from 1e9 to 3e9 ns took 2 s, which makes 1000 frames per second.
    run.fps =
        static_cast<double>(counted[2]) / (static_cast<double>(counted[1] - counted[0]) / 1e9);
    run.startupMs = static_cast<double>(record(r, "first", 1, program.name)[0] - started) / 1e6;
    // The record is in KB: 51200 becomes 50 MiB. keyMs is not measured here and stays 0.
    run.peakMb = static_cast<double>(record(r, "peak-rss", 1, program.name)[0]) / 1024.0;
    return run;
}

Rounds inRounds(const std::vector<Program>& programs, int rounds,
                const std::function<Run(const Program&)>& measureOne, const std::string& what)
{
    Rounds counted;
    const size_t count = programs.size();
    for (int round = 0; round <= rounds; ++round) {
        std::vector<Run> runs(count);
        for (size_t i = 0; i < count; ++i) {
            // With three programs, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1. Results are
            // stored by program, not by running order, so index p means the same program in every
            // round.
            const size_t p = (static_cast<size_t>(round) + i) % count;
            runs[p] = measureOne(programs[p]);
        }
        std::string rates;
        for (const Run& r : runs)
            rates += (rates.empty() ? "" : " / ") + std::to_string(static_cast<int>(r.fps));
        // Progress goes to standard error, which keeps it out of the tables on standard output.
        std::fprintf(stderr, "%s, round %d%s: %s frames per second\n", what.c_str(), round,
                     round ? "" : " (warm-up, not counted)", rates.c_str());
        if (round > 0)
            counted.push_back(runs);
    }
    return counted;
}

Rounds startupsUnderWindowManager(const Options& options, const std::vector<Program>& programs)
{
    if (!harness::onPath("openbox"))
        fail("--window-manager needs openbox: install the Debian package openbox");
    const char* display = std::getenv("DISPLAY");
    harness::Openbox wm;
    // An empty string means openbox is ready; otherwise it is the reason for the failure.
    const std::string why = harness::startOpenbox(display ? display : "", wm);
    if (!why.empty()) {
        harness::stopOpenbox(wm);
        fail(why);
    }
    // A few frames each: only the first counts here.
    const Rounds rounds = inRounds(
        programs, options.rounds, [&](const Program& p) { return measure(options, p, 1, 5); },
        "start-up under openbox");
    harness::stopOpenbox(wm);
    return rounds;
}

// Needs at least one counted round, since summarise reads both ends of the sorted list.
Summary over(const Rounds& rounds, size_t program, Figure figure)
{
    std::vector<double> v;
    for (const auto& runs : rounds)
        v.push_back(runs[program].*figure);
    return summarise(v);
}

// Dividing within a round, before taking the median, compares runs made close together in time.
// Rates of 100, 90, 80 against 50, 30, 40 give 2, 3, 2 and so a median of 2, where the ratio of
// the medians would be 2.25.
Summary ratio(const Rounds& rounds, size_t program, size_t other, Figure figure)
{
    std::vector<double> v;
    for (const auto& runs : rounds)
        v.push_back(runs[program].*figure / runs[other].*figure);
    return summarise(v);
}

}  // namespace bench
