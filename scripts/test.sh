#!/usr/bin/env bash
# Builds the viewer and its tests, then runs every test on a virtual X display
# of its own (Xvfb) with Mesa's software OpenGL. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

ensure_packages "${build_packages[@]}" "${test_packages[@]}"

cmake --preset default
cmake --build --preset default

# Software rendering everywhere, so pictures compare alike on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
# The one place the virtual display is started; it ends with the run.
# The log names the driver that drew.
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c 'glxinfo -B | grep "OpenGL renderer"; exec ctest --preset default "$@"' ctest "$@"
