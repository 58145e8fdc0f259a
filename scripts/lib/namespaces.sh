# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# Running a command in namespaces of its own, as whoever runs it: user,
# mount and PID namespaces, with a range of the caller's subordinate ids
# (/etc/subuid, /etc/subgid) as its ids, so that its root is no account's
# here, the host's root included. The kernel ends them with the command.

# How many ids the namespaces get: a whole Debian root's (nobody is 65534).
namespace_ids=65536

# The first of the caller's own subordinate ids in the file $1
# (/etc/subuid or /etc/subgid), from a line of at least $namespace_ids,
# named by the caller's name or id.
subordinate_start() {
    local name start count
    while IFS=: read -r name start count; do
        if { [ "$name" = "$(id -un)" ] || [ "$name" = "$(id -u)" ]; } &&
            [[ $start =~ ^[0-9]+$ && $count =~ ^[0-9]+$ ]] && ((count >= namespace_ids)); then
            echo "$start"
            return 0
        fi
    done <"$1" 2>/dev/null
    return 1
}

# The first id after every range either file hands out and every id an
# account or group has (and no lower than where Debian starts ranges): a
# range that overlaps no account's.
free_subordinate_start() {
    local start=100000 file first count
    for file in /etc/subuid /etc/subgid; do
        while IFS=: read -r _ first count; do
            [[ $first =~ ^[0-9]+$ && $count =~ ^[0-9]+$ ]] || continue
            ((first + count <= start)) || start=$((first + count))
        done <"$file" 2>/dev/null
    done
    for file in /etc/passwd /etc/group; do
        while IFS=: read -r _ _ first _; do
            [[ $first =~ ^[0-9]+$ ]] && ((first < 4294967294 && first >= start)) &&
                start=$((first + 1))
        done <"$file"
    done
    echo "$start"
}

# The caller's subordinate user and group ids, into the variables
# subordinate_uid and subordinate_gid. Debian's adduser gives every account
# a range; root has none, so root's is added once, a range that overlaps
# no account's, and said. Fails, saying what to do, when the caller has no
# range or newuidmap is missing.
subordinate_ids() {
    local start
    if ! command -v newuidmap >/dev/null || ! command -v newgidmap >/dev/null; then
        echo "No newuidmap and newgidmap: install the package uidmap." >&2
        return 1
    fi
    if [ "$(id -u)" -eq 0 ] && ! subordinate_start /etc/subuid >/dev/null &&
        ! subordinate_start /etc/subgid >/dev/null; then
        start=$(free_subordinate_start)
        usermod --add-subuids "$start-$((start + namespace_ids - 1))" \
            --add-subgids "$start-$((start + namespace_ids - 1))" root
        echo "Gave root the subordinate ids $start-$((start + namespace_ids - 1)) in /etc/subuid" \
            "and /etc/subgid, once: the ids of namespaces root makes, which no account has." >&2
    fi
    if ! subordinate_uid=$(subordinate_start /etc/subuid) ||
        ! subordinate_gid=$(subordinate_start /etc/subgid); then
        start=$(free_subordinate_start)
        echo "$(id -un) has no range of $namespace_ids subordinate ids in /etc/subuid and" \
            "/etc/subgid (adduser gives every new account one). Give it one:" >&2
        echo "  sudo usermod --add-subuids $start-$((start + namespace_ids - 1))" \
            "--add-subgids $start-$((start + namespace_ids - 1)) $(id -un)" >&2
        return 1
    fi
}

# What to do where namespaces cannot be made, on standard error.
namespaces_advice() {
    echo "Allow them: on the host, sysctl user.max_user_namespaces=15000 (and" \
        "kernel.unprivileged_userns_clone=1 or kernel.apparmor_restrict_unprivileged_userns=0" \
        "where the kernel has them); in a container, one that permits them (a seccomp profile" \
        "that allows clone and unshare with CLONE_NEWUSER); in a chroot, where the kernel" \
        "refuses user namespaces, enter the root by pivot_root instead (unshare --mount, then" \
        "pivot_root), or run in such a container." >&2
}

# Whether this machine lets the caller make a user namespace; says what to
# do when it does not.
user_namespaces_work() {
    local why
    if ! why=$(unshare --user true 2>&1); then
        echo "This machine gives no user namespaces (unshare --user: ${why:-refused})." >&2
        namespaces_advice
        return 1
    fi
}

# Whether every namespace the tests make can be made here, checked once
# before anything is built: each test's own (tests/isolate.sh, run as every
# test runs), and, outside the Debian 13 run's root, those of the run's
# own tests, from the caller's subordinate ids. Says what to do when not.
test_namespaces_work() {
    local why
    if ! why=$(bash tests/isolate.sh true 2>&1); then
        echo "The tests cannot run here: each runs in namespaces of its own" \
            "(tests/isolate.sh), and they cannot be made: ${why:-refused}" >&2
        namespaces_advice
        return 1
    fi
    [ -z "${PLENDIX_IN_DEBIAN13_ROOT:-}" ] || return 0
    user_namespaces_work && subordinate_ids || return 1
    if ! why=$(in_namespaces 60 --net -- true 2>&1); then
        echo "The Debian 13 run's tests cannot run here: its namespaces, from the" \
            "subordinate ids of $(id -un), cannot be made: ${why:-refused}" >&2
        namespaces_advice
        return 1
    fi
}

# Runs a command as root of new user, mount and PID namespaces (and any
# more unshare options given before --), whose ids are the caller's
# subordinate ones:
#   in_namespaces DEADLINE [UNSHARE OPTIONS...] -- COMMAND...
# Everything in them ends with the command, at the deadline (seconds), or
# when this shell ends, however it ends: timeout, unshare and the
# namespaces' first process are each killed when their parent dies, and
# with the first process the kernel kills the rest. The first process
# takes on the namespaces' root itself, after unshare has set its
# parent-death signal: a change of ids clears that signal, so unshare's own
# --setuid would undo --kill-child. It starts a session of its own first:
# nothing in the namespaces has the caller's terminal for its own, so none
# can type into it (TIOCSTI) or take its signals; and it has none of the
# caller's descriptors but the first six (standard ones, and 3 to 5 for the
# command's own use). timeout stays in the caller's process group, which
# takes the terminal's. What runs in them takes SIGINT and SIGQUIT as
# programs do by default, which a script's background job would otherwise
# ignore. Its status.
in_namespaces() {
    local deadline=$1 options=() status=0
    shift
    while [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    shift
    # shellcheck disable=SC2016  # the inner shell expands its own arguments
    in_background bash -c "$(declare -f close_descriptors)"'; close_descriptors 6; exec "$@"' \
        in-namespaces env --default-signal=INT,QUIT \
        timeout --foreground --signal=KILL "$deadline" setpriv --pdeathsig KILL \
        unshare --keep-caps --map-users="$subordinate_uid,0,$namespace_ids" \
        --map-groups="$subordinate_gid,0,$namespace_ids" --mount --pid --fork --kill-child \
        "${options[@]}" -- setsid setpriv --reuid=0 --regid=0 --clear-groups --pdeathsig KILL \
        "$@" ||
        status=$?
    return "$status"
}

# Closes every descriptor of this shell from $1 (3: all but the standard
# ones) up, so that what it runs next gets none of its caller's.
close_descriptors() {
    local from=${1:-3} fd n
    for fd in /proc/self/fd/*; do
        n=${fd##*/}
        # The one just read for the listing is gone already.
        if ((n >= from)) && [ -e "$fd" ]; then
            eval "exec $n>&-"
        fi
    done
}

# Runs a command in the background, killed when this shell ends, however
# it ends, and waits for it, so that a signal is taken at once: on SIGTERM
# or SIGINT, the script's trap ends it with end_background. Its status.
background_pid=""
in_background() {
    local status=0
    setpriv --pdeathsig KILL "$@" &
    background_pid=$!
    wait "$background_pid" || status=$?
    background_pid=""
    return "$status"
}
end_background() {
    [ -z "$background_pid" ] || kill -KILL "$background_pid" 2>/dev/null || true
}
