// SPDX-FileCopyrightText: 2026 The Plendix developers
// SPDX-License-Identifier: MIT
//
// The viewer's GL calls, recorded by a tracer (apitrace): a run started
// under it, and the calls read back from what it recorded.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harness {

// The viewer started under the tracer, recording into the file `trace`,
// with these changes to its environment (as harness::start takes them).
pid_t startTraced(const std::string& trace, const std::vector<std::string>& environment = {});

// The viewer run under the tracer on the test display, recording into
// `trace`, until a second frame is on screen (its picture has changed),
// then quit with q and its exit waited for. What went wrong, or nothing.
std::string traceUntilItHasDrawn(const std::string& trace);

// The calls recorded in `trace` up to call number `last`, in order, without
// their numbers; the tracer's own stand-in calls, which the program never
// made, left out. Empty when nothing could be read.
std::vector<std::string> recordedCalls(const std::string& trace, int last);

// The calls recorded in `trace` up to call number `last`, as the tracer
// prints them, each after its number, with every blob of data they carry
// (a client array, say) written into `folder` as blob_callN.bin, N the
// call's number. Empty when nothing could be read.
std::string dumpWithBlobs(const std::string& trace, int last, const std::string& folder);

}  // namespace harness
