#!/usr/bin/env bash
# Checks the pictures newcomers see:
#   pictures_test.sh readme   SOURCE BUILD   the README's pictures match what
#                                            scripts/pictures.sh makes from the
#                                            current code (they are not stale)
#   pictures_test.sh headless SOURCE BUILD   with no display, the run command
#                                            says so, then saves a screenshot
#                                            and prints where
set -euo pipefail
mode=$1 source=$(realpath "$2") build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

# The number of pixels of two pictures that differ by more than the last
# bit or so a different processor may round differently.
differing() { compare -metric AE -fuzz 1% "$1" "$2" null: 2>&1 || true; }

case $mode in
readme)
    PLENDIX_BUILD_DIR=$build bash "$source/scripts/pictures.sh" "$work" "$work/icons" >/dev/null
    check_screenshot "$source/docs/plendix.png"
    stale="is stale: run scripts/pictures.sh and commit docs/"
    for look in smooth flat wireframe; do
        [ "$(differing "$source/docs/look-$look.png" "$work/look-$look.png")" = 0 ] ||
            fail "docs/look-$look.png $stale"
    done
    for size in 48 64 128 256 512; do
        [ "$(differing "$source/data/icons/$size.png" "$work/icons/$size.png")" = 0 ] ||
            fail "data/icons/$size.png is stale: run scripts/pictures.sh and commit data/icons/"
    done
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
    ;;
*)
    echo "usage: $0 readme|headless SOURCE BUILD" >&2
    exit 2
    ;;
esac
finish "as expected"
