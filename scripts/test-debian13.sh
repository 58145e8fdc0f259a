#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Runs the test command (scripts/test.sh, with the arguments given) in a
# fresh Debian 13 root of its own, so that the project is proven on Debian
# 13 as well as on the Debian it is run from:
#   scripts/test-debian13.sh [--quick] [CTEST ARGUMENTS...]
#
# It runs as whoever runs it, root or not (root only on a checkout that
# root alone can change), and nothing of it runs with the caller's
# privilege but the reading of the checkout and the writing of what it
# keeps: the root is made and used in user, mount and PID namespaces whose
# ids are the caller's subordinate ones (scripts/lib/namespaces.sh), which
# the kernel ends with it, in a session of their own.
#
# The root, with every package the test command needs, is made by
# mmdebstrap from the archive this system's apt already uses, as root of
# such namespaces, and kept as a tarball in the caller's cache
# ($XDG_CACHE_HOME/plendix, or ~/.cache/plendix). It is made again when
# what it is made of changes (the suite, the archive, the packages: its
# name holds their digest) and when it is a week old, so that the
# archive's updates come in. It is written under another name, flushed to
# the disk with its digest beside it, and renamed once complete; before
# each use it is checked against that digest, and made again when it does
# not match, so that a root cut short or damaged is never used. One run
# makes it while others wait (flock), and what a run stopped while making
# left is removed by the next one.
#
# Each run unpacks the root onto a tmpfs in namespaces of their own (with
# a network namespace holding only a loopback, so that its X displays
# cannot meet this system's, and nothing can reach the network), enters it
# by pivot_root (so that tests there can make namespaces of their own),
# takes the checkout in as a tar stream read here, and runs the tests as
# the root's ordinary user, without sudo. Once the tests and all they left
# have ended, the namespaces' first process sends out the picture a failed
# check left (GNOME Shell's screen, in a build folder), as a name from a
# fixed list and that file's bytes, on a pipe the tests never had; it is
# written here into a fresh file in a folder
# made afresh, then moved to build-debian13/. Nothing that comes out is
# unpacked here. The root lives on a tmpfs, in memory, as it does while
# it is made: enough of it is checked for before each.
#
# SIGTERM or SIGINT (a time limit, Ctrl-C) ends it at once, with
# everything in the namespaces; so does SIGKILL. What is left is the
# cached root.
set -euo pipefail
cd "$(dirname "$0")/.."

# Whether root alone can change each of the paths given, and every folder
# and link on the way to them, as given and as resolved: root's, and
# writable by no other account (a sticky folder such as /tmp aside, whose
# entries only their owners may move), with no access control list (which
# can let others write whatever the mode says). Says which is not, and
# whose it is.
roots_alone() {
    local given path
    for given in "$@"; do
        # A checkout without git has no .git/config.
        [ -e "$given" ] || [ -L "$given" ] || continue
        for path in "$(realpath -s -- "$given")" "$(realpath -- "$given")"; do
            while :; do
                if [ "$(stat -c %u -- "$path" 2>&1)" != 0 ] || { [ ! -L "$path" ] && {
                    [ -n "$(find "$path" -maxdepth 0 \( -perm -o=w ! -perm -1000 \) -o \
                        \( -perm -g=w ! -group 0 \))" ] || has_acl "$path"; }; }; then
                    echo "$path ($(stat -c '%U:%G %A' -- "$path"))"
                    return 1
                fi
                [ "$path" != / ] || break
                path=$(dirname -- "$path")
            done
        done
    done
}

# Whether the file $1 has an access control list (ls marks it with "+").
has_acl() {
    local mode
    mode=$(ls -ld -- "$1")
    [ "${mode:10:1}" = + ]
}

# Run as root, it runs only a checkout that root alone can change: what it
# sources and runs is the checkout's own. Git reads the configuration of
# the git folder a .git file names (a worktree's, a submodule's), which is
# not the checkout's: such a checkout is refused too.
if [ "$(id -u)" -eq 0 ] && { [ -L .git ] || { [ -e .git ] && [ ! -d .git ]; }; }; then
    echo "test-debian13.sh: run as root, it runs only a checkout that root alone can change," \
        "and its .git is not a folder of its own. Run it as the account whose checkout it is:" \
        "it needs no root." >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ] &&
    ! whose=$(roots_alone scripts/*.sh scripts/lib/*.sh harness/process.h .git/config .); then
    echo "test-debian13.sh: run as root, it runs only a checkout that root alone can change," \
        "and another account can change $whose. Run it as that account: it needs no root." >&2
    exit 1
fi

# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

# A signal ends what runs, and removes the root being made, if any (this
# run holds the lock while it makes it).
partial=""
# shellcheck disable=SC2317  # the traps
stop() {
    end_background
    [ -z "$partial" ] || rm -f -- "$partial" "$tarball.sha256.partial"
    exit "$1"
}
trap 'stop 143' TERM
trap 'stop 130' INT

# The memory the root's tmpfs takes besides the root itself: its builds,
# with room for the tests, in MiB. And what making a root takes, which
# mmdebstrap does on a tmpfs too: about as much as the root, 4.7 GB (with
# emscripten and Chromium, for the web page).
builds_memory=1536
making_memory=5120
# Whether the memory this machine (or the cgroup this runs in, version 1
# or 2) has free holds what $1 (in MiB) says is needed for $2 ("to make
# the root", "for the root, of the tarball FILE, and its builds"); says
# so when it does not.
enough_memory() {
    local need=$(($1 * 1024 ** 2)) available limit used group
    available=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB$/\1/p' /proc/meminfo)
    available=$((${available:-0} * 1024))
    group=$(sed -n 's/^0:://p' /proc/self/cgroup)
    for limit in "/sys/fs/cgroup$group/memory.max:/sys/fs/cgroup$group/memory.current" \
        "/sys/fs/cgroup/memory$(sed -n 's/^[0-9]*:memory://p' /proc/self/cgroup)/memory.limit_in_bytes:/sys/fs/cgroup/memory$(sed -n 's/^[0-9]*:memory://p' /proc/self/cgroup)/memory.usage_in_bytes"; do
        if { read -r used <"${limit#*:}" && read -r limit <"${limit%%:*}"; } 2>/dev/null &&
            [[ $limit =~ ^[0-9]+$ && $used =~ ^[0-9]+$ ]] && ((limit - used < available)); then
            available=$((limit - used))
        fi
    done
    if ((available < need)); then
        echo "test-debian13.sh: the Debian 13 root lives in memory (a tmpfs), and needs" \
            "$1 MiB of it free $2; $((available / 1024 ** 2)) MiB are available here" >&2
        return 1
    fi
}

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
# tarball on standard output, written here. It holds freeglut's source as
# Debian 13 ships it, in /usr/src/freeglut, for the web page's teapot:
# the run itself cannot reach the archive.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
make_root='
    set -euo pipefail
    PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
    cd /
    mount -t tmpfs -o size=100% tmpfs /tmp
    HOME=/tmp TMPDIR=/tmp exec mmdebstrap --quiet --mode=root --format=tar --variant=apt \
        --skip=chroot/mount/sys --include="$1" \
        --customize-hook="chroot \"\$1\" sh -c \"mkdir /usr/src/freeglut && cd /usr/src/freeglut && apt-get source -qq freeglut\"" \
        "$2" - "$3" "deb-src $3 $2 main"
'
cache=${XDG_CACHE_HOME:-$HOME/.cache}/plendix
digest=$(printf '%s\n' "$make_root" "$suite" "$archive" "$packages" | sha256sum | cut -c1-16)
tarball=$cache/debian13-$digest.tar

# The cache is the caller's own and no one else's to write in, nor any
# folder on the way to it (but root's, and a sticky one's), so that no one
# else can move it or plant a link where the root or its lock is written.
# Each folder is looked at before anything is made in it.
# Whether the folder $1 is one that only the caller (or root) can change.
callers_alone() {
    [ ! -L "$1" ] && [ -d "$1" ] &&
        [[ " 0 $(id -u) " = *" $(stat -c %u -- "$1") "* ]] &&
        [ -z "$(find "$1" -maxdepth 0 \( -perm -o=w ! -perm -1000 \) -o \
            \( -perm -g=w ! -group "$(id -g)" ! -group 0 \))" ] && ! has_acl "$1"
}
folder=/
IFS=/ read -r -a parts <<<"$(realpath -m -s -- "$cache")"
for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    folder=${folder%/}/$part
    [ -e "$folder" ] || [ -L "$folder" ] || mkdir -m 0700 -- "$folder"
    if ! callers_alone "$folder" || { [ "$folder" = "$cache" ] && [ ! -O "$cache" ]; } ||
        { [ "$folder" = "$cache" ] && [ -n "$(find "$cache" -maxdepth 0 -perm /077)" ]; }; then
        echo "test-debian13.sh: $folder ($(stat -c '%U:%G %A' -- "$folder")) is on the way to" \
            "$cache, its cache (from XDG_CACHE_HOME or HOME), and not $(id -un)'s alone:" \
            "give it one of its own" >&2
        exit 1
    fi
done

# The root, made unless the cache holds it, made less than a week ago and
# whole: its digest, written once it was on the disk, still matches.
exec {lock}>>"$cache/debian13.lock"
if ! flock -n "$lock"; then
    echo "== waiting for another run that makes the root"
    in_background flock "$lock"
fi
if [ -n "$(find "$tarball" -maxdepth 0 -mtime -7 2>/dev/null)" ] &&
    ! (cd "$cache" && sha256sum --check --status "${tarball##*/}.sha256" 2>/dev/null); then
    echo "== the cached root $tarball does not match its digest: it is made again"
    rm -f -- "$tarball" "$tarball.sha256"
fi
if [ -z "$(find "$tarball" -maxdepth 0 -mtime -7 2>/dev/null)" ]; then
    enough_memory "$making_memory" "to make the root"
    echo "== Debian 13 ($suite) root from $archive, into $tarball"
    # What a run killed while making it left (that run holds no lock now).
    rm -f "$cache"/debian13-*.tar.partial "$cache"/debian13-*.tar.sha256.partial
    partial=$tarball.partial
    if ! in_namespaces 1800 -- bash -c "$make_root" make "$packages" "$suite" "$archive" \
        >"$partial"; then
        rm -f -- "$partial"
        echo "test-debian13.sh: the Debian 13 root could not be made" >&2
        exit 1
    fi
    # On the disk before it is named: a crash never leaves a tarball cut
    # short under the name, nor a digest of one.
    sync -- "$partial"
    (cd "$cache" && sha256sum -- "${partial##*/}" | sed 's/\.partial$//') >"$tarball.sha256.partial"
    sync -- "$tarball.sha256.partial"
    mv -- "$partial" "$tarball"
    mv -- "$tarball.sha256.partial" "$tarball.sha256"
    sync -- "$cache"
    partial=""
    find "$cache" -maxdepth 1 -name 'debian13-*.tar*' ! -name "${tarball##*/}" \
        ! -name "${tarball##*/}.sha256" -delete
fi
# Read from here on through this descriptor: a run that makes a newer one
# meanwhile does not take this one away.
exec {root_tar}<"$tarball"
exec {lock}>&-
enough_memory $(($(stat -L -c %s "/proc/self/fd/$root_tar") / 1024 ** 2 + builds_memory)) \
    "for the root and its builds"

# The checkout, as a tar stream, made with none of this shell's other
# descriptors (the root's tarball, the way the pictures come out).
checkout_tar() {
    close_descriptors 3
    source_files_tar --checkout </dev/null
}
# Kept: the pictures that come out of the root, each a name from a fixed
# list on a line of its own, its size, then that many bytes; each written
# into a fresh file (O_EXCL, so never through a link) in a folder made
# afresh, which then becomes build-debian13/ (an earlier run's pictures
# are not this one's). Anything else fails the keeping; the stream is read
# to its end whatever fails, so that the root is never left writing into
# a pipe that nobody reads.
# shellcheck disable=SC2016
keep_pictures() {
    close_descriptors 3
    bash -c '
        set -euo pipefail
        kept=$(mktemp -d build-debian13.XXXXXX)
        trap "cat >/dev/null; rm -rf \"\$kept\"" EXIT
        set -o noclobber
        while read -r name size; do
            case $name in
            build-gnome-shell-test.png | build-sanitize-gnome-shell-test.png) ;;
            *) echo "not a picture of the root'"'"'s: $name" >&2; exit 1 ;;
            esac
            # A screenshot is a few megabytes: what the root sends is not
            # let fill the disk.
            [[ $size =~ ^[0-9]{1,8}$ ]] && ((size <= 64 * 1024 * 1024)) ||
                { echo "not a picture'"'"'s size: $size" >&2; exit 1; }
            head -c "$size" >"$kept/$name"
            [ "$(stat -c %s "$kept/$name")" -eq "$size" ] || { echo "$name cut short" >&2; exit 1; }
        done
        # Another run on this checkout may be doing the same at once.
        rm -rf build-debian13 2>/dev/null || true
        [ -n "$(ls -A "$kept")" ] || exit 0
        mv -T "$kept" build-debian13
        find build-debian13 -type f -printf "Kept from the Debian 13 root: %p\n"
    '
}

echo "== scripts/test.sh in the Debian 13 root"
exec {pictures}> >(keep_pictures)
keeping=$!
status=0
# In the namespaces, as their root: the root entered and the tests run
# there (scripts/debian13-root.sh, whose descriptors are named at its top).
in_namespaces 5400 --net -- bash -c "$(<scripts/debian13-root.sh)" debian13-root.sh "${CI:-}" "$@" \
    3< <(checkout_tar) 4<&"$root_tar" {root_tar}<&- 5>&"$pictures" {pictures}>&- || status=$?
exec {pictures}>&- {root_tar}<&-
wait "$keeping" || echo "test-debian13.sh: could not keep what the root left" >&2
exit "$status"
