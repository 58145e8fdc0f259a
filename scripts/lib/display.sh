# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# A virtual X display for a command, and a program's window on it.

# Runs a command on a virtual X display of its own (Xvfb, room for any test
# window, or $virtual_screen, WIDTHxHEIGHT), with Mesa's software OpenGL, so
# that pictures compare alike on every machine; the display ends with the
# command. -noreset: the server would otherwise reset when its last client
# leaves, turning the next one away for a moment.
on_virtual_display() {
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run --auto-servernum \
        --server-args="-screen 0 ${virtual_screen:-1280x1024}x24 -nolisten tcp -noreset" "$@"
}

# The suite's wait limit, in seconds: how long anything is waited for before
# it counts as failed, as harness/process.h sets it for every test.
wait_limit=$(sed -n 's/^constexpr std::chrono::seconds waitLimit{\([0-9]*\)};.*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../../harness/process.h")
[ -n "$wait_limit" ] || { echo "no wait limit in harness/process.h" >&2; return 1; }

# The id of the visible window the running process $1 opens on the current
# display, as `xdotool search` finds it by the criteria that follow (say
# --name '^Plendix$', or --pid PID); polled every 0.1 s for up to the
# suite's wait_limit. Fails, saying why, when the process ends first or no
# window appears.
wait_for_window() {
    local pid=$1 id attempt
    shift
    for ((attempt = 0; attempt < wait_limit * 10; attempt++)); do
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; return 1; }
        sleep 0.1
    done
    echo "no window ($*) appeared within $wait_limit s" >&2
    return 1
}
