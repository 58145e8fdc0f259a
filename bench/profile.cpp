// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Where the instructions go: callgrind over a fixed number of frames, the
// rasteriser in the drawing thread (LP_NUM_THREADS=0) so that all of a
// frame's work is counted, grouped by the object the code lives in.

#include "profile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <utility>
#include <vector>

#include "process.h"
#include "records.h"
#include "runs.h"

namespace bench {

namespace {

// The tests run in order and the first match wins. The exact path is compared before any
// substring, so a program kept in a folder whose name contains, say, libGL still counts as its own
// code. The texts returned become the keys of Profile::shares and the row labels in printProfile.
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
    // Code generated at run time belongs to no file, so it comes with no usable object name.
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

}  // namespace

Profile profile(const Options& options, const std::string& path)
{
    // callgrind names each object by its full path.
    char resolved[PATH_MAX];
    // The resolved path is both the program started and the name groupOf compares with, so a
    // relative path or a symbolic link still matches.
    if (!realpath(path.c_str(), resolved))
        fail("cannot find " + path);
    const std::string program = resolved;
    const std::string out = recordFile("callgrind"), swaps = recordFile("profile");
    std::vector<std::string> env = swapCounted(options, swaps, 5, options.profile);
    env.push_back("LP_NUM_THREADS=0");
    // Instrumentation starts switched off; the preloaded counter turns it on at the end of the
    // warm-up, which keeps start-up out of the counts. options.profile must be above zero, since
    // with 0 counted frames the counter never ends the program.
    run({"valgrind", "-q", "--tool=callgrind", "--instr-atstart=no", "--callgrind-out-file=" + out,
         program},
        env, swaps, harness::slowWaitLimit);
    std::remove(swaps.c_str());

    // A threshold of 100 lists the cheap functions too, so that the groups can add up to the
    // total, and exclusive counts charge an instruction to one function only.
    const std::string command =
        "callgrind_annotate --threshold=100 --inclusive=no --auto=no " + out;
    FILE* annotate = popen(command.c_str(), "r");
    if (!annotate)
        fail("cannot run callgrind_annotate");
    // A line such as "1,234 (12.3%) a.c:draw [/usr/lib/libX11.so.6]" yields the count, "a.c:draw"
    // and the object; headings without a leading number do not match.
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
        // std::stod would stop at the first comma and read 1,234 as 1.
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
        // With no colon, find gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        if (object == program)
            own.emplace_back(count, what.substr(what.find(':') + 1));
    }
    pclose(annotate);
    std::remove(out.c_str());
    // This also guards the divisions by total below.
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

}  // namespace bench
