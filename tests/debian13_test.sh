#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks the Debian 13 leg (scripts/test-debian13.sh) as whoever runs it:
#   debian13_test.sh stop SOURCE BUILD    signals while it makes its root
#                                         and while the tests run there
#   debian13_test.sh cache SOURCE BUILD   the cached root: made once, by
#                                         one of two legs at once, made
#                                         again when old, and what a stopped
#                                         leg left never used
# The leg runs as it is, on a small project of the test's own, whose
# scripts/test.sh stands in for the test command (what it does is named by
# its first argument), with a stand-in mmdebstrap that makes a small root
# of this system's own programs, without the network (and stays, as a slow
# mmdebstrap does, while STANDIN_MAKING is "stay"), and a cache, a home and
# a TMPDIR of the test's own.
#
# stop: SIGTERM, SIGINT and SIGKILL, while the root is made and while the
# tests run: the leg ends at once with the signal's status, and leaves no
# process (none of its session), no mount, no file in TMPDIR, and no root
# in the cache but a finished one; a stop while making leaves at most the
# unfinished tarball, which the next leg removes. While the tests run, no
# other account can read or write the root through the processes there
# (/proc/PID/root and cwd): tried as nobody, as root only, since taking
# on another account takes root. A failed run keeps the picture it left,
# as a regular file of the checkout's owner, and not what a link points at.
set -euo pipefail
mode=$1 source=$(realpath "$2")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
case $mode in stop | cache) ;; *) echo "usage: $0 stop|cache SOURCE BUILD" >&2; exit 2 ;; esac

# The stand-ins, where the namespaces' root (a subordinate id) can read
# them: in a folder of the test's own that is not under /tmp, which the leg
# covers with a tmpfs of its own while it makes the root.
standins=$(mktemp -d /var/tmp/plendix-standins.XXXXXX)
trap 'rm -rf "$work" "$standins"' EXIT
chmod 0755 "$standins"

# The small project: the leg and what it sources, and a test command that
# does what its first argument names: "stay" says it runs and stays, with a
# process of its own; "fail" leaves a failure's picture in a build folder
# and a link to a file of the root in place of another, and fails; "pass"
# passes.
token=plendix-leg-$$-end
project=$work/project
mkdir -p "$project/scripts/lib" "$project/harness"
cp "$source"/scripts/{test-debian13.sh,helpers.sh,packages.sh} "$project/scripts/"
cp "$source"/scripts/lib/*.sh "$project/scripts/lib/"
cp "$source/harness/process.h" "$project/harness/"
cat >"$project/scripts/test.sh" <<EOF
case \$1 in
stay)
    bash -c 'exec -a $token sleep 1000' &
    echo "the tests run"
    wait ;;
fail)
    mkdir build build-sanitize
    echo picture >build/gnome-shell-test.png
    ln -s /etc/passwd build-sanitize/gnome-shell-test.png
    exit 1 ;;
pass) echo "the tests passed" ;;
esac
EOF
git -C "$project" init -q
git -C "$project" add -A
# As root, the checkout is another account's, as a developer's clone run
# with sudo is; its git is told to run a program of the checkout's at every
# look at the work tree (core.fsmonitor), which notes who ran it: never
# root.
owner=$(id -u):$(id -g)
if [ "$(id -u)" -eq 0 ]; then
    owner=65534:65534
    printf '#!/bin/sh\nid -u >>"%s/ran-as"\n' "$project" >"$project/.git/monitor"
    chmod +x "$project/.git/monitor"
    git -C "$project" config core.fsmonitor "$project/.git/monitor"
    chown -R "$owner" "$project"
    chmod o+x "$work"
fi

# mmdebstrap ... SUITE - ARCHIVE: a tarball, on standard output, of a root
# of this system's programs that the leg and the stand-in test command use
# in it.
cat >"$standins/mmdebstrap" <<EOF
#!/usr/bin/env bash
set -euo pipefail
root=\$(mktemp -d)
chmod 0755 "\$root"
for program in bash env sleep git setpriv umount rmdir unshare true find tar mkdir ln cat; do
    path=\$(type -P "\$program")
    for file in "\$path" \$(ldd "\$path" | grep -o '/[^ ]*'); do
        cp --parents -L "\$file" "\$root"
    done
done
mkdir -p "\$root"/{dev,proc,sys,tmp,run,home,etc}
echo "root:x:0:0:root:/root:/bin/bash" >"\$root/etc/passwd"
echo "root:x:0:" >"\$root/etc/group"
if [ "\${STANDIN_MAKING:-}" = stay ]; then
    echo "the root is being made" >&2
    tar -cf - -C "\$root" usr
    exec -a $token sleep 1000
fi
tar -cf - -C "\$root" .
EOF
chmod 0755 "$standins/mmdebstrap"

# The leg, with the test's own cache, home and TMPDIR, and SIGINT's default
# action (a script's background job would otherwise ignore it), in a
# session of its own whose leader, its parent, stays until the test has
# looked at what the leg left: a session's id is its leader's process id,
# which once free may be any new process's, another test's leg's too.
#   leg LOG ARGUMENTS...
# The leg's id in $leg; its session's in holder[$leg]; its exit status,
# once it has ended, in ${ran[$leg]}/status.
cache=$work/cache
mkdir -p "$work/home" "$work/tmp" "$cache"
chmod 0700 "$work/home"
# How long a leg may take to get to where it is stopped: it starts and runs
# dozens of programs on the way (packages looked up, namespaces made, a
# small root copied, packed and unpacked), which on a machine busy with
# other tests takes far longer than any one step.
leg_patience=$((patience * 8))
declare -A holder ran
legs=0
leg() {
    local log=$1 run=$work/run-$((++legs)) started
    shift
    mkdir "$run"
    mkfifo "$run/release"
    # shellcheck disable=SC2016  # the session's shell expands it
    HOME=$work/home XDG_CACHE_HOME=$cache TMPDIR=$work/tmp PATH="$standins:$PATH" RUN=$run \
        setsid bash -c '
            env --default-signal=INT bash "$0" "$@" &
            echo $! >"$RUN/pid"
            status=0
            wait $! || status=$?
            echo $status >"$RUN/status"
            read -r _ <"$RUN/release"' "$project/scripts/test-debian13.sh" "$@" \
        >"$log" 2>&1 &
    started=$!
    # shellcheck disable=SC2317  # called through poll_within
    told() { [ -s "$run/pid" ]; }
    poll_within "$leg_patience" told || { fail "no leg started: $(cat "$log")"; finish ""; }
    read -r leg <"$run/pid"
    holder[$leg]=$started ran[$leg]=$run
}
# Whether the leg $1 has ended.
# shellcheck disable=SC2317  # called through poll_within
leg_ended() { [ -s "${ran[$1]}/status" ]; }
# Whether the log $1 says $2, or the leg $3 has ended.
# shellcheck disable=SC2317
said_or_ended() { grep -q "$2" "$1" || leg_ended "$3"; }
# Whether no process of the session $1 is left but its leader.
# shellcheck disable=SC2317
session_gone() {
    local left
    left=$(pgrep -s "$1" || true)
    [ -z "$(grep -vx "$1" <<<"$left" || true)" ]
}
mounts() { findmnt -rn -o TARGET,SOURCE,FSTYPE | LC_ALL=C sort; }
made() { grep -c '^== Debian 13 (trixie) root from' "$1" || true; }
# The cache's files, joined by "|": a finished root and the lock, or at
# most an unfinished root and the lock.
finished='^debian13-[0-9a-f]+\.tar\|debian13\.lock$'
unfinished='^(debian13-[0-9a-f]+\.tar\.partial\|)?debian13\.lock$'
lock_only='^debian13\.lock$'
being_made='^debian13-[0-9a-f]+\.tar\.partial\|debian13\.lock$'
tarballs() { find "$cache/plendix" -maxdepth 1 -name 'debian13*' -printf '%f\n' | LC_ALL=C sort | paste -sd'|'; }

# Waits for the leg $1 (log $2) to end, within the seconds $3 (the suite's
# patience for one stopped), fails the case if it does not end on its own,
# and checks that it left nothing: no process of its session, no mount,
# nothing in its TMPDIR.
ended_cleanly() {
    local pid=$1 log=$2 limit=${3:-$patience} status=1 session=${holder[$1]} left release
    if ! poll_within "$limit" leg_ended "$pid"; then
        fail "$case_name: the leg did not end: $(cat "$log")"
        pkill -KILL -s "$session" 2>/dev/null || true
    fi
    poll_within "$patience" session_gone "$session" ||
        fail "$case_name: processes of the leg are left:" \
            "$(pgrep -a -s "$session" | grep -v "^$session " || true)"
    # The session's leader last, and with it the session's id.
    left=$(pgrep -s "$session" | grep -vx "$session" || true)
    # shellcheck disable=SC2086  # a list of process ids
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
    # Released (opened for reading too, so that this never waits for it).
    exec {release}<>"${ran[$pid]}/release"
    echo >&"$release"
    wait "$session" 2>/dev/null || true
    exec {release}>&-
    read -r status <"${ran[$pid]}/status" 2>/dev/null || true
    [ "$(mounts)" = "$mounts_before" ] ||
        fail "$case_name: the mounts changed: $(diff <(echo "$mounts_before") <(mounts))"
    [ -z "$(ls -A "$work/tmp")" ] || fail "$case_name: left in TMPDIR: $(ls -A "$work/tmp")"
    return "$status"
}

mounts_before=$(mounts)
case $mode in
stop)
    while read -r signal phase expected; do
        case_name="SIG$signal while $phase"
        rm -rf "${cache:?}"/*
        marker="the tests run" making="" other=""
        [ "$phase" = tests ] || marker="the root is being made" making=stay
        if [ "$phase" = waiting ]; then
            # Another leg makes the root, and stays.
            STANDIN_MAKING=stay leg "$work/log-other" pass
            other=$leg
            poll_within "$leg_patience" said_or_ended "$work/log-other" "$marker" "$other" || true
            marker="waiting for another leg" making=""
        fi
        STANDIN_MAKING=$making leg "$work/log" stay
        poll_within "$leg_patience" said_or_ended "$work/log" "$marker" "$leg" || true
        if ! grep -q "$marker" "$work/log"; then
            fail "$case_name: the leg never got there: $(cat "$work/log")"
            pkill -KILL -s "${holder[$leg]}" 2>/dev/null || true
            ended_cleanly "$leg" "$work/log" || true
            continue
        fi
        if [ "$phase" = tests ] && [ "$(id -u)" -eq 0 ]; then
            # Through a process in the root, as nobody: neither its root
            # nor its working folder.
            inside=$(pgrep -f "^$token" | head -1)
            for path in "/proc/$inside/root/plendix/scripts/test.sh" "/proc/$inside/cwd/scripts/test.sh"; do
                { [ -n "$inside" ] && cat "$path" >/dev/null; } ||
                    fail "$case_name: root itself cannot read $path"
                ! setpriv --reuid=65534 --regid=65534 --clear-groups cat "$path" >/dev/null 2>&1 ||
                    fail "$case_name: nobody reads $path"
                ! setpriv --reuid=65534 --regid=65534 --clear-groups touch "${path%/*}/planted" \
                    2>/dev/null || fail "$case_name: nobody writes beside $path"
            done
        fi
        kill "-$signal" "$leg"
        status=0
        ended_cleanly "$leg" "$work/log" || status=$?
        [ "$status" -eq "$expected" ] ||
            fail "$case_name: the leg ended with status $status, not $expected: $(cat "$work/log")"
        # A stop while the root is made leaves none, but for SIGKILL, which
        # leaves at most what was made of it; a stop while waiting leaves the
        # other leg's alone.
        left=$(tarballs) expect=$lock_only
        [ "$phase" != tests ] || expect=$finished
        [ "$phase" != making ] || [ "$signal" != KILL ] || expect=$unfinished
        [ "$phase" != waiting ] || expect=$being_made
        [[ $left =~ $expect ]] || fail "$case_name: the cache holds $left"
        if [ -n "$other" ]; then
            kill -KILL "$other"
            ended_cleanly "$other" "$work/log-other" || true
        fi
    done <<TABLE
TERM making 143
INT making 130
KILL making 137
TERM waiting 143
INT waiting 130
KILL waiting 137
TERM tests 143
INT tests 130
KILL tests 137
TABLE
    # A failed run's picture, kept as the checkout owner's file; no link.
    case_name="a failed run"
    status=0
    leg "$work/log" fail
    ended_cleanly "$leg" "$work/log" "$leg_patience" || status=$?
    [ "$status" -eq 1 ] || fail "$case_name: the leg ended with status $status, not 1: $(cat "$work/log")"
    kept=$project/build-debian13
    if ! { [ -f "$kept/build-gnome-shell-test.png" ] && [ ! -L "$kept/build-gnome-shell-test.png" ] &&
        [ "$(cat "$kept/build-gnome-shell-test.png")" = picture ]; }; then
        fail "$case_name: the picture was not kept: $(ls -lR "$kept" 2>&1)"
    else
        owners=$(stat -c %u:%g "$kept" "$kept/build-gnome-shell-test.png" | sort -u)
        [ "$owners" = "$owner" ] || fail "$case_name: what was kept is $owners's, not $owner's"
    fi
    if [ -e "$kept/build-sanitize-gnome-shell-test.png" ] || [ -L "$kept/build-sanitize-gnome-shell-test.png" ]; then
        fail "$case_name: a link was kept"
    fi
    if [ "$(id -u)" -eq 0 ]; then
        ran_as=$(sort -u "$project/ran-as" 2>/dev/null || true)
        [ "$ran_as" = 65534 ] || fail "$case_name: the checkout's git program ran as '${ran_as//$'\n'/, }', not as its owner"
    fi
    finish "stops cleanly"
    ;;
cache)
    # Each case: what is done first, how many roots the leg must make, and
    # what it is.
    while IFS='|' read -r before makes case_name; do
        status=0
        case $before in
        cold) rm -rf "${cache:?}"/* ;;
        warm) ;;
        old) touch -d '8 days ago' "$cache"/plendix/debian13-*.tar ;;
        stopped)
            rm -rf "${cache:?}"/*
            STANDIN_MAKING=stay leg "$work/log" pass
            poll_within "$leg_patience" said_or_ended "$work/log" "the root is being made" "$leg" || true
            kill -KILL "$leg"
            ended_cleanly "$leg" "$work/log" || true
            ;;
        esac
        leg "$work/log" pass
        ended_cleanly "$leg" "$work/log" "$leg_patience" || status=$?
        { [ "$status" -eq 0 ] && grep -q "the tests passed" "$work/log"; } ||
            fail "$case_name: the leg failed ($status): $(cat "$work/log")"
        [ "$(made "$work/log")" -eq "$makes" ] ||
            fail "$case_name: the leg made $(made "$work/log") roots, not $makes: $(cat "$work/log")"
        [[ $(tarballs) =~ $finished ]] ||
            fail "$case_name: the cache holds $(tarballs), not one root and its lock"
    done <<TABLE
cold|1|a cold cache
warm|0|a warm cache
old|1|a root a week old
stopped|1|a root a stopped leg left unfinished
TABLE
    # Two legs at once, on a cold cache: one makes the root, the other
    # waits for it and takes it.
    case_name="two legs at once"
    rm -rf "${cache:?}"/*
    leg "$work/log-1" pass
    first=$leg
    leg "$work/log-2" pass
    for run in 1 2; do
        status=0
        pid=$first
        [ $run = 1 ] || pid=$leg
        ended_cleanly "$pid" "$work/log-$run" "$leg_patience" || status=$?
        { [ "$status" -eq 0 ] && grep -q "the tests passed" "$work/log-$run"; } ||
            fail "$case_name: leg $run failed ($status): $(cat "$work/log-$run")"
    done
    [ $(($(made "$work/log-1") + $(made "$work/log-2"))) -eq 1 ] ||
        fail "$case_name: not one root made between them: $(cat "$work/log-1" "$work/log-2")"
    finish "keeps its root as it should"
    ;;
esac
