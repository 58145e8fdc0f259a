#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks the pictures newcomers see:
#   pictures_test.sh readme   SOURCE BUILD   the README's pictures, the menu
#                                            icons and the window's icon match
#                                            what scripts/pictures.sh makes
#                                            from the current code (they are
#                                            not stale)
#   pictures_test.sh headless SOURCE BUILD   with no display, the run command
#                                            says so, then saves a screenshot
#                                            and prints where; it hands its
#                                            arguments to the viewer
set -euo pipefail
mode=$1 source=$(realpath "$2") build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

# The number of pixels of two pictures that differ by more than the last
# bit or so a different processor may round differently.
differing() { compare -metric AE -fuzz 1% "$1" "$2" null: 2>&1 || true; }

case $mode in
readme)
    PLENDIX_BUILD_DIR=$build bash "$source/scripts/pictures.sh" "$work" "$work/icons" \
        "$work/window_icon.h" >/dev/null
    check_screenshot "$source/docs/plendix.png"
    stale="is stale: run scripts/pictures.sh and commit docs/"
    for look in smooth flat wireframe; do
        [ "$(differing "$source/docs/look-$look.png" "$work/look-$look.png")" = 0 ] ||
            fail "docs/look-$look.png $stale"
    done
    for size in "${icon_sizes[@]}"; do
        [ "$(differing "$source/data/icons/$size.png" "$work/icons/$size.png")" = 0 ] ||
            fail "data/icons/$size.png is stale: run scripts/pictures.sh and commit data/icons/"
    done
    # The window's icon is the committed menu icons' pixels.
    bash "$source/scripts/window-icon.sh" "$source/data/icons" "$work/committed_icon.h"
    cmp -s "$work/committed_icon.h" "$source/data/icons/window_icon.h" ||
        fail "data/icons/window_icon.h is not the menu icons' pixels: run scripts/pictures.sh and commit data/icons/"
    frames=$(identify "$work/turn.gif" | wc -l)
    [ "$frames" = 72 ] || fail "turn.gif has $frames frames, not one every 5 degrees"
    [ "$(identify "$source/docs/turn.gif" | wc -l)" = "$frames" ] || fail "docs/turn.gif $stale"
    $convert "$source/docs/turn.gif" -coalesce "$work/committed-%02d.png"
    $convert "$work/turn.gif" -coalesce "$work/fresh-%02d.png"
    for ((i = 0; i < frames; i++)); do
        n=$(printf %02d $i)
        [ "$(differing "$work/committed-$n.png" "$work/fresh-$n.png")" = 0 ] ||
            { fail "docs/turn.gif frame $i $stale"; break; }
    done
    ;;
headless)
    out=$(env -u DISPLAY PLENDIX_BUILD_DIR="$build" PLENDIX_SCREENSHOT="$work/shot.png" \
        bash "$source/scripts/run.sh" 2>&1)
    echo "$out"
    grep -q '^plendix: no X display can be reached' <<<"$out" || fail "no line saying so"
    grep -qx "plendix: screenshot saved to $work/shot.png" <<<"$out" || fail "no line saying where"
    check_screenshot "$work/shot.png"
    # Its arguments reach the viewer: one the toolkit refuses ends it.
    if env -u DISPLAY PLENDIX_BUILD_DIR="$build" PLENDIX_SCREENSHOT="$work/refused.png" \
        bash "$source/scripts/run.sh" -geometry >"$work/refused.log" 2>&1; then
        fail "run.sh -geometry (no value) saved a screenshot: the argument did not reach the viewer"
    fi
    grep -q 'geometry parameter must be followed' "$work/refused.log" ||
        fail "run.sh -geometry: the toolkit's refusal is not shown: $(cat "$work/refused.log")"
    # --help and --version need no display; -display names one of its own.
    [ "$(env -u DISPLAY PLENDIX_BUILD_DIR="$build" bash "$source/scripts/run.sh" --version)" = \
        "plendix $(project_version "$source")" ] || fail "run.sh --version does not answer"
    out=$(env -u DISPLAY PLENDIX_BUILD_DIR="$build" bash "$source/scripts/run.sh" -display :97 2>&1 ||
        true)
    [ "$out" = "freeglut ($build/plendix): failed to open display ':97'" ] ||
        fail "run.sh -display :97 did not go to the viewer: $out"
    ;;
*)
    echo "usage: $0 readme|headless SOURCE BUILD" >&2
    exit 2
    ;;
esac
finish "as expected"
