# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# Waiting for a condition by the clock.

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

# Makes the script the leader of a process group of its own, so that its
# traps' kill -TERM 0 ends all it started and nothing of its caller's,
# while it still ends with its caller, however that ends (a parent-death
# signal, SIGTERM): when it is not one already (started by another
# script), it runs itself again so, in a session of its own.
#   lead_own_group "$0" "$@"     before anything else
lead_own_group() {
    local stat group
    read -r stat <"/proc/$$/stat"
    stat=${stat##*) }
    read -r _ _ group _ <<<"$stat"
    [ "$group" = "$$" ] || exec setsid setpriv --pdeathsig TERM bash "$(realpath -- "$1")" "${@:2}"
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
