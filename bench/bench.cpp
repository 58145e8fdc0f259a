// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Measures the built viewer on the current X display, side by side with a
// bare GLUT loop and glxgears, and prints the results as Markdown tables.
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
//
// The sweep measures the frame rates at each window size on llvmpipe and
// on softpipe. The programs are not changed for it: the swap counter
// resizes each window through X once it has drawn, and counts its frames
// only at the new size. The counted frames shrink with the pixels to fill
// (and four times for softpipe), so that each run takes about as long.
//
// Every figure comes from outside the programs: a preloaded library
// (swapcount.c) times their buffer swaps and reads their peak memory. In
// each round the three programs run one after the other, so a busy machine
// slows all of them alike, and ratios are taken within a round.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "keys.h"
#include "window.h"

namespace {

struct Options {
    std::string plendix, bare, preload, plotData;
    int rounds = 5, warmup = 200, frames = 2000, presses = 50, profile = 20, sweepRounds = 3;
    std::vector<int> sizes = {256, 512, 1024, 2048};
};

long long now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "plendix-bench: %s\n", why.c_str());
    std::exit(1);
}

// The records a swap-counted run wrote, by name ("first", "counted", ...).
std::multimap<std::string, std::vector<long long>> records(const std::string& path)
{
    std::multimap<std::string, std::vector<long long>> result;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::vector<long long> values;
        for (long long v; fields >> v;)
            values.push_back(v);
        result.emplace(name, values);
    }
    return result;
}

// The values of the first record of this name, which must hold at least
// `count` of them; a missing or short record ends the benchmark, naming it.
const std::vector<long long>& record(const std::multimap<std::string, std::vector<long long>>& r,
                                     const std::string& name, size_t count,
                                     const std::string& whose)
{
    const auto found = r.find(name);
    if (found == r.end())
        fail(whose + ": the swap counter wrote no \"" + name + "\" record");
    if (found->second.size() < count)
        fail(whose + ": the swap counter's \"" + name + "\" record holds " +
             std::to_string(found->second.size()) + " values, not " + std::to_string(count));
    return found->second;
}

std::string recordFile(const char* tag)
{
    static int serial = 0;
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/plendix-bench-" +
                       std::to_string(getpid()) + "-" + tag + "-" + std::to_string(serial++);
    std::remove(path.c_str());
    return path;
}

std::vector<std::string> swapCounted(const Options& options, const std::string& out, int warmup,
                                     int frames)
{
    return {"LD_PRELOAD=" + options.preload, "SWAPCOUNT_OUT=" + out,
            "SWAPCOUNT_WARMUP=" + std::to_string(warmup),
            "SWAPCOUNT_FRAMES=" + std::to_string(frames), "LIBGL_ALWAYS_SOFTWARE=1"};
}

// Start a swap-counted program through the harness, with these NAME=VALUE
// entries added to its environment, and watch it to its end with status 0,
// its records written to `out`. Each step (its first swap, the end of its
// warm-up, its counted frames) must come within `limit` of the one before:
// a program that stops drawing ends the benchmark, which names it and what
// it waited for, as any other status does.
void run(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
         const std::string& out, std::chrono::milliseconds limit)
{
    const pid_t pid = harness::start({argv.begin() + 1, argv.end()}, extra, argv[0]);
    if (pid <= 0)
        fail("cannot start " + argv[0]);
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
                    status = harness::pollExit(pid);
                    return status != -1 || records(out).count(step.record) > 0;
                },
                limit)) {
            harness::stop(pid);
            fail(argv[0] + ": waited " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                 " s for " + step.waitedFor + " in vain");
        }
    status = harness::waitExit(pid, limit);
    harness::stop(pid);
    if (status != 0)
        fail(argv[0] + " ended with status " + std::to_string(status) + ": " +
             harness::outputOf(pid));
}

// ---------------------------------------------------------------------------
// Frame rate, start-up and memory.

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

// What is measured: the viewer first, then the program it is compared with
// first of all, then the rest.
std::vector<Program> programsToMeasure(const Options& options)
{
    return {{"plendix", {options.plendix}},
            {"bare loop", {options.bare}},
            {"glxgears", {"glxgears", "-geometry", "512x512", "-swapinterval", "0"}}};
}

struct Run {
    double fps = 0, startupMs = 0, peakMb = 0;
};
// One of a run's figures.
using Figure = double Run::*;

// One run of the program, `frames` counted after `warmup`; `extra` entries
// are added to the swap counter's environment.
Run measure(const Options& options, const Program& program, int warmup, int frames,
            const std::vector<std::string>& extra = {})
{
    const std::string out = recordFile("run");
    const long long started = now();
    std::vector<std::string> env = swapCounted(options, out, warmup, frames);
    env.insert(env.end(), extra.begin(), extra.end());
    run(program.argv, env, out, harness::patience);
    const auto r = records(out);
    std::remove(out.c_str());
    // counted: the swap that ended the warm-up, the last counted one, and
    // the swaps between them.
    const std::vector<long long> counted = record(r, "counted", 3, program.name);
    if (counted[1] <= counted[0])
        fail(program.name + ": the counted swaps took no time");
    Run run;
    run.fps =
        static_cast<double>(counted[2]) / (static_cast<double>(counted[1] - counted[0]) / 1e9);
    run.startupMs = static_cast<double>(record(r, "first", 1, program.name)[0] - started) / 1e6;
    run.peakMb = static_cast<double>(record(r, "peak-rss", 1, program.name)[0]) / 1024.0;
    return run;
}

struct Summary {
    double median, min, max;
};

Summary summarise(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

std::string show(const Summary& s, int decimals)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.*f (%.*f–%.*f)", decimals, s.median, decimals, s.min,
                  decimals, s.max);
    return text;
}

// The runs of the counted rounds, by round, then program.
using Rounds = std::vector<std::vector<Run>>;

// Every program runs once a round, for one warm-up round and then `rounds`
// counted ones. The programs take turns, so that a busy moment slows them
// alike, and each round starts with the next program, so that none always
// runs first.
Rounds inRounds(const std::vector<Program>& programs, int rounds,
                const std::function<Run(const Program&)>& measureOne, const std::string& what)
{
    Rounds counted;
    const size_t count = programs.size();
    for (int round = 0; round <= rounds; ++round) {
        std::vector<Run> runs(count);
        for (size_t i = 0; i < count; ++i) {
            const size_t p = (static_cast<size_t>(round) + i) % count;
            runs[p] = measureOne(programs[p]);
        }
        std::string rates;
        for (const Run& r : runs)
            rates += (rates.empty() ? "" : " / ") + std::to_string(static_cast<int>(r.fps));
        std::fprintf(stderr, "%s, round %d%s: %s frames per second\n", what.c_str(), round,
                     round ? "" : " (warm-up, not counted)", rates.c_str());
        if (round > 0)
            counted.push_back(runs);
    }
    return counted;
}

// One figure of one program over the rounds.
Summary over(const Rounds& rounds, size_t program, Figure figure)
{
    std::vector<double> v;
    for (const auto& runs : rounds)
        v.push_back(runs[program].*figure);
    return summarise(v);
}

// The frame rate of one program over another's, round by round.
Summary ratio(const Rounds& rounds, size_t program, size_t other)
{
    std::vector<double> v;
    for (const auto& runs : rounds)
        v.push_back(runs[program].fps / runs[other].fps);
    return summarise(v);
}

// ---------------------------------------------------------------------------
// Key latency: w sent through XTEST, to the first swap after the viewer
// changed its polygon mode.

std::vector<double> keyLatenciesMs(const Options& options)
{
    Display* dpy = harness::display();
    if (!dpy)
        fail("cannot open the display");
    const std::string out = recordFile("keys");
    const pid_t pid = harness::start({}, swapCounted(options, out, 1, 0), options.plendix);
    const Window w = harness::waitForWindow(dpy, pid, false);
    if (w == 0 || !harness::waitFor([&] { return records(out).count("first") > 0; }))
        fail("the viewer's window did not appear: " + harness::outputOf(pid));
    // Keyboard focus follows the pointer on a server with no window manager.
    harness::movePointerInto(dpy, w);

    std::vector<double> latencies;
    for (int i = 0; i < options.presses; ++i) {
        const size_t before = records(out).count("after-mode");
        const long long sent = now();
        harness::typeKey(dpy, XK_w);
        std::multimap<std::string, std::vector<long long>> r;
        if (!harness::waitFor([&] { return (r = records(out)).count("after-mode") > before; }))
            fail("no frame followed a w press");
        long long drawn = 0;
        for (const auto& [name, values] : r)
            if (name == "after-mode") {
                if (values.empty())
                    fail("the swap counter's \"after-mode\" record holds no time");
                drawn = std::max(drawn, values[0]);
            }
        latencies.push_back(static_cast<double>(drawn - sent) / 1e6);
    }
    harness::typeKey(dpy, XK_q);
    const int status = harness::waitExit(pid);
    harness::stopUntilWindowGone(pid, harness::display());
    if (status != 0)
        fail("the viewer did not quit cleanly: " + harness::outputOf(pid));
    std::remove(out.c_str());
    return latencies;
}

// ---------------------------------------------------------------------------
// Where the instructions go: callgrind over a fixed number of frames, the
// rasteriser in the drawing thread (LP_NUM_THREADS=0) so that all of a
// frame's work is counted, grouped by the object the code lives in.

const char* groupOf(const std::string& object, const std::string& own)
{
    const auto has = [&](const char* s) { return object.find(s) != std::string::npos; };
    if (object == own)
        return "the program's own code";
    if (has("libglut"))
        return "toolkit (freeglut)";
    if (has("libGL") || has("libOpenGL") || has("libgallium") || has("_dri.so") || has("libLLVM") ||
        has("libglapi") || has("libEGL"))
        return "OpenGL: dispatch and Mesa driver";
    if (object == "???" || object.empty())
        return "OpenGL: llvmpipe's generated code";
    if (has("libX") || has("libxcb"))
        return "X client libraries";
    if (has("libc.so") || has("libm.so") || has("ld-linux") || has("libstdc++") || has("libgcc_s"))
        return "C and C++ runtime";
    if (has("libswapcount"))
        return "the benchmark's swap counter";
    return "other";
}

struct Profile {
    std::map<std::string, double> shares;  // per cent of all, by group of code
    double perFrame = 0;                   // instructions
    std::string ownFunctions;              // the program's costliest, with shares
};

Profile profile(const Options& options, const std::string& path)
{
    // callgrind names each object by its full path.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        fail("cannot find " + path);
    const std::string program = resolved;
    const std::string out = recordFile("callgrind"), swaps = recordFile("profile");
    std::vector<std::string> env = swapCounted(options, swaps, 5, options.profile);
    env.push_back("LP_NUM_THREADS=0");
    run({"valgrind", "-q", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + out,
         program},
        env, swaps, harness::slowPatience);
    std::remove(swaps.c_str());

    const std::string command =
        "callgrind_annotate --threshold=100 --inclusive=no --auto=no " + out;
    FILE* annotate = popen(command.c_str(), "r");
    if (!annotate)
        fail("cannot run callgrind_annotate");
    const std::regex line(R"(^\s*([\d,]+)\s+(?:\(\s*[\d.]+%\)\s+)?(.*?)(?:\s+\[(.*)\])?\s*$)");
    std::map<std::string, double> byGroup;
    std::vector<std::pair<double, std::string>> own;
    double total = 0;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, annotate)) {
        std::smatch m;
        const std::string text(buffer);
        if (!std::regex_match(text, m, line))
            continue;
        std::string digits = m[1];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        const double count = std::stod(digits);
        const std::string what = m[2];
        if (what.rfind("PROGRAM TOTALS", 0) == 0) {
            total = count;
            continue;
        }
        const std::string object = m[3];
        const char* group = groupOf(object, program);
        byGroup[group] += count;
        if (object == program)
            own.emplace_back(count, what.substr(what.find(':') + 1));
    }
    pclose(annotate);
    std::remove(out.c_str());
    if (total <= 0)
        fail("callgrind counted nothing");

    Profile result;
    std::sort(own.rbegin(), own.rend());
    for (size_t i = 0; i < own.size() && i < 4; ++i) {
        char text[256];
        std::snprintf(text, sizeof text, "%s`%s` %.4f %%", i ? ", " : "", own[i].second.c_str(),
                      100 * own[i].first / total);
        result.ownFunctions += text;
    }
    for (const auto& [group, count] : byGroup)
        result.shares[group] = 100 * count / total;
    result.perFrame = total / options.profile;
    return result;
}

// ---------------------------------------------------------------------------
// The sweep: frame rates by window size, on both software drivers.

struct Driver {
    const char* name;
    const char* environment;
    int slower;  // about how many times slower than llvmpipe
};
const Driver drivers[] = {{"llvmpipe", "GALLIUM_DRIVER=llvmpipe", 1},
                          {"softpipe", "GALLIUM_DRIVER=softpipe", 4}};

void sweep(const Options& options, const std::vector<Program>& programs)
{
    struct Cell {
        const Driver* driver;
        int size;
        Rounds rounds;
    };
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

    std::printf(
        "\nFrames per second by window size, on both of Mesa's software drivers: each "
        "window resized through X once it has drawn, %d round%s after one warm-up round, "
        "the programs taking turns in each; median (min–max).\n\n",
        options.sweepRounds, options.sweepRounds == 1 ? "" : "s");
    std::string header = "| Window | Driver |", rule = "|---|---|";
    for (const Program& p : programs) {
        header += " " + p.name + " |";
        rule += "---|";
    }
    header += " " + programs[0].name + " ÷ " + programs[1].name + " |";
    rule += "---|";
    std::printf("%s\n%s\n", header.c_str(), rule.c_str());
    FILE* plot = nullptr;
    if (!options.plotData.empty() && !(plot = std::fopen(options.plotData.c_str(), "w")))
        fail("cannot write " + options.plotData);
    for (const Cell& cell : cells) {
        std::string row = "| " + std::to_string(cell.size) + " × " + std::to_string(cell.size) +
                          " | " + cell.driver->name + " |";
        for (size_t p = 0; p < programs.size(); ++p) {
            const Summary fps = over(cell.rounds, p, &Run::fps);
            row += " " + show(fps, 0) + " |";
            if (plot)
                std::fprintf(plot, "%s\t%s\t%d\t%.1f\n", cell.driver->name,
                             programs[p].name.c_str(), cell.size * cell.size, fps.median);
        }
        row += " " + show(ratio(cell.rounds, 0, 1), 2) + " |";
        std::printf("%s\n", row.c_str());
    }
    if (plot && std::fclose(plot) != 0)
        fail("cannot write " + options.plotData);
}

int number(const char* text)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end || v < 0 || v > 1000000)
        fail(std::string("not a count: ") + text);
    return static_cast<int>(v);
}

// The command line, as the usage at the top says.
Options parseOptions(int argc, char** argv)
{
    if (argc < 4)
        fail(
            "usage: plendix-bench PLENDIX BARE_LOOP SWAPCOUNT_LIB [--rounds N] [--warmup N] "
            "[--frames N] [--presses N] [--profile N] [--sizes LIST] [--sweep-rounds N] "
            "[--plot-data FILE]");
    Options o;
    o.plendix = argv[1];
    o.bare = argv[2];
    o.preload = argv[3];
    for (int i = 4; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            fail("option " + flag + " needs a value");
        if (flag == "--plot-data") {
            o.plotData = argv[i + 1];
            continue;
        }
        if (flag == "--sizes") {
            o.sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string size; std::getline(list, size, ',');)
                o.sizes.push_back(number(size.c_str()));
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
    if (o.rounds < 1 || o.frames < 1 || o.warmup < 1 || o.sweepRounds < 1)
        fail("--rounds, --sweep-rounds, --warmup and --frames must be at least 1");
    return o;
}

// The main table: frame rate, start-up and memory at the programs' own
// window size.
void table(const Options& options, const std::vector<Program>& programs)
{
    const Rounds rounds = inRounds(
        programs, options.rounds,
        [&](const Program& p) { return measure(options, p, options.warmup, options.frames); },
        "table");

    std::printf(
        "Each run counts %d buffer swaps after %d warm-up swaps; the programs take "
        "turns, one run each per round, for %d round%s after one warm-up round. Each "
        "cell is the median (min–max) over the rounds.\n\n",
        options.frames, options.warmup, options.rounds, options.rounds == 1 ? "" : "s");
    std::string header = "|", rule = "|---|";
    for (const Program& p : programs) {
        header += " | " + p.name;
        rule += "---|";
    }
    std::printf("%s |\n%s\n", header.c_str(), rule.c_str());
    const struct {
        const char* label;
        Figure figure;
        int decimals;
    } rows[] = {{"Frames per second", &Run::fps, 0},
                {"Start-up to first frame, ms", &Run::startupMs, 1},
                {"Peak resident memory, MiB", &Run::peakMb, 1}};
    for (const auto& row : rows) {
        std::string line = std::string("| ") + row.label + " |";
        for (size_t p = 0; p < programs.size(); ++p)
            line += " " + show(over(rounds, p, row.figure), row.decimals) + " |";
        std::printf("%s\n", line.c_str());
        if (row.figure == &Run::fps) {
            std::string ratios =
                "| " + programs[0].name + "'s frame rate ÷ this one's, same round | |";
            for (size_t p = 1; p < programs.size(); ++p)
                ratios += " " + show(ratio(rounds, 0, p), 2) + " |";
            std::printf("%s\n", ratios.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    const std::vector<Program> programs = programsToMeasure(options);
    table(options, programs);
    sweep(options, programs);

    if (options.presses > 0) {
        const std::vector<double> latencies = keyLatenciesMs(options);
        const Summary s = summarise(latencies);
        std::printf(
            "\nKey latency, from a `w` press entering the X server to the first frame "
            "swapped after the polygon mode changed, over %d presses: median %.2f ms, "
            "best %.2f ms, worst %.2f ms.\n",
            options.presses, s.median, s.min, s.max);
    }
    if (options.profile > 0) {
        std::printf(
            "\nWhere a frame's instructions go (callgrind, %d frames after 5, "
            "rasteriser in the drawing thread):\n\n",
            options.profile);
        std::printf("| Code | plendix | bare loop |\n|---|---|---|\n");
        const Profile a = profile(options, options.plendix);
        const Profile b = profile(options, options.bare);
        const auto shareOf = [](const Profile& p, const std::string& group) {
            const auto it = p.shares.find(group);
            return it == p.shares.end() ? 0.0 : it->second;
        };
        std::set<std::string> groups;
        for (const Profile* p : {&a, &b})
            for (const auto& entry : p->shares)
                groups.insert(entry.first);
        for (const std::string& group : groups)
            std::printf("| %s | %.4f %% | %.4f %% |\n", group.c_str(), shareOf(a, group),
                        shareOf(b, group));
        std::printf("| instructions per frame | %.3g | %.3g |\n", a.perFrame, b.perFrame);
        std::printf("\nplendix's own functions: %s.\n", a.ownFunctions.c_str());
    }
    return 0;
}
