// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The results as Markdown tables and lines, on standard output.

#include "tables.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace bench {

namespace {

// One line of a table. The member pointer chooses the field of Run, so the same code can format
// rates, times and memory.
struct Row {
    const char* label;
    Figure figure;
    int decimals;
};

}  // namespace

// Both sets of rounds must hold their runs in the order of `programs`, because a column is looked
// up by index. An empty underWindowManager means start-up was not measured under openbox, and its
// row is left out.
void printMainTable(const Options& options, const std::vector<Program>& programs,
                    const Rounds& rounds, const Rounds& underWindowManager)
{
    std::printf(
        "Each run counts %d buffer swaps after %d warm-up swaps; the programs take "
        "turns, one run each per round, for %d round%s after one warm-up round. Each "
        "cell is the median (min–max) over the rounds.\n\n",
        options.frames, options.warmup, options.rounds, options.rounds == 1 ? "" : "s");
    // Two programs named a and b give "| | a | b |" over "|---|---|---|": the first column, for
    // the row labels, has an empty heading.
    std::string header = "|", rule = "|---|";
    for (const Program& p : programs) {
        header += " | " + p.name;
        rule += "---|";
    }
    std::printf("%s |\n%s\n", header.c_str(), rule.c_str());
    const Row rows[] = {{"Frames per second", &Run::fps, 0},
                        {"Start-up to first frame, ms", &Run::startupMs, 1},
                        {"Peak resident memory, MiB", &Run::peakMb, 1}};
    for (const Row& row : rows) {
        std::string line = std::string("| ") + row.label + " |";
        for (size_t p = 0; p < programs.size(); ++p)
            line += " " + show(over(rounds, p, row.figure), row.decimals) + " |";
        std::printf("%s\n", line.c_str());
        // The ratios follow directly under the rates they come from. The first program's own cell
        // stays empty and the loop starts at 1, as its ratio to itself would be 1 throughout. A
        // value above 1 means the first program drew faster.
        if (row.figure == &Run::fps) {
            std::string ratios =
                "| " + programs[0].name + "'s frame rate ÷ this one's, same round | |";
            for (size_t p = 1; p < programs.size(); ++p)
                ratios += " " + show(ratio(rounds, 0, p), 2) + " |";
            std::printf("%s\n", ratios.c_str());
        }
        if (row.figure == &Run::startupMs && !underWindowManager.empty()) {
            std::string wmLine = "| Start-up to first frame under openbox, ms |";
            for (size_t p = 0; p < programs.size(); ++p)
                wmLine += " " + show(over(underWindowManager, p, &Run::startupMs), 1) + " |";
            std::printf("%s\n", wmLine.c_str());
        }
    }
}

// The page's rates come from a file with its own number of rounds, so they are summarised by
// themselves and set beside the viewer's without a round-by-round ratio.
void printPageTable(const Options& options, const Rounds& rounds)
{
    // "seconds S", then a frame rate a line.
    std::ifstream in(options.pageFps);
    std::string word;
    double seconds = 0;
    std::vector<double> page;
    // A file that cannot be opened, a different first word or a missing number all leave `page`
    // empty, and the check below ends the benchmark. Reading stops at the first entry that is not
    // a number.
    if (in >> word >> seconds && word == "seconds")
        for (double fps = 0; in >> fps;)
            page.push_back(fps);
    if (page.empty())
        fail("no frame rates of the page in " + options.pageFps);
    std::printf(
        "\nThe web page in headless Chromium, with software WebGL (SwiftShader), beside the "
        "viewer (from the table above): frames drawn each second, each of %zu round%s over "
        "%g s by the page's clock; median (min–max). The page draws one frame for each the "
        "browser shows, so it turns at the browser's pace.\n\n",
        page.size(), page.size() == 1 ? "" : "s", seconds);
    std::printf("| | plendix | the web page in Chromium |\n|---|---|---|\n");
    std::printf("| Frames per second | %s | %s |\n", show(over(rounds, 0, &Run::fps), 0).c_str(),
                show(summarise(page), 0).c_str());
}

// Needs at least two programs, since the last column divides the first one's rate by the second's.
// The table goes to standard output, and the same medians go to the plot file if one was asked
// for.
void printSweep(const Options& options, const std::vector<Program>& programs,
                const std::vector<Cell>& cells)
{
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
    // Stays null without --plot-data, and the loop then writes the table alone. An existing file
    // is overwritten.
    FILE* plot = nullptr;
    if (!options.plotData.empty() && !(plot = std::fopen(options.plotData.c_str(), "w")))
        fail("cannot write " + options.plotData);
    for (const Cell& cell : cells) {
        std::string row = "| " + std::to_string(cell.size) + " × " + std::to_string(cell.size) +
                          " | " + cell.driver->name + " |";
        for (size_t p = 0; p < programs.size(); ++p) {
            const Summary fps = over(cell.rounds, p, &Run::fps);
            row += " " + show(fps, 0) + " |";
            // The fields are separated by tabs because a name such as "bare loop" contains a
            // space. The third is the window's area in pixels, so a size of 512 is written as
            // 262144.
            if (plot)
                std::fprintf(plot, "%s\t%s\t%d\t%.1f\n", cell.driver->name,
                             programs[p].name.c_str(), cell.size * cell.size, fps.median);
        }
        row += " " + show(ratio(cell.rounds, 0, 1), 2) + " |";
        std::printf("%s\n", row.c_str());
    }
    // Buffered output may reach the disk only on closing, so a full disk can first show up here.
    if (plot && std::fclose(plot) != 0)
        fail("cannot write " + options.plotData);
}

// Needs at least one latency, as summarise has no median for an empty list. Best and worst are the
// ends of the range.
void printKeyLatency(const Options& options, const std::vector<double>& latencies)
{
    const Summary s = summarise(latencies);
    std::printf(
        "\nKey latency, from a `w` press entering the X server to the first frame "
        "swapped after the polygon mode changed, over %d presses: median %.2f ms, "
        "best %.2f ms, worst %.2f ms.\n",
        options.presses, s.median, s.min, s.max);
}

void printProfile(const Options& options, const Profile& plendix, const Profile& bare)
{
    std::printf(
        "\nWhere a frame's instructions go (callgrind, %d frames after 5, "
        "rasteriser in the drawing thread):\n\n",
        options.profile);
    std::printf("| Code | plendix | bare loop |\n|---|---|---|\n");
    // A group is missing from a profile when none of that program's instructions fell into it,
    // which counts as a share of 0. The lookup uses find because operator[] cannot be used on a
    // const map.
    const auto shareOf = [](const Profile& p, const std::string& group) {
        const auto it = p.shares.find(group);
        return it == p.shares.end() ? 0.0 : it->second;
    };
    // The union of both programs' groups, each once and in alphabetical order, so that a group
    // found in only one of them still gets a row.
    std::set<std::string> groups;
    for (const Profile* p : {&plendix, &bare})
        for (const auto& entry : p->shares)
            groups.insert(entry.first);
    for (const std::string& group : groups)
        std::printf("| %s | %.4f %% | %.4f %% |\n", group.c_str(), shareOf(plendix, group),
                    shareOf(bare, group));
    // Three significant digits: 1234567 prints as 1.23e+06.
    std::printf("| instructions per frame | %.3g | %.3g |\n", plendix.perFrame, bare.perFrame);
    std::printf("\nplendix's own functions: %s.\n", plendix.ownFunctions.c_str());
}

// Index 0 must be this build and index 1 the earlier one, as programsToMeasure returns them with
// --against. A ratio above 1 is a gain for the frame rate but a loss for times and memory.
void printComparison(const Options& options, const std::vector<Program>& programs,
                     const Rounds& rounds, const Rounds& underWindowManager)
{
    std::printf(
        "This build against an earlier one: each run counts %d buffer swaps after %d "
        "warm-up swaps, then %d presses of `w` are timed; the two take turns, one run "
        "each per round, for %d round%s after one warm-up round. Each cell is the median "
        "(min–max) over the rounds; the ratio is this build's figure over the earlier "
        "build's in the same round.\n\n",
        options.frames, options.warmup, options.presses, options.rounds,
        options.rounds == 1 ? "" : "s");
    std::printf("| | %s | %s | %s ÷ %s, same round |\n|---|---|---|---|\n",
                programs[0].name.c_str(), programs[1].name.c_str(), programs[0].name.c_str(),
                programs[1].name.c_str());
    // The rounds are a parameter so that the openbox row takes its figures and its ratio from its
    // own runs. Three decimals keep small differences between builds visible: 102 against 100
    // prints as 1.020.
    const auto print = [&](const Rounds& from, const Row& row) {
        std::printf("| %s | %s | %s | %s |\n", row.label,
                    show(over(from, 0, row.figure), row.decimals).c_str(),
                    show(over(from, 1, row.figure), row.decimals).c_str(),
                    show(ratio(from, 0, 1, row.figure), 3).c_str());
    };
    print(rounds, {"Frames per second", &Run::fps, 0});
    print(rounds, {"Start-up to first frame, ms", &Run::startupMs, 1});
    if (!underWindowManager.empty())
        print(underWindowManager,
              {"Start-up to first frame under openbox, ms", &Run::startupMs, 1});
    print(rounds, {"Peak resident memory, MiB", &Run::peakMb, 1});
    // Without presses there is no latency to show: keyMs would keep its initial 0, and the ratio
    // would be 0 divided by 0.
    if (options.presses > 0)
        print(rounds, {"Key latency (median of a run's presses), ms", &Run::keyMs, 2});
}

}  // namespace bench
