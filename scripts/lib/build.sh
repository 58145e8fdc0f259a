# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# The build folder, built.

# Builds the given targets in the build folder ($PLENDIX_BUILD_DIR, or
# build), which it names in `build`:
#   build_targets ON|OFF TARGET...
# ON: the targets need the tests (and the benchmark) configured. A folder
# not configured yet is configured first, with them or without; one
# configured without them is configured again with them when they are
# needed. (One that has them keeps them: the viewer builds there as well.)
build_targets() {
    local tests=$1 configured
    shift
    build=${PLENDIX_BUILD_DIR:-build}
    configured=$(sed -n 's/^PLENDIX_BUILD_TESTS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
    if [ -z "$configured" ] || { [ "$tests" = ON ] && [ "$configured" != ON ]; }; then
        cmake -S . -B "$build" -DPLENDIX_BUILD_TESTS="$tests" >/dev/null
    fi
    cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}
