# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# Waiting for what a script started, within a deadline, and ending it.

# Whether the process $1 has ended: gone, or a zombie left for its parent
# to reap. Read with the shell's own read: no process is started.
process_ended() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}

# The time since the system started, in hundredths of a second, into the
# variable named $1: a clock that only goes forward, whatever is done to
# the time of day. Read with the shell's own read.
uptime_now() {
    local up
    read -r up _ </proc/uptime
    printf -v "$1" '%s' "${up//[!0-9]/}"
}

# A script that waits with poll_within ends on SIGTERM and SIGINT through
# these traps, with status 143 or 130 and its EXIT trap run. A signal that
# comes while signals are deferred (defer_signals) is taken when they are
# taken again (take_signals): between starting something and noting what
# it was, so that the EXIT trap knows everything there is to end.
exit_on_signals() {
    trap 'exit_on_signal 143' TERM
    trap 'exit_on_signal 130' INT
}
deferring=0 pending_exit=""
exit_on_signal() {
    if ((deferring)); then
        pending_exit=$1
    else
        exit "$1"
    fi
}
defer_signals() { deferring=1; }
take_signals() {
    deferring=0
    if [ -n "$pending_exit" ]; then
        set -- "$pending_exit"
        pending_exit=""
        exit "$1"
    fi
}

# Runs the command given (a function or a builtin) every tenth of a second
# until it succeeds or $1 seconds have passed by the clock; whether it
# succeeded.
poll_within() {
    local now deadline
    uptime_now now
    deadline=$((now + $1 * 100))
    shift
    until "$@"; do
        uptime_now now
        ((now < deadline)) || return 1
        sleep 0.1
    done
}

# Waits for this shell's child $1 to end, for at most $2 seconds by the
# clock; then kills it (SIGKILL) and reaps it. Its exit status (137 when
# killed).
wait_within() {
    poll_within "$2" process_ended "$1" || kill -KILL "$1" 2>/dev/null || true
    wait "$1"
}

# Sends the signal $1 to every process descended from the process $2, as
# the kernel lists each one's children: the deepest first, so that none is
# orphaned (and so out of reach) before its own children are signalled.
signal_descendants() {
    local children child
    children=$(cat /proc/"$2"/task/*/children 2>/dev/null || true)
    for child in $children; do
        signal_descendants "$1" "$child"
        kill -"$1" "$child" 2>/dev/null || true
    done
}
