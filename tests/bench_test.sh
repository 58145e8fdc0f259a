#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks that the benchmark's quick run (bench/run.sh --quick, with a
# window manager) runs and reports every figure; no figure itself is
# checked:
#   bench_test.sh quick SOURCE BUILD     start-up under a window manager,
#                                        the sweep at its smallest and
#                                        largest windows on both drivers,
#                                        down to the program's own
#                                        functions in the profile
#   bench_test.sh against SOURCE BUILD   a comparison with the last
#                                        commit: every figure of both and
#                                        their ratio
# Each builds what it measures in the build folder.
set -euo pipefail
mode=$1 source=$(realpath "$2") build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

figure='[0-9][^|]*\|'
case $mode in
quick)
    # The web page it measures beside the viewer: the zip the test command
    # built, given (bench/CMakeLists.txt); without it the benchmark would
    # build one into the checkout.
    [ -n "${PLENDIX_WEB_ZIP:-}" ] ||
        { echo "FAIL: no web page's zip to measure: configure with -DPLENDIX_WEB_DIR (scripts/web.sh's folder), as the test command does" >&2; exit 1; }
    options=()
    reported="under openbox, ms \| [0-9].*the web page in Chromium \|.*\| Frames per second \| $figure [0-9].*256 × 256 \| llvmpipe \| [0-9].*2048 × 2048 \| llvmpipe \| [0-9].*256 × 256 \| softpipe \| [0-9].*2048 × 2048 \| softpipe \| [0-9].*plendix's own functions: \`[^\`]+\` [0-9.]+ %"
    ;;
against)
    options=(--against HEAD)
    reported="Frames per second \| $figure $figure [0-9].*under openbox, ms \| $figure $figure [0-9].*Peak resident memory, MiB \| $figure $figure [0-9].*Key latency[^|]*\| $figure $figure [0-9]"
    ;;
*) echo "usage: $0 quick|against SOURCE BUILD" >&2; exit 2 ;;
esac

results=$work/results.md
if PLENDIX_BUILD_DIR=$build bash "$source/bench/run.sh" --quick "${options[@]}" --window-manager \
    --out "$results"; then
    LC_ALL=C grep -qzE "$reported" "$results" ||
        fail "bench/run.sh --quick ${options[*]} did not report every figure: $(cat "$results")"
else
    fail "bench/run.sh --quick ${options[*]} failed"
fi
finish "every figure reported"
