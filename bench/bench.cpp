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
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "x11_app.h"

namespace {

struct Options {
    std::string plendix, bare, preload, plotData;
    int rounds = 5, warmup = 200, frames = 2000, presses = 50, profile = 20, sweepRounds = 3;
    std::vector<int> sizes = {256, 512, 1024, 2048};
};
Options options;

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

// Start a program through the harness, with these NAME=VALUE entries added
// to its environment, and wait for it to end with status 0. A run that does
// not end in time is killed, and the benchmark fails, as it does on any
// other status.
void run(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
         std::chrono::seconds limit)
{
    const pid_t pid = app::start({argv.begin() + 1, argv.end()}, extra, argv[0]);
    if (pid <= 0)
        fail("cannot start " + argv[0]);
    const int status = app::waitExit(pid, limit);
    app::stop(pid, nullptr);
    if (status == -1)
        fail(argv[0] + " did not end in time");
    if (status != 0)
        fail(argv[0] + " ended with status " + std::to_string(status) + ": " + app::outputOf(pid));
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

std::string recordFile(const char* tag)
{
    static int serial = 0;
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir ? dir : "/tmp") + "/plendix-bench-" +
                       std::to_string(getpid()) + "-" + tag + "-" + std::to_string(serial++);
    std::remove(path.c_str());
    return path;
}

std::vector<std::string> swapCounted(const std::string& out, int warmup, int frames)
{
    return {"LD_PRELOAD=" + options.preload, "SWAPCOUNT_OUT=" + out,
            "SWAPCOUNT_WARMUP=" + std::to_string(warmup),
            "SWAPCOUNT_FRAMES=" + std::to_string(frames), "LIBGL_ALWAYS_SOFTWARE=1"};
}

// ---------------------------------------------------------------------------
// Frame rate, start-up and memory.

struct Program {
    const char* name;
    std::vector<std::string> argv;
};

struct Run {
    double fps = 0, startupMs = 0, peakMb = 0;
};

// One run of the program, `frames` counted after `warmup`; `extra` entries
// are added to the swap counter's environment.
Run measure(const Program& program, int warmup, int frames,
            const std::vector<std::string>& extra = {})
{
    const std::string out = recordFile("run");
    const long long started = now();
    std::vector<std::string> env = swapCounted(out, warmup, frames);
    env.insert(env.end(), extra.begin(), extra.end());
    run(program.argv, env, std::chrono::seconds(300));
    const auto r = records(out);
    std::remove(out.c_str());
    if (!r.count("first") || !r.count("counted") || !r.count("peak-rss"))
        fail(std::string(program.name) + ": the swap counter recorded nothing");
    const auto& counted = r.find("counted")->second;
    Run run;
    run.fps =
        static_cast<double>(counted[2]) / (static_cast<double>(counted[1] - counted[0]) / 1e9);
    run.startupMs = static_cast<double>(r.find("first")->second[0] - started) / 1e6;
    run.peakMb = static_cast<double>(r.find("peak-rss")->second[0]) / 1024.0;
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

// ---------------------------------------------------------------------------
// Key latency: w sent through XTEST, to the first swap after the viewer
// changed its polygon mode.

std::vector<double> keyLatenciesMs()
{
    Display* dpy = app::display();
    if (!dpy)
        fail("cannot open the display");
    const std::string out = recordFile("keys");
    const pid_t pid = app::start({}, swapCounted(out, 1, 0), options.plendix);
    const Window w = app::waitForWindow(dpy, pid, false, std::chrono::seconds(30));
    if (w == 0 || !app::waitFor([&] { return records(out).count("first") > 0; }))
        fail("the viewer's window did not appear: " + app::outputOf(pid));
    // Keyboard focus follows the pointer on a server with no window manager.
    app::movePointerInto(dpy, w);

    std::vector<double> latencies;
    for (int i = 0; i < options.presses; ++i) {
        const size_t before = records(out).count("after-mode");
        const long long sent = now();
        app::typeKey(dpy, XK_w);
        std::multimap<std::string, std::vector<long long>> r;
        if (!app::waitFor([&] { return (r = records(out)).count("after-mode") > before; },
                          std::chrono::seconds(10)))
            fail("no frame followed a w press");
        long long drawn = 0;
        for (const auto& [name, values] : r)
            if (name == "after-mode")
                drawn = std::max(drawn, values[0]);
        latencies.push_back(static_cast<double>(drawn - sent) / 1e6);
    }
    app::typeKey(dpy, XK_q);
    const int status = app::waitExit(pid, std::chrono::seconds(30));
    app::stop(pid);
    if (status != 0)
        fail("the viewer did not quit cleanly: " + app::outputOf(pid));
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

Profile profile(const std::string& path)
{
    // callgrind names each object by its full path.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        fail("cannot find " + path);
    const std::string program = resolved;
    const std::string out = recordFile("callgrind");
    std::vector<std::string> env = swapCounted("/dev/null", 5, options.profile);
    env.push_back("LP_NUM_THREADS=0");
    run({"valgrind", "-q", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + out,
         program},
        env, std::chrono::seconds(600));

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

void sweep(const Program* programs, int count)
{
    const int driverCount = sizeof drivers / sizeof drivers[0];
    const size_t cells = static_cast<size_t>(driverCount) * options.sizes.size();
    // By cell (driver, then size), then program; and plendix ÷ bare loop.
    std::vector<std::vector<std::vector<double>>> fps(
        cells, std::vector<std::vector<double>>(static_cast<size_t>(count)));
    std::vector<std::vector<double>> toBare(cells);
    for (int round = 0; round <= options.sweepRounds; ++round) {
        for (int d = 0; d < driverCount; ++d)
            for (size_t s = 0; s < options.sizes.size(); ++s) {
                const int size = options.sizes[s];
                const double scale = 512.0 * 512.0 / (double(size) * size) / drivers[d].slower;
                const int frames =
                    std::clamp(static_cast<int>(options.frames * scale), 5, options.frames);
                const int warmup =
                    std::clamp(static_cast<int>(options.warmup * scale), 5, options.warmup);
                const std::vector<std::string> env = {
                    drivers[d].environment,
                    "SWAPCOUNT_SIZE=" + std::to_string(size) + "x" + std::to_string(size)};
                std::vector<double> got(static_cast<size_t>(count));
                for (int i = 0; i < count; ++i) {
                    const int p = (round + i) % count;
                    got[static_cast<size_t>(p)] = measure(programs[p], warmup, frames, env).fps;
                }
                std::fprintf(stderr, "sweep round %d%s, %s, %d: %.0f / %.0f / %.0f\n", round,
                             round ? "" : " (warm-up)", drivers[d].name, size, got[0], got[1],
                             got[2]);
                if (round == 0)
                    continue;
                const size_t cell = static_cast<size_t>(d) * options.sizes.size() + s;
                for (size_t p = 0; p < got.size(); ++p)
                    fps[cell][p].push_back(got[p]);
                toBare[cell].push_back(got[0] / got[1]);
            }
    }

    std::printf(
        "\nFrames per second by window size, on both of Mesa's software drivers: each "
        "window resized through X once it has drawn, %d round%s after one warm-up round, "
        "the programs taking turns in each; median (min–max).\n\n",
        options.sweepRounds, options.sweepRounds == 1 ? "" : "s");
    std::printf(
        "| Window | Driver | plendix | bare loop | glxgears | plendix ÷ bare loop |\n"
        "|---|---|---|---|---|---|\n");
    FILE* plot = nullptr;
    if (!options.plotData.empty() && !(plot = std::fopen(options.plotData.c_str(), "w")))
        fail("cannot write " + options.plotData);
    for (int d = 0; d < driverCount; ++d)
        for (size_t s = 0; s < options.sizes.size(); ++s) {
            const size_t cell = static_cast<size_t>(d) * options.sizes.size() + s;
            const int size = options.sizes[s];
            std::printf(
                "| %d × %d | %s | %s | %s | %s | %s |\n", size, size, drivers[d].name,
                show(summarise(fps[cell][0]), 0).c_str(), show(summarise(fps[cell][1]), 0).c_str(),
                show(summarise(fps[cell][2]), 0).c_str(), show(summarise(toBare[cell]), 2).c_str());
            if (plot)
                for (int p = 0; p < count; ++p)
                    std::fprintf(plot, "%s\t%s\t%d\t%.1f\n", drivers[d].name, programs[p].name,
                                 size * size, summarise(fps[cell][static_cast<size_t>(p)]).median);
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        fail(
            "usage: plendix-bench PLENDIX BARE_LOOP SWAPCOUNT_LIB [--rounds N] [--warmup N] "
            "[--frames N] [--presses N] [--profile N] [--sizes LIST] [--sweep-rounds N] "
            "[--plot-data FILE]");
    options.plendix = argv[1];
    options.bare = argv[2];
    options.preload = argv[3];
    for (int i = 4; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            fail("option " + flag + " needs a value");
        if (flag == "--plot-data") {
            options.plotData = argv[i + 1];
            continue;
        }
        if (flag == "--sizes") {
            options.sizes.clear();
            std::istringstream list(argv[i + 1]);
            for (std::string size; std::getline(list, size, ',');)
                options.sizes.push_back(number(size.c_str()));
            if (options.sizes.empty() ||
                std::count(options.sizes.begin(), options.sizes.end(), 0) > 0)
                fail(std::string("not a list of sizes: ") + argv[i + 1]);
            continue;
        }
        int* target = flag == "--rounds"         ? &options.rounds
                      : flag == "--sweep-rounds" ? &options.sweepRounds
                      : flag == "--warmup"       ? &options.warmup
                      : flag == "--frames"       ? &options.frames
                      : flag == "--presses"      ? &options.presses
                      : flag == "--profile"      ? &options.profile
                                                 : nullptr;
        if (!target)
            fail("unknown option " + flag);
        *target = number(argv[i + 1]);
    }
    if (options.rounds < 1 || options.frames < 1 || options.warmup < 1 || options.sweepRounds < 1)
        fail("--rounds, --sweep-rounds, --warmup and --frames must be at least 1");

    const Program programs[] = {
        {"plendix", {options.plendix}},
        {"bare loop", {options.bare}},
        {"glxgears", {"glxgears", "-geometry", "512x512", "-swapinterval", "0"}},
    };
    constexpr int count = sizeof programs / sizeof programs[0];
    std::vector<double> fps[count], startup[count], peak[count], toBare, toGears;
    for (int round = 0; round <= options.rounds; ++round) {
        // Each round starts with the next program, so none always runs first.
        Run runs[count];
        for (int i = 0; i < count; ++i) {
            const int p = (round + i) % count;
            runs[p] = measure(programs[p], options.warmup, options.frames);
        }
        std::fprintf(stderr, "round %d%s: %.0f / %.0f / %.0f frames per second\n", round,
                     round ? "" : " (warm-up, not counted)", runs[0].fps, runs[1].fps, runs[2].fps);
        if (round == 0)
            continue;
        for (int p = 0; p < count; ++p) {
            fps[p].push_back(runs[p].fps);
            startup[p].push_back(runs[p].startupMs);
            peak[p].push_back(runs[p].peakMb);
        }
        toBare.push_back(runs[0].fps / runs[1].fps);
        toGears.push_back(runs[0].fps / runs[2].fps);
    }

    std::printf(
        "Each run counts %d buffer swaps after %d warm-up swaps; the programs take "
        "turns, one run each per round, for %d round%s after one warm-up round. Each "
        "cell is the median (min–max) over the rounds.\n\n",
        options.frames, options.warmup, options.rounds, options.rounds == 1 ? "" : "s");
    std::printf("| | plendix | bare loop | glxgears |\n|---|---|---|---|\n");
    std::printf("| Frames per second | %s | %s | %s |\n", show(summarise(fps[0]), 0).c_str(),
                show(summarise(fps[1]), 0).c_str(), show(summarise(fps[2]), 0).c_str());
    std::printf("| plendix's frame rate ÷ this one's, same round | | %s | %s |\n",
                show(summarise(toBare), 2).c_str(), show(summarise(toGears), 2).c_str());
    std::printf("| Start-up to first frame, ms | %s | %s | %s |\n",
                show(summarise(startup[0]), 1).c_str(), show(summarise(startup[1]), 1).c_str(),
                show(summarise(startup[2]), 1).c_str());
    std::printf("| Peak resident memory, MiB | %s | %s | %s |\n",
                show(summarise(peak[0]), 1).c_str(), show(summarise(peak[1]), 1).c_str(),
                show(summarise(peak[2]), 1).c_str());

    sweep(programs, count);

    if (options.presses > 0) {
        const std::vector<double> latencies = keyLatenciesMs();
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
        const Profile a = profile(options.plendix);
        const Profile b = profile(options.bare);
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
