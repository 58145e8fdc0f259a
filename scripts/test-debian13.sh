#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Runs the test command (scripts/test.sh, with the arguments given) in a
# fresh Debian 13 root of its own, so that the project is proven on Debian
# 13 as well as on the Debian it is run from:
#   scripts/test-debian13.sh [--quick] [CTEST ARGUMENTS...]
#
# The root is made with mmdebstrap from the archive this system's apt
# already uses, with every package the test command needs, inside a folder
# under /var/tmp that only root can enter, so that no other account of
# this system can read or change what runs there (a process in the root
# does not walk through its root's parent). The project is copied in as a checkout of root's own
# (copy_source_files --checkout), so that git works there as it does here.
# The tests run in namespaces of their own: a mount namespace, so that
# /proc, /sys, /dev, and a /tmp and a /run of its own (no runtime files of
# the packages' scripts) are mounted for the root alone and
# gone when it ends; a network namespace with only a loopback, so that its
# X displays (whose abstract sockets belong to a network namespace) cannot
# meet this system's, and nothing can reach the network; and a PID
# namespace, so that everything started there ends with it.
#
# The tests run as an ordinary user who may use sudo without a password,
# as on a developer's machine (CI's own leg runs as root), whose user and
# group id no account or group of this system has.
#
# Everything is removed at the end, passed, failed or stopped: on SIGTERM
# or SIGINT (a time limit, Ctrl-C) what runs in the namespaces is ended and
# waited for first, then anything still mounted in the root is unmounted,
# then the root is removed, never across into another file system. Every
# wait has a deadline, after which what is waited for is killed. Needs
# root.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

# A user and group id that no account or group of this system has, below
# the ranges Debian hands to accounts for their own user namespaces
# (/etc/subuid, from 100000 up).
unused_id() {
    local id
    for ((id = 2000; id < 60000; id++)); do
        if ! getent passwd "$id" >/dev/null && ! getent group "$id" >/dev/null; then
            echo "$id"
            return 0
        fi
    done
    echo "test-debian13.sh: every id from 2000 to 59999 is taken" >&2
    return 1
}

[ "$(id -u)" -eq 0 ] || { echo "test-debian13.sh: needs root (mmdebstrap, mounts, chroot)" >&2; exit 1; }
ensure_packages debian13

suite=trixie
archive=$(system_archive)
# Each step (making the root, then the tests in it) runs in a mount and a
# PID namespace of its own (unshare ... --fork), started in the background
# and polled, so that a signal is taken at once rather than when the step
# ends, for at most the step's deadline (seconds). The step's mounts belong
# to its namespace and go with it.
step=""
run_step() {
    local deadline=$1 status=0
    shift
    # A signal that comes before the step is noted is taken once it is.
    defer_signals
    unshare --mount --pid --fork --kill-child "$@" &
    step=$!
    take_signals
    wait_within "$step" "$deadline" || status=$?
    step=""
    return "$status"
}

# At the end, whatever ends it, the step that runs is ended and waited for,
# and only then is the root removed. unshare ignores SIGTERM and SIGINT, but
# its child is the PID namespace's first process: killed, it takes every
# process there with it, and unshare reaps it and ends (or, killed itself
# before its child was there, kills it as it comes).
end() {
    trap '' TERM INT
    if [ -n "$step" ]; then
        local first
        first=$(cat "/proc/$step/task/$step/children" 2>/dev/null || true)
        # shellcheck disable=SC2086  # a list of process ids
        [ -z "$first" ] || kill -KILL $first 2>/dev/null || true
        wait_within "$step" 10 || true
    fi
    if [ -n "$outer" ]; then
        # At best: the root is removed whatever comes of it.
        keep_failure_pictures || echo "test-debian13.sh: could not copy the pictures out" >&2
        remove_tree "$outer"
    fi
}
# What a failed test left to look at (GNOME Shell's screen, in a build
# folder) is copied out of the root before it goes, once nothing runs in it
# any more: regular files alone, into build-debian13/ here, made afresh and
# given to the checkout's owner.
kept=$(pwd -P)/build-debian13
keep_failure_pictures() {
    local picture status=0 made=false
    [ -n "$root" ] && [ -d "$root/plendix" ] || return 0
    while IFS= read -r picture; do
        if { $made || mkdir -m 0755 "$kept"; } && made=true &&
            cp -P -- "$root/plendix/$picture" "$kept/${picture%%/*}-${picture##*/}" &&
            chown -R --no-dereference "$(stat -c %u:%g .)" "$kept"; then
            echo "Kept from the Debian 13 root: build-debian13/${picture%%/*}-${picture##*/}"
        else
            status=1
        fi
    done < <(cd "$root/plendix" &&
        { find build build-sanitize -maxdepth 1 -name gnome-shell-test.png -type f 2>/dev/null || true; })
    return "$status"
}
outer="" root=""
# Pictures kept from an earlier run are not this one's.
if [ -L "$kept" ]; then
    rm -f -- "$kept"
elif [ -e "$kept" ]; then
    remove_tree "$kept"
fi
trap end EXIT
exit_on_signals

# mktemp makes the folder for root alone (0700); a signal that comes while
# it does is taken once the folder is noted, to be removed.
defer_signals
outer=$(mktemp -d /var/tmp/plendix-debian13.XXXXXX)
take_signals
root=$outer/root

echo "== Debian 13 ($suite) root from $archive"
packages=$(packages_for "${test_command_purposes[@]}" gnome | paste -sd,)
# mmdebstrap's own temporary files (its keyring's home, say) go in the
# folder for root alone too, so that a stop, which gives it no time to
# remove them, leaves none behind.
mkdir "$outer/tmp"
TMPDIR=$outer/tmp run_step 1800 -- mmdebstrap --quiet --variant=apt \
    --include="ca-certificates,sudo,$packages" "$suite" "$root" "$archive"

# The user who runs the tests, with sudo without a password, under an id
# that is nobody's here.
test_id=$(unused_id)
chmod 0755 "$root"
mkdir "$root/plendix" "$root/home/plendix"
copy_source_files "$root/plendix" --checkout
echo "plendix:x:$test_id:$test_id:Plendix tests:/home/plendix:/bin/bash" >>"$root/etc/passwd"
echo "plendix:x:$test_id:" >>"$root/etc/group"
echo "plendix:*:1::::::" >>"$root/etc/shadow" # no password, and an account sudo takes
echo "plendix ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/plendix"
chmod 0440 "$root/etc/sudoers.d/plendix"
chown -R "$test_id:$test_id" "$root/plendix" "$root/home/plendix"

# The root's own git must take the copy for a checkout, or the checks there
# would quietly find their files another way than here.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
run_step 5400 --net -- bash -c '
    set -euo pipefail
    root=$1 id=$2
    shift 2
    trap "umount -R \"\$root/run\" \"\$root/tmp\" \"\$root/sys\" \"\$root/proc\" \"\$root/dev\" 2>/dev/null || true" EXIT
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    # The folder of X sockets, as a booted system makes it (tmpfiles.d).
    mkdir -m 1777 "$root/tmp/.X11-unix"
    mount -t tmpfs -o mode=0755 tmpfs "$root/run"
    ip link set lo up
    chroot --userspec="$id:$id" "$root" /usr/bin/env -i HOME=/home/plendix USER=plendix \
        LOGNAME=plendix LANG=C.UTF-8 TERM=dumb CI="${CI:-}" PLENDIX_DEBIAN13_LEG=1 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /plendix && git rev-parse --is-inside-work-tree >/dev/null &&
            exec bash scripts/test.sh \"\$@\"" test.sh "$@"
' debian13 "$root" "$test_id" "$@"
