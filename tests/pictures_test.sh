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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
convert=/usr/bin/convert

# The clear colour (0.1, 0.1, 0.2) in 8 bits, rounded.
background="srgb(26,26,51)"

# A screenshot of the real viewer: 512 x 512, the background in every
# corner, and more than the background in it.
check_screenshot() {
    local shot=$1 corner
    [ -f "$shot" ] || { fail "$shot is missing"; return; }
    [ "$(identify -format %wx%h "$shot")" = 512x512 ] || fail "$shot is not 512x512"
    for corner in 0,0 511,0 0,511 511,511; do
        [ "$($convert "$shot" -format "%[pixel:p{$corner}]" info:)" = "$background" ] ||
            fail "$shot: corner $corner is not the background"
    done
    [ "$($convert "$shot" -format %k info:)" -gt 20 ] || fail "$shot shows no scene"
}

# The number of pixels of two pictures that differ by more than the last
# bit or so a different processor may round differently.
differing() { compare -metric AE -fuzz 1% "$1" "$2" null: 2>&1 || true; }

case $mode in
readme)
    PLENDIX_BUILD_DIR=$build bash "$source/scripts/pictures.sh" "$work" >/dev/null
    check_screenshot "$source/docs/plendix.png"
    stale="is stale: run scripts/pictures.sh and commit docs/"
    for look in smooth flat wireframe; do
        [ "$(differing "$source/docs/look-$look.png" "$work/look-$look.png")" = 0 ] ||
            fail "docs/look-$look.png $stale"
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
[ $failures -eq 0 ] && echo "as expected"
exit $((failures > 0))
