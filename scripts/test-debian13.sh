#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Runs the test command (scripts/test.sh, with the arguments given) in a
# fresh Debian 13 root of its own, so that the project is proven on Debian
# 13 as well as on the Debian it is run from:
#   scripts/test-debian13.sh [--quick] [CTEST ARGUMENTS...]
#
# It runs as whoever runs it, root or not, and nothing of it runs with the
# caller's privilege but the reading of the checkout and the writing of
# what it keeps: the root is made and used in user, mount and PID
# namespaces whose ids are the caller's subordinate ones
# (scripts/lib/namespaces.sh), which the kernel ends with it.
#
# The root, with every package the test command needs, is made by
# mmdebstrap from the archive this system's apt already uses, as root of
# such namespaces, and kept as a tarball in the caller's cache
# ($XDG_CACHE_HOME/plendix, or ~/.cache/plendix). It is made again when
# what it is made of changes (the suite, the archive, the packages: its
# name holds their digest) and when it is a week old, so that the
# archive's updates come in. It is written under another name and renamed
# once complete, so that a root cut short is never used; one leg makes it
# while others wait (flock), and what a leg stopped while making left is
# removed by the next one.
#
# Each run unpacks the root onto a tmpfs in namespaces of their own (with
# a network namespace holding only a loopback, so that its X displays
# cannot meet this system's, and nothing can reach the network), enters it
# by pivot_root (so that tests there can make namespaces of their own),
# takes the checkout in as a tar stream read here, and runs the tests as
# the root's ordinary user, without sudo. A picture a failed check left
# (GNOME Shell's screen, in a build folder) comes out as a stream too, and
# is written here, as the checkout's owner, into build-debian13/.
#
# SIGTERM or SIGINT (a time limit, Ctrl-C) ends it at once, with
# everything in the namespaces; so does SIGKILL. What is left is the
# cached root.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

# A signal ends what runs, and removes the root being made, if any (this
# leg holds the lock while it makes it).
partial=""
# shellcheck disable=SC2317  # the traps
stop() {
    end_background
    [ -z "$partial" ] || rm -f -- "$partial"
    exit "$1"
}
trap 'stop 143' TERM
trap 'stop 130' INT

ensure_packages debian13
user_namespaces_work
subordinate_ids

suite=trixie
archive=$(system_archive)
packages=$(packages_for "${test_command_purposes[@]}" gnome | paste -sd,)
# The root's own tools the run needs once inside it: mount (umount) and
# util-linux (setpriv, unshare).
packages="ca-certificates,mount,$packages"

# How the root is made, in the namespaces, as their root (with the system's
# tools on PATH, and away from the checkout, which may be closed to that
# root, as an ordinary account's home is): mmdebstrap's
# temporary folder on a tmpfs of theirs, so that it goes with them; the
# tarball on standard output, written here.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
make_root='
    set -euo pipefail
    PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
    cd /
    mount -t tmpfs tmpfs /tmp
    HOME=/tmp TMPDIR=/tmp exec mmdebstrap --quiet --mode=root --format=tar --variant=apt \
        --skip=chroot/mount/sys --include="$1" "$2" - "$3"
'
cache=${XDG_CACHE_HOME:-$HOME/.cache}/plendix
digest=$(printf '%s\n' "$make_root" "$suite" "$archive" "$packages" | sha256sum | cut -c1-16)
tarball=$cache/debian13-$digest.tar

# The cache is the caller's own and no one else's to write in, so that no
# one else can plant a link where the root or its lock is written.
mkdir -p "$cache"
if [ -L "$cache" ] || [ ! -O "$cache" ] || [ -n "$(find "$cache" -maxdepth 0 -perm /022)" ]; then
    echo "test-debian13.sh: $cache is not a folder of $(id -un)'s alone (its cache, from" \
        "XDG_CACHE_HOME or HOME): give it one of its own" >&2
    exit 1
fi

# The root, made unless the cache holds it, made less than a week ago.
exec {lock}>>"$cache/debian13.lock"
if ! flock -n "$lock"; then
    echo "== waiting for another leg that makes the root"
    in_background flock "$lock"
fi
if [ -z "$(find "$tarball" -maxdepth 0 -mtime -7 2>/dev/null)" ]; then
    echo "== Debian 13 ($suite) root from $archive, into $tarball"
    # What a leg killed while making it left (that leg holds no lock now).
    rm -f "$cache"/debian13-*.tar.partial
    partial=$tarball.partial
    if ! in_namespaces 1800 -- bash -c "$make_root" make "$packages" "$suite" "$archive" \
        >"$partial"; then
        rm -f -- "$partial"
        echo "test-debian13.sh: the Debian 13 root could not be made" >&2
        exit 1
    fi
    mv "$partial" "$tarball"
    partial=""
    find "$cache" -maxdepth 1 -name 'debian13-*.tar' ! -name "${tarball##*/}" -delete
fi
# Read from here on through this descriptor: a leg that makes a newer one
# meanwhile does not take this one away.
exec {root_tar}<"$tarball"
exec {lock}>&-

# The checkout's owner reads it (so that git runs nothing of the
# checkout's with root's privilege) and writes what is kept from the root,
# even where root runs this on another account's checkout.
owner=()
if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u .)" -ne 0 ]; then
    owner=(setpriv --reuid="$(stat -c %u .)" --regid="$(stat -c %g .)" --clear-groups --reset-env)
fi
# shellcheck disable=SC2016
checkout_tar() {
    "${owner[@]}" bash -c 'source scripts/lib/files.sh && source_files_tar --checkout'
}
# Kept: the regular files of the stream, under flat names, in
# build-debian13/, made afresh (an earlier run's pictures are not this one's).
# shellcheck disable=SC2016
keep_pictures() {
    "${owner[@]}" bash -c '
        set -euo pipefail
        # Whatever fails, the stream is read to its end, so that the tests
        # never write into a pipe that nobody reads.
        trap "cat >/dev/null" EXIT
        # Another leg on this checkout may be making it afresh at once.
        rm -rf build-debian13 2>/dev/null || true
        mkdir -p build-debian13
        # Nothing at all when the tests were cut short.
        tar -xf - -C build-debian13 --no-same-owner --no-same-permissions --transform="s,/,-,g" \
            2>/dev/null || true
        find build-debian13 -mindepth 1 ! -type f -delete
        find build-debian13 -type f -printf "Kept from the Debian 13 root: %p\n"
        rmdir build-debian13 2>/dev/null || true
    '
}

echo "== scripts/test.sh in the Debian 13 root"
exec {pictures}> >(keep_pictures)
keeping=$!
status=0
# In the namespaces, as their root: a tmpfs, the root unpacked on it, then
# what a booted system has: /proc, /sys, the few devices, a pseudo-terminal
# instance of its own, /dev/shm, /tmp (with the X socket folder
# tmpfiles.d makes) and /run of its own, the loopback up; the checkout,
# from the stream, as the root's user; then into the root by pivot_root,
# the old one unmounted, and the tests as that user. Their pictures go out
# on descriptor 5 once the tests have ended.
# shellcheck disable=SC2016
in_namespaces 5400 --net -- bash -c '
    set -euo pipefail
    PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
    cd /
    mount -t tmpfs tmpfs /tmp
    root=/tmp/root
    mkdir "$root"
    mount -t tmpfs -o mode=0755 tmpfs "$root"
    tar -xf - -C "$root" --numeric-owner --exclude="./dev/*" <&4
    exec 4<&-
    cd "$root"
    mount -t proc proc proc
    mount -t sysfs sysfs sys
    mount -t tmpfs -o mode=0755,nosuid tmpfs dev
    for device in null zero full random urandom tty; do
        touch "dev/$device"
        mount --bind "/dev/$device" "dev/$device"
    done
    mkdir dev/pts dev/shm
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts dev/pts
    ln -s pts/ptmx dev/ptmx
    ln -s /proc/self/fd dev/fd
    ln -s /proc/self/fd/0 dev/stdin
    ln -s /proc/self/fd/1 dev/stdout
    ln -s /proc/self/fd/2 dev/stderr
    mount -t tmpfs -o mode=1777 tmpfs dev/shm
    mount -t tmpfs -o mode=1777 tmpfs tmp
    mkdir -m 1777 tmp/.X11-unix
    mount -t tmpfs -o mode=0755 tmpfs run
    ip link set lo up
    echo "plendix:x:1000:1000:Plendix tests:/home/plendix:/bin/bash" >>etc/passwd
    echo "plendix:x:1000:" >>etc/group
    mkdir home/plendix plendix
    tar -xf - -C plendix --no-same-owner <&3
    exec 3<&-
    chown -R 1000:1000 home/plendix plendix
    mkdir old
    pivot_root . old
    cd /
    umount -l /old
    rmdir /old
    # Not in this shell'"'"'s place (nor as its last command, which bash
    # would run so): this shell, the first process, keeps the parent-death
    # signal that a change of ids clears.
    status=0
    setpriv --reuid=1000 --regid=1000 --init-groups /usr/bin/env -i HOME=/home/plendix \
        USER=plendix LOGNAME=plendix LANG=C.UTF-8 TERM=dumb CI="$1" PLENDIX_DEBIAN13_LEG=1 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "
            set -euo pipefail
            cd /plendix
            # The checkout came whole (its git takes it for one), and a
            # test may make namespaces of its own here.
            git rev-parse --is-inside-work-tree >/dev/null
            unshare --user --map-root-user --pid --fork --mount-proc true
            status=0
            bash scripts/test.sh \"\$@\" || status=\$?
            { find build build-sanitize -maxdepth 1 -name gnome-shell-test.png -type f 2>/dev/null ||
                true; } | tar -cf - --files-from=- >&5
            exit \$status" test.sh "${@:2}" || status=$?
    exit "$status"
' debian13 "${CI:-}" "$@" 3< <(checkout_tar) 4<&"$root_tar" 5>&"$pictures" || status=$?
exec {pictures}>&- {root_tar}<&-
wait "$keeping" || echo "test-debian13.sh: could not keep what the root left" >&2
exit "$status"
