# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# Ending what a script started, within a deadline, and removing a folder
# that may still have file systems mounted inside it.

# Whether the process $1 has ended: gone, or a zombie left for its parent
# to reap. Read with the shell's own read: no process is started.
process_ended() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}

# When the process $1 started (in clock ticks since the system started),
# into the variable named $2: with its id, what tells it from a process
# given the same id later. Fails when there is no such process.
started_at() {
    local stat fields
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    read -ra fields <<<"${stat##*) }"
    printf -v "$2" '%s' "${fields[19]}"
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
# taken again (take_signals): during a pause, since bash's read keeps a
# timer while it waits, and an exit from a trap inside read leaves that
# timer set, so that bash later jumps back into read's finished call and
# crashes (a segmentation fault, "stack smashing detected"); and between
# starting something and noting what it was, so that the EXIT trap knows
# everything there is to end.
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

# Runs the command given (a function or a builtin, so that no process is
# started) every tenth of a second until it succeeds or $1 seconds have
# passed by the clock; whether it succeeded. The pause is read's own
# timeout on a pipe that is never written.
poll_within() {
    local now deadline tick
    uptime_now now
    deadline=$((now + $1 * 100))
    shift
    exec {tick}<> <(:)
    until "$@"; do
        uptime_now now
        if ((now >= deadline)); then
            exec {tick}<&-
            return 1
        fi
        defer_signals
        read -rt 0.1 -u "$tick" _ || true
        take_signals
    done
    exec {tick}<&-
}

# Waits for this shell's child $1 to end, for at most $2 seconds by the
# clock; then kills it (SIGKILL) and reaps it. Its exit status (137 when
# killed).
wait_within() {
    poll_within "$2" process_ended "$1" || kill -KILL "$1" 2>/dev/null || true
    wait "$1"
}

# The mount points at or under the folder $1 (a resolved path), as this
# mount namespace has them, deepest first, into the array named $2. The
# kernel writes a mount point's space, tab, newline and backslash as octal
# escapes (\040 ...): each is decoded, so that the names are the paths.
# shellcheck disable=SC2034  # mounts_out is the caller's array
mounts_under() {
    local top=$1 mount
    local -n mounts_out=$2
    local -a all=()
    mounts_out=()
    while read -r _ _ _ _ mount _; do
        printf -v mount '%b' "${mount//\\/\\0}"
        if [ "$mount" = "$top" ] || [[ $mount == "$top"/* ]]; then
            all+=("$mount")
        fi
    done </proc/self/mountinfo
    [ ${#all[@]} -gt 0 ] || return 0
    # A deeper mount point's path is longer than that of any it is inside.
    mapfile -d '' mounts_out < <(for mount in "${all[@]}"; do printf '%d %s\0' "${#mount}" "$mount"; done |
        LC_ALL=C sort -znr | cut -zd' ' -f2-)
}

# Removes the folder $1, which is resolved first (a link to it, or a path
# through a link, names the folder itself): whatever is still mounted in it
# is unmounted first, deepest first, and nothing is removed while a mount
# stays, since a bind mount from the same file system would be removed
# through. The removal never crosses into another file system. Fails,
# leaving the folder, when a mount stays, or when it cannot be resolved or
# is the root of all. Where there is nothing at $1, there is nothing to do.
remove_tree() {
    local top mount
    local -a mounts
    [ -e "$1" ] || [ -L "$1" ] || return 0
    top=$(realpath -e -- "$1") || return 1
    [ "$top" != / ] || { echo "remove_tree: $1 is /" >&2; return 1; }
    mounts_under "$top" mounts
    for mount in "${mounts[@]}"; do
        umount -R -- "$mount" 2>/dev/null || true
    done
    mounts_under "$top" mounts
    if [ ${#mounts[@]} -gt 0 ]; then
        echo "still mounted, so left in place: ${mounts[*]}" >&2
        return 1
    fi
    rm -rf --one-file-system -- "$top"
}
