// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// A test process for tests/outputs_test.sh: starts a program the harness's
// way that names the file its standard output is (readlink), prints its own
// process id and that file, then waits until the file END exists before it
// exits.
//   tell-output END

#include <unistd.h>

#include <cstdio>
#include <string>

#include "process.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tell-output END\n");
        return 2;
    }
    const std::string end = argv[1];
    const pid_t pid = harness::start({"/proc/self/fd/1"}, {}, "readlink");
    const int status = harness::waitExit(pid);
    if (status != 0) {
        std::fprintf(stderr, "tell-output: readlink ended with status %d: %s\n", status,
                     harness::outputOf(pid).c_str());
        return 1;
    }
    const std::string file = harness::outputOf(pid);
    harness::stop(pid);
    std::printf("%d %s", static_cast<int>(getpid()), file.c_str());
    std::fflush(stdout);
    if (!harness::waitFor([&] { return access(end.c_str(), F_OK) == 0; }, harness::slowWaitLimit)) {
        std::fprintf(stderr, "tell-output: %s never came\n", end.c_str());
        return 1;
    }
    return 0;
}
