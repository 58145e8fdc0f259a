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
# already uses, with every package the test command needs, in a folder
# under /var/tmp. The project is copied in as a checkout of root's own
# (copy_source_files --checkout), so that git works there as it does here.
# The tests run in namespaces of their own: a mount namespace, so that
# /proc, /sys, /dev and a /tmp of its own are mounted for the root alone and
# gone when it ends; a network namespace with only a loopback, so that its
# X displays (whose abstract sockets belong to a network namespace) cannot
# meet this system's, and nothing can reach the network; and a PID
# namespace, so that everything started there ends with it.
#
# Everything is removed at the end, passed, failed or stopped: on SIGTERM
# or SIGINT (a time limit, Ctrl-C) what runs in the namespaces is ended and
# waited for first, then the root is removed. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

[ "$(id -u)" -eq 0 ] || { echo "test-debian13.sh: needs root (mmdebstrap, mounts, chroot)" >&2; exit 1; }
ensure_packages debian13

suite=trixie
archive=$(system_archive)
root=$(mktemp -d /var/tmp/plendix-debian13.XXXXXX)

# Each step (making the root, then the tests in it) runs in a mount and a
# PID namespace of its own (unshare ... --fork), started in the background
# and waited for, so that a signal is taken at once rather than when the
# step ends. The step's mounts belong to its namespace and go with it.
step=""
run_step() {
    unshare --mount --pid --fork --kill-child "$@" &
    step=$!
    local status=0
    wait "$step" || status=$?
    step=""
    return "$status"
}

# At the end, whatever ends it, the step that runs is ended and waited for,
# and only then is the root removed. unshare ignores SIGTERM and SIGINT, but
# its child is the PID namespace's first process: killed, it takes every
# process there with it, and unshare reaps it and ends (or, killed itself
# before its child was there, kills it as it comes). Nothing is mounted in
# the root outside the namespaces, and --one-file-system would keep rm out
# of anything that was.
end() {
    trap '' TERM INT
    if [ -n "$step" ]; then
        pkill -KILL -P "$step" || kill -KILL "$step" 2>/dev/null || true
        wait "$step" 2>/dev/null || true
    fi
    rm -rf --one-file-system "$root"
}
trap end EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

echo "== Debian 13 ($suite) root from $archive"
packages=$(packages_for "${test_command_purposes[@]}" | paste -sd,)
run_step -- mmdebstrap --quiet --variant=apt --include="ca-certificates,$packages" "$suite" "$root" \
    "$archive"

mkdir "$root/plendix"
copy_source_files "$root/plendix" --checkout

# The root's own git must take the copy for a checkout, or the checks there
# would quietly find their files another way than here.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
run_step --net -- bash -c '
    set -euo pipefail
    root=$1
    shift
    trap "umount -R \"\$root/tmp\" \"\$root/sys\" \"\$root/proc\" \"\$root/dev\" 2>/dev/null || true" EXIT
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    ip link set lo up
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" PLENDIX_DEBIAN13_LEG=1 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /plendix && git rev-parse --is-inside-work-tree >/dev/null &&
            exec bash scripts/test.sh \"\$@\"" test.sh "$@"
' debian13 "$root" "$@"
