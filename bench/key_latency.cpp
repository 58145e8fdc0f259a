// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// Key latency: `w` sent through XTEST, to the first swap after the viewer
// changed its polygon mode.

#include "key_latency.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "keys.h"
#include "records.h"
#include "runs.h"
#include "window.h"

namespace bench {

// Runs one viewer under the swap counter and learns what it did by polling the record file. A
// "first" record shows that it is drawing; after that, each press is timed from just before the
// key is sent to the newest "after-mode" time. Presses go strictly one at a time, each waiting for
// its own record, and any failure ends the benchmark through fail().
std::vector<double> keyLatenciesMs(const Options& options, const std::string& plendix)
{
    Display* dpy = harness::display();
    if (!dpy)
        fail("cannot open the display");
    const std::string out = recordFile("keys");
    const pid_t pid = harness::start({}, swapCounted(options, out, 1, 0), plendix);
    const Window w = harness::waitForWindow(dpy, pid, false);
    if (w == 0 || !harness::waitFor([&] { return records(out).count("first") > 0; }))
        fail("the viewer's window did not appear: " + harness::outputOf(pid));
    // Keyboard focus follows the pointer on a server with no window manager.
    harness::movePointerInto(dpy, w);

    std::vector<double> latencies;
    for (int i = 0; i < options.presses; ++i) {
        // Counted before the key goes out, so that a higher count can only come from a later
        // record.
        const size_t before = records(out).count("after-mode");
        const long long sent = now();
        harness::typeKey(dpy, XK_w);
        Records r;
        if (!harness::waitFor([&] { return (r = records(out)).count("after-mode") > before; }))
            fail("no frame followed a w press");
        long long drawn = 0;
        // The file still holds the records of earlier presses, so the largest time is the newest.
        // A swap 3,500,000 ns after `sent` gives 3.5 ms.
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

}  // namespace bench
