#!/usr/bin/env bash
# Builds the viewer (installing what it needs first) and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

ensure_packages "${build_packages[@]}"

cmake -S . -B build -DPLENDIX_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

bash scripts/check-display.sh || exit 1
exec build/plendix "$@"
