#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Builds the viewer (installing what it needs first) and opens it, with the
# given arguments:
#   scripts/run.sh [ARGUMENTS...]
#
# With no X display to show it on (and none named with -display), it says
# so in one line, then shows the viewer on a virtual display of its own
# instead and saves a screenshot of it (build/plendix-screenshot.png, or
# $PLENDIX_SCREENSHOT), printing where. --help and --version need no display.
# Build folder: build, or $PLENDIX_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

ensure_packages build
build_targets OFF plendix

# A display named on the command line is the viewer's to open, or to
# refuse in the toolkit's own words.
for arg in "$@"; do
    case $arg in
    --help | --version | -display) exec "$build/plendix" "$@" ;;
    esac
done
if bash scripts/check-display.sh; then
    exec "$build/plendix" "$@"
fi

shot=$(realpath -m "${PLENDIX_SCREENSHOT:-$build/plendix-screenshot.png}")
echo "plendix: showing it on a virtual display instead, for a screenshot..." >&2
ensure_packages picture
on_virtual_display bash scripts/snapshot.sh "$build/plendix" "$shot" "$@"
echo "plendix: screenshot saved to $shot"
