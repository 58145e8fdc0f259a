# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# Ending what a script started, within a deadline, and removing a folder
# that may still have file systems mounted inside it.

# Whether the process $1 has ended: gone, or a zombie left for its parent
# to reap.
process_ended() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}

# Waits for this shell's child $1 to end, polling, for at most $2 seconds;
# then kills it (SIGKILL) and reaps it. Its exit status (137 when killed).
wait_within() {
    local pid=$1 tenths=$(($2 * 10))
    while ((tenths-- > 0)) && ! process_ended "$pid"; do
        sleep 0.1
    done
    process_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid"
}

# The mount points at or under the folder $1, as this mount namespace has
# them, deepest first.
mounts_under() {
    awk -v top="$1" '$5 == top || index($5, top "/") == 1 { print $5 }' /proc/self/mountinfo |
        LC_ALL=C sort -r
}

# Removes the folder $1: whatever is still mounted in it is unmounted first
# (umount -R), and the removal never crosses into another file system, so
# that a mount that could not be undone (the host's /dev bound inside, say)
# keeps its files. Fails, leaving the folder, when a mount stays.
remove_tree() {
    local top=$1 mounts mount
    mounts=$(mounts_under "$top") || return 1
    for mount in $mounts; do
        umount -R "$mount" 2>/dev/null || true
    done
    mounts=$(mounts_under "$top") || return 1
    if [ -n "$mounts" ]; then
        echo "still mounted, so left in place: $mounts" >&2
        return 1
    fi
    rm -rf --one-file-system "$top"
}
