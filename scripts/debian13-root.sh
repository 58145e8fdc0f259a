#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# The Debian 13 run's inside: run by scripts/test-debian13.sh as the root
# of its namespaces (the text of this file, given to bash -c, since the
# checkout may be closed to that root):
#   debian13-root.sh CI [TEST COMMAND ARGUMENTS...]
# CI: the caller's $CI, handed on to the tests. Descriptors:
#   3  in: the checkout, a tar stream
#   4  in: the root, a tar stream (made by mmdebstrap)
#   5  out: the pictures a failed check left, each as a line "NAME SIZE"
#      and then that many bytes, once the tests and all they left have
#      ended; the tests never have it.
# Any other descriptor it was given is closed first. It runs in a session
# of its own (in_namespaces), with no terminal for its own.
#
# A tmpfs, the root unpacked on it, then what a booted system has: /proc,
# /sys, the few devices, a pseudo-terminal instance of its own, /dev/shm,
# /tmp (with the X socket folder tmpfiles.d makes) and /run of its own,
# the loopback up; the checkout, from its stream, as the root's user; then
# into the root by pivot_root (so that tests can make namespaces of their
# own there, which the kernel refuses in a chroot), the old one unmounted,
# and the test command as that user, without sudo.
set -euo pipefail
for fd in /proc/self/fd/*; do
    n=${fd##*/}
    if ((n > 5)) && [ -e "$fd" ]; then
        eval "exec $n>&-"
    fi
done
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
cd /
# As large as memory lets it be (a tmpfs is half of it unless told), which
# the run checks first.
mount -t tmpfs tmpfs /tmp
root=/tmp/root
mkdir "$root"
mount -t tmpfs -o mode=0755,size=100% tmpfs "$root"
tar -xf - -C "$root" --numeric-owner --exclude="./dev/*" <&4
exec 4<&-
cd "$root"
mount -t proc proc proc
mount -t sysfs sysfs sys
mount -t tmpfs -o mode=0755,nosuid tmpfs dev
for device in null zero full random urandom; do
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

# Not in this shell's place (nor as its last command, which bash would run
# so): this shell, the first process, keeps the parent-death signal that a
# change of ids clears. The checkout came whole: its git takes it for one.
# The tests get no input, and no descriptor but their output's; they have
# no terminal (this is a session of its own), so cannot type into the
# caller's.
status=0
# freeglut's source, which the root was made with, for the web page.
freeglut=$(find /usr/src/freeglut -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' -print -quit)
[ -n "$freeglut" ] || { echo "debian13-root.sh: the root holds no freeglut source in /usr/src/freeglut" >&2; exit 1; }
# shellcheck disable=SC2016  # the tests' shell expands it
setpriv --reuid=1000 --regid=1000 --init-groups /usr/bin/env -i HOME=/home/plendix \
    USER=plendix LOGNAME=plendix LANG=C.UTF-8 TERM=dumb CI="$1" PLENDIX_IN_DEBIAN13_ROOT=1 \
    PLENDIX_FREEGLUT_SOURCE="$freeglut" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c '
        set -euo pipefail
        cd /plendix
        git rev-parse --is-inside-work-tree >/dev/null
        exec bash scripts/test.sh "$@"' test.sh "${@:2}" </dev/null 5>&- || status=$?

# This is the namespaces' first process: everything else in them ends,
# and then what the tests left is read, each picture only if it is a
# regular file.
kill -KILL -1 2>/dev/null || true
for name in build/gnome-shell-test.png build-sanitize/gnome-shell-test.png; do
    if [ -f "/plendix/$name" ] && [ ! -L "/plendix/$name" ]; then
        echo "${name//\//-} $(stat -c %s "/plendix/$name")"
        cat "/plendix/$name"
    fi
done >&5 || true
exec 5>&-
exit "$status"
