// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT

#include "call_trace.h"

#include <cstdlib>
#include <sstream>

#include <X11/keysym.h>

#include "display.h"
#include "keys.h"
#include "process.h"
#include "screenshot.h"
#include "window.h"

#ifndef APITRACE_EXE
#define APITRACE_EXE "apitrace"
#endif

namespace harness {

// Only this process's own ASAN_OPTIONS is read and extended here; one passed in `environment` is
// not merged with it.
pid_t startTraced(const std::string& trace, const std::vector<std::string>& environment)
{
    // The tracer preloads itself; under AddressSanitizer that puts the
    // sanitizer's runtime second, which it accepts when told to.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> changes = environment;
    // Options already set stay in front and the new one follows a colon: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    changes.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                      ":verify_asan_link_order=0");
    return start({"trace", "--output=" + trace, PLENDIX_EXE}, changes, APITRACE_EXE);
}

std::string traceUntilItHasDrawn(const std::string& trace)
{
    Display* dpy = display();
    if (!dpy)
        return "no X display to test on";
    // The destructor runs on every return below, so a run that fails half way does not leave the
    // traced viewer going.
    struct Viewer {
        Launched launched;
        ~Viewer() { stopUntilWindowGone(launched.pid, display()); }
    } viewer;
    Launched& traced = viewer.launched;
    traced.pid = startTraced(trace);
    if (traced.pid <= 0)
        return "the viewer could not be started under the tracer";
    traced.window = waitForWindow(dpy, traced.pid);
    if (traced.window == 0)
        return "the traced viewer showed no window";
    const Picture first = screenshot(dpy, traced.window);
    // One differing pixel is enough: the picture can change only if something was drawn after the
    // first screenshot.
    if (!pictureBecomes(dpy, traced.window,
                        [&](const Picture& p) { return p.pixels != first.pixels; }))
        return "the traced viewer never drew a second frame";
    // The viewer is left to end by itself, so that its own exit status can be checked.
    pressKey(dpy, traced.window, XK_q);
    const int status = waitExit(traced.pid);
    if (status != 0)
        return "the traced viewer did not end with status 0 after q: " + std::to_string(status);
    return "";
}

std::vector<std::string> recordedCalls(const std::string& trace, int last)
{
    std::string dump;
    if (!runCommand(std::string(APITRACE_EXE) + " dump --color=never --calls=0-" +
                        std::to_string(last) + " " + trace,
                    dump))
        return {};
    // Each call is a line that starts with its number.
    std::vector<std::string> calls;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        // For "12 glFlush()" the space is at 2 and "glFlush()" is kept. Lines that do not start
        // with a digit, such as the rest of an argument printed over several lines, are passed
        // over.
        const size_t space = line.find(' ');
        if (line.empty() || line[0] < '0' || line[0] > '9' || space == std::string::npos)
            continue;
        const std::string call = line.substr(space + 1);
        if (call.find("// fake") == std::string::npos)
            calls.push_back(call);
    }
    return calls;
}

std::string dumpWithBlobs(const std::string& trace, int last, const std::string& folder)
{
    std::string dump;
    // The blobs are written to the current directory, hence the cd. A relative `trace` would
    // therefore be looked up from `folder`, not from the caller's directory.
    if (!runCommand("cd '" + folder + "' && " + APITRACE_EXE +
                        " dump --color=never --blobs --calls=0-" + std::to_string(last) + " '" +
                        trace + "'",
                    dump))
        return "";
    return dump;
}

}  // namespace harness
