# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT

# shellcheck shell=bash
# Shared by the shell tests, which source it after reading their arguments:
# what the scripts share (scripts/helpers.sh), a throwaway folder, failures
# counted (each one a "FAIL:" line), the checks of a screenshot of the
# viewer, of the class of its window and of how its program is built.
# shellcheck source=scripts/helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/helpers.sh"

# The system's own tools (ldconfig, say), which an ordinary account's PATH
# leaves out.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A screenshot of the real viewer: its window's size, the background in
# every corner, and more than the background in it.
check_screenshot() {
    local shot=$1 corner last=$((window_size - 1))
    [ -f "$shot" ] || { fail "$shot is missing"; return; }
    [ "$(identify -format %wx%h "$shot")" = "${window_size}x$window_size" ] ||
        fail "$shot is not ${window_size}x$window_size"
    for corner in 0,0 $last,0 0,$last $last,$last; do
        [ "$($convert "$shot" -format "%[pixel:p{$corner}]" info:)" = "$background_colour" ] ||
            fail "$shot: corner $corner is not the background"
    done
    [ "$($convert "$shot" -format %k info:)" -gt 20 ] || fail "$shot shows no scene"
}

# The class (the second half of WM_CLASS) of the window the program opens
# on the current display: started, found by its process id, then ended.
window_class() {
    local pid id class=""
    "$1" & pid=$!
    if id=$(wait_for_window "$pid" --pid "$pid"); then
        class=$(xprop -id "$id" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$class"
}

# A program built as Debian builds: position-independent, its relocations
# read-only and bound at start-up, its stack guarded (main takes the address
# of a local). `check_hardened ELF [sanitized]`: AddressSanitizer guards the
# stack its own way, in place of the canary. readelf's output is read whole,
# so that a grep that stops early cannot fail the pipe.
check_hardened() {
    local elf=$1 sanitized=${2:-} header dynamic segments symbols
    if ! { header=$(readelf -h "$elf") && dynamic=$(readelf -d "$elf") &&
        segments=$(readelf -lW "$elf") && symbols=$(readelf --dyn-syms -W "$elf"); }; then
        fail "readelf cannot read $elf"
        return
    fi
    grep -Eq 'Type:\s+DYN' <<<"$header" || fail "$elf: not position-independent"
    grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "$elf: not marked PIE"
    grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*\bNOW\b' <<<"$dynamic" ||
        fail "$elf: not bound at start-up"
    grep -q GNU_RELRO <<<"$segments" || fail "$elf: no read-only relocations"
    [ -n "$sanitized" ] || grep -q __stack_chk_fail <<<"$symbols" ||
        fail "$elf: no stack protector"
}

# The id of an account that no one has, for a test that plays another
# account (never nobody, whom many services share): past every id in
# /etc/passwd and /etc/group and every range in /etc/subuid and /etc/subgid.
unused_id() {
    local id=0 file first count
    for file in /etc/passwd /etc/group; do
        while IFS=: read -r _ _ first _; do
            [[ $first =~ ^[0-9]+$ ]] && ((first < 4294967294 && first >= id)) && id=$((first + 1))
        done <"$file"
    done
    for file in /etc/subuid /etc/subgid; do
        while IFS=: read -r _ first count; do
            [[ $first =~ ^[0-9]+$ && $count =~ ^[0-9]+$ ]] && ((first + count > id)) &&
                id=$((first + count))
        done <"$file" 2>/dev/null
    done
    echo "$id"
}

# Ends the test, printing the line given when nothing failed.
finish() {
    [ "$failures" -eq 0 ] && echo "$1"
    exit $((failures > 0))
}
