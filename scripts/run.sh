#!/usr/bin/env bash
# Builds the viewer (installing what it needs first) and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

ensure_packages "${build_packages[@]}"

cmake -S . -B build -DPLENDIX_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "plendix: no X display can be reached (DISPLAY='${DISPLAY:-}'): run it from a desktop session, or over 'ssh -X', or on a virtual display with 'xvfb-run -a build/plendix'." >&2
    exit 1
fi
exec build/plendix "$@"
