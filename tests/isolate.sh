#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Runs one test alone, as CTest runs every test here:
#   isolate.sh [--as-root-only] COMMAND...
# in PID, mount and network namespaces of its own, which the kernel ends
# with the test: nothing the test starts outlives it, and it meets no other
# test's processes, files or X displays. It has /tmp, /var/tmp, /dev/shm
# and /var/lib/xkb of its own (tmpfs: tools leave files in the first two,
# and Xvfbs of one display number share compiled keymaps in the last),
# only a loopback network, its own /proc, and a virtual display of its own
# (on_virtual_display), ready before the test starts. The rest of the file
# system is the machine's own, as it is; so are the project, the build
# folder and the folder the test runs in, wherever they are.
#
# Root needs no more than that. An ordinary account mounts in a user
# namespace of its own, whose root is that account, then runs the test
# under its own id again, in a user namespace nested in the first. The
# namespaces end when the test does, or when whatever runs this dies
# (CTest, killed): unshare is killed then, and kills the first process.
#
# --as-root-only: a test that makes namespaces from the caller's
# subordinate ids (newuidmap), which a user namespace of the test's own
# could not hand on, runs alone as root, and as it is for any other
# account.
#
# Listing a test program's tests (PROGRAM --gtest_list_tests, as CTest's
# discovery does when it builds) needs no display: it runs as it is.
set -euo pipefail
[ "${2:-}" != --gtest_list_tests ] || exec "$@"
if [ "$1" = --as-root-only ]; then
    shift
    [ "$(id -u)" -eq 0 ] || exec setpriv --pdeathsig KILL "$@"
fi
here=$(cd "$(dirname "$0")/.." && pwd)
# The build folder: the nearest folder up from here that holds a CMake
# cache (CTest runs each test in a folder of the build tree).
build=$PWD
until [ -e "$build/CMakeCache.txt" ] || [ "$build" = / ]; do build=$(dirname "$build"); done
[ "$build" != / ] || build=$PWD
# The sanitizers' reports, named by process id, which repeats in every
# test's PID namespace: a name of each test's own.
for options in ASAN_OPTIONS UBSAN_OPTIONS; do
    if [[ ${!options:-} =~ (^|:)log_path=([^:]*) ]]; then
        log=${BASH_REMATCH[2]}
        export "$options=${!options/"log_path=$log"/"log_path=$log-$SRANDOM$SRANDOM"}"
    fi
done
# A TMPDIR in a folder the test gets afresh is that fresh one.
case ${TMPDIR:-} in /tmp/* | /var/tmp/* | /dev/shm/*) export TMPDIR=/tmp ;; esac
user=()
if [ "$(id -u)" -ne 0 ]; then
    user=(--user --map-root-user)
fi
# shellcheck disable=SC2016  # the inner shells expand their own arguments
exec setpriv --pdeathsig KILL unshare "${user[@]}" --mount --net --pid --fork --kill-child \
    --mount-proc -- bash -c '
    set -euo pipefail
    PATH=$PATH:/usr/sbin:/sbin
    # The project, the build folder and the folder the test runs in stay
    # where they are, should they be in a folder covered: bound in again
    # from the folder covered, through a descriptor opened before.
    for shared in /tmp /var/tmp /dev/shm; do
        [ -d "$shared" ] || continue
        exec {old}<"$shared"
        mount -t tmpfs -o mode=1777 tmpfs "$shared"
        for kept in "$3" "$4" "$PWD"; do
            case $kept in "$shared"/*)
                mkdir -p "$kept"
                mount --no-canonicalize --rbind "/proc/self/fd/$old/${kept#"$shared"/}" "$kept" ;;
            esac
        done
        exec {old}<&-
    done
    [ ! -d /var/lib/xkb ] || mount -t tmpfs tmpfs /var/lib/xkb
    ip link set lo up
    # The network namespace, named for the tests that must know they have
    # one of their own (a browser with a port open to any local client).
    PLENDIX_OWN_NETWORK=$(readlink /proc/self/ns/net)
    export PLENDIX_OWN_NETWORK
    again=()
    [ "$1" -eq 0 ] || again=(unshare --user --map-user="$1" --map-group="$2" --)
    project=$3
    shift 4
    # Not in this shell'"'"'s place: the first process stays, and the
    # namespaces end with it.
    "${again[@]}" bash -c "source \"\$0/scripts/helpers.sh\" && on_virtual_display \"\$@\"" \
        "$project" "$@" || exit
' isolate.sh "$(id -u)" "$(id -g)" "$here" "$build" "$@"
