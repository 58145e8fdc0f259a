// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The swap counter's records, read; and figures summed up over rounds.

#include "records.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "options.h"

namespace bench {

// A file that does not exist yet gives an empty result, not an error; run() relies on this while
// it polls for a program's first record.
Records records(const std::string& path)
{
    Records result;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::vector<long long> values;
        for (long long v; fields >> v;)
            values.push_back(v);
        // A multimap, because a name such as "after-mode" can be written many times in one run.
        result.emplace(name, values);
    }
    return result;
}

// The reference points into r, so r must outlive it.
const std::vector<long long>& record(const Records& r, const std::string& name, size_t count,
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

namespace {

// The folder of the records, "plendix-bench-XXXXXX" in $TMPDIR or /tmp
// (mkdtemp: only this account can enter it), made for the first of them
// and removed with everything in it when the benchmark exits.
std::string recordFolder;

void removeRecordFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(recordFolder, ignored);
}

}  // namespace

std::string recordFile(const char* tag)
{
    static int serial = 0;
    if (recordFolder.empty()) {
        const char* dir = std::getenv("TMPDIR");
        std::string path = std::string(dir && *dir ? dir : "/tmp") + "/plendix-bench-XXXXXX";
        if (!mkdtemp(path.data()))
            fail("cannot make a folder for the records: " + path + ": " + std::strerror(errno));
        recordFolder = path;
        std::atexit(removeRecordFolder);
    }
    return recordFolder + "/" + tag + "-" + std::to_string(serial++);
}

// v must not be empty. An even count averages the middle two: {3, 1, 10, 2} gives median 2.5, min
// 1, max 10.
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

}  // namespace bench
