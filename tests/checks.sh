# shellcheck shell=bash
# Shared by the shell tests, which source it after reading their arguments:
# a throwaway folder, failures counted (each one a "FAIL:" line) and the
# check of a screenshot of the viewer.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ImageMagick's own convert, whatever else is earlier on the PATH.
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

# Ends the test, printing the line given when nothing failed.
finish() {
    [ $failures -eq 0 ] && echo "$1"
    exit $((failures > 0))
}
