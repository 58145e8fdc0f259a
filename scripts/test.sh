#!/usr/bin/env bash
# Builds the viewer and its tests, then runs every test on a virtual X display
# of its own (Xvfb) with Mesa's software OpenGL. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${picture_packages[@]}" \
    "${package_packages[@]}"

# Software rendering everywhere, so pictures compare alike on every machine.
export LIBGL_ALWAYS_SOFTWARE=1

# Builds one preset and runs its whole suite on a virtual display of its own
# (the one place a display is started; it ends with the run). The log names
# the driver that drew.
run_suite() {
    local preset=$1
    shift
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp -noreset" \
        bash -c 'glxinfo -B | grep "OpenGL renderer"; exec ctest "$@"' ctest --preset "$preset" "$@"
}

echo "== normal build"
run_suite default "$@"

# The same suite again with AddressSanitizer and UndefinedBehaviorSanitizer
# built into the viewer and the tests, end-to-end tests included. Every
# report is fatal, and is also written under the build tree: any report file
# fails the run even where a test would not have noticed the process end.
#
# Leak detection is off. The viewer quits with exit() while the GL driver
# still holds its allocations, and the driver (loaded with dlopen) is
# unloaded before the leak check runs, so its stacks end in "<unknown
# module>" and cannot be suppressed by library name. The viewer itself
# allocates nothing; address and undefined-behaviour checking stay fully on.
echo "== sanitizer build"
reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
status=0
run_suite sanitize "$@" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
    echo "Sanitizer reports:" >&2
    cat "$reports"/* >&2
    status=1
fi
exit $status
