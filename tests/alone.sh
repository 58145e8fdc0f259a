#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Runs one test alone, as CTest runs every test here:
#   alone.sh COMMAND...
# in PID, mount and network namespaces of its own, which the kernel ends
# with the test: nothing the test starts outlives it, and it meets no other
# test's processes, files or X displays. It has /tmp, /dev/shm and
# /var/lib/xkb of its own (tmpfs: tools leave files in /tmp, and Xvfbs of
# one display number share compiled keymaps in /var/lib/xkb), only a
# loopback network, its own /proc, and a virtual display of its own
# (on_virtual_display), ready before the test starts. The rest of the file
# system is the machine's own, as it is.
#
# Root needs no more than that. An ordinary account mounts in a user
# namespace of its own, whose root is that account, then runs the test
# under its own id again, in a user namespace nested in the first. The
# namespaces end when the test does, or when whatever runs this dies
# (CTest, killed): unshare is killed then, and kills the first process.
#
# Listing a test program's tests (--gtest_list_tests, as CTest's discovery
# does when it builds) needs no display: it runs as it is.
set -euo pipefail
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
user=()
if [ "$(id -u)" -ne 0 ]; then
    user=(--user --map-root-user)
fi
# shellcheck disable=SC2016  # the inner shells expand their own arguments
exec setpriv --pdeathsig KILL unshare "${user[@]}" --mount --net --pid --fork --kill-child \
    --mount-proc -- bash -c '
    set -euo pipefail
    PATH=$PATH:/usr/sbin:/sbin
    mount -t tmpfs -o mode=1777 tmpfs /tmp
    mount -t tmpfs -o mode=1777 tmpfs /dev/shm
    [ ! -d /var/lib/xkb ] || mount -t tmpfs tmpfs /var/lib/xkb
    ip link set lo up
    again=()
    [ "$1" -eq 0 ] || again=(unshare --user --map-user="$1" --map-group="$2" --)
    shift 2
    # Not in this shell'"'"'s place: the first process stays, and the
    # namespaces end with it.
    "${again[@]}" bash -c "source \"\$0/scripts/helpers.sh\" && on_virtual_display \"\$@\"" "$@" ||
        exit
' alone "$(id -u)" "$(id -g)" "$here" "$@"
