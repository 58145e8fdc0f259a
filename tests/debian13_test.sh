#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks the Debian 13 run (scripts/test-debian13.sh) as whoever runs it:
#   debian13_test.sh stop SOURCE BUILD    signals while it makes its root
#                                         and while the tests run there
#   debian13_test.sh cache SOURCE BUILD   the cached root: made once, by
#                                         one of two runs at once, made
#                                         again when old or cut short, and
#                                         what a stopped run left never used
# The run is checked as it is, on a small project of the test's own, whose
# scripts/test.sh stands in for the test command (what it does is named by
# its first argument), with a stand-in mmdebstrap that makes a small root
# of this system's own programs, without the network (and stays, as a slow
# mmdebstrap does, while STANDIN_MAKING is "stay"), and a cache, a home and
# a TMPDIR of the test's own.
#
# stop: SIGTERM, SIGINT and SIGKILL, while the root is made and while the
# tests run: the run ends at once with the signal's status, and leaves no
# process (none of its session, none in its namespaces), no file in its
# TMPDIR or, as root, in /tmp, and no root in the cache but a finished
# one; a stop while making leaves at most the unfinished tarball, which
# the next run removes. As root: nothing root runs or sources can be
# written by nobody, and while the tests run, nobody can read or write the
# root through the processes there (/proc/PID/root and cwd). A failed run,
# on a checkout of the caller's own and (as root) of an account that no
# one has, keeps the picture it left, as a regular file of the checkout's
# owner, not what a link points at, and nothing the tests sent on the
# descriptors they had.
set -euo pipefail
mode=$1 source=$(realpath "$2")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
case $mode in stop | cache) ;; *) echo "usage: $0 stop|cache SOURCE BUILD" >&2; exit 2 ;; esac

# The stand-ins, where the namespaces' root (a subordinate id) can read
# them: in a folder of the test's own that is not under /tmp, which the run
# covers with a tmpfs of its own while it makes the root.
standins=$(mktemp -d /var/tmp/plendix-standins.XXXXXX)
trap 'rm -rf "$work" "$standins"' EXIT
chmod 0755 "$standins"
# However the test ends, a SIGKILL or CTest's time limit too, its files go
# with it. As root it runs alone (tests/isolate.sh), and its /tmp and
# /var/tmp are tmpfs that end with it. Another account cannot run it so
# (the run's namespaces need the caller's subordinate ids, which a user
# namespace of the test's own could not hand on): a remover waits on a
# lock that this shell holds, and that the kernel lets go of when it
# ends, however it ends, then removes them. It is detached at once, so
# that CTest's kill of the test's processes leaves it.
exec {alive}>"$work/alive"
flock "$alive"
if [ "$(id -u)" -ne 0 ]; then
    (setsid flock "$work/alive" rm -rf -- "$work" "$standins" </dev/null >/dev/null 2>&1 {alive}>&- &)
fi

# The small project, in the folder $1, whose checkout is the id $2's
# (uid:gid): the run and what it sources, and a test command that does
# what its first argument names: "stay" says it runs and stays, with a
# process of its own; "fail" leaves a failure's picture in a build folder
# and a link to a file of the root in place of another, sends a device
# node and a file of its own as a tar stream on every descriptor it has
# but its standard ones, and fails; "pass" passes. Given to another
# account, as a developer's clone is, its git is told to run a program of
# the checkout's at every look at the work tree (core.fsmonitor), which
# notes who ran it: root must run nothing of it.
token=plendix-run-$$-end
make_project() {
    local project=$1 owner=$2
    mkdir -p "$project/scripts/lib" "$project/harness"
    cp "$source"/scripts/{test-debian13.sh,debian13-root.sh,helpers.sh,packages.sh} "$project/scripts/"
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
    echo "sent by the tests" >sent-by-the-tests
    tar -cf sent.tar -C / dev/null
    tar -rf sent.tar sent-by-the-tests
    for fd in /proc/\$\$/fd/*; do
        [ "\${fd##*/}" -le 2 ] || cat sent.tar 2>/dev/null >&"\${fd##*/}" || true
    done
    exit 1 ;;
pass) echo "the tests passed" ;;
esac
EOF
    git -C "$project" init -q
    git -C "$project" add -A
    if [ "$owner" != "$(id -u):$(id -g)" ]; then
        printf '#!/bin/sh\nid -u >>"%s/ran-as"\n' "$project" >"$project/.git/monitor"
        chmod +x "$project/.git/monitor"
        git -C "$project" config core.fsmonitor "$project/.git/monitor"
        chown -R "$owner" "$project"
    fi
}
owner=$(id -u):$(id -g)
if [ "$(id -u)" -eq 0 ]; then
    # The run gives root its subordinate ids first, if it has none.
    subordinate_ids
    accountless_id=$(unused_id)
fi
project=$work/project
make_project "$project" "$owner"

# Whether the account nobody can change a file that root runs or sources
# here, or any folder on its way (one it owns, one its group nogroup may
# write in, one every account may write in, a sticky folder such as /tmp
# aside, or one with an access control list, which may grant it): then any
# service that runs as nobody could run code as root. The paths it can
# change, on standard output.
nobody_writes_what_root_runs() {
    local file path mode written=""
    for file in "$project"/scripts/*.sh "$project"/scripts/lib/*.sh "$standins/mmdebstrap"; do
        path=$file
        while [ -n "$path" ]; do
            if [ "$(stat -c %u "$path")" -eq 65534 ] || { [ ! -k "$path" ] &&
                [ -n "$(find "$path" -maxdepth 0 \( -perm -o=w -o -perm -g=w -group 65534 \))" ]; } ||
                { mode=$(ls -ld -- "$path") && [ "${mode:10:1}" = + ]; }; then
                [[ " $written " = *" $path "* ]] || written+=" $path"
            fi
            path=${path%/*}
        done
    done
    [ -z "$written" ] || { echo "$written"; return 0; }
    return 1
}

# mmdebstrap ... SUITE - ARCHIVE: a tarball, on standard output, of a root
# of this system's programs that the run and the stand-in test command use
# in it.
cat >"$standins/mmdebstrap" <<EOF
#!/usr/bin/env bash
set -euo pipefail
umask 022
root=\$(mktemp -d)
chmod 0755 "\$root"
for program in bash env sleep git setpriv umount rmdir unshare true find tar mkdir ln cat stat; do
    path=\$(type -P "\$program")
    for file in "\$path" \$(ldd "\$path" | grep -o '/[^ ]*'); do
        cp --parents -L "\$file" "\$root"
    done
done
# As the real root has it (its customize hook): freeglut's source.
mkdir -p "\$root"/{dev,proc,sys,tmp,run,home,etc,usr/src/freeglut/freeglut-0}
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

# The run, with the test's own cache, home and TMPDIR, and SIGINT's default
# action (a script's background job would otherwise ignore it), in a
# session of its own whose leader, its parent, stays until the test has
# looked at what the run left: a session's id is its leader's process id,
# which once free may be any new process's, another test's run's too. The
# leader dies with this shell, and the run with the leader, however they
# end.
#   start_run LOG ARGUMENTS...
# The run's id in $run_pid; its session's in session_of[$run_pid]; its exit status,
# once it has ended, in ${folder_of[$run_pid]}/status.
cache=$work/cache
mkdir -m 0700 "$work/home" "$work/tmp" "$cache"
# How long a run may take to get to where it is stopped: it starts and runs
# dozens of programs on the way (packages looked up, namespaces made, a
# small root copied, packed and unpacked), which on a machine busy with
# other tests takes far longer than any one step.
run_limit=$((wait_limit * 8))
declare -A session_of folder_of
runs=0
start_run() {
    local log=$1 folder=$work/run-$((++runs)) started
    shift
    mkdir "$folder"
    mkfifo "$folder/release"
    # shellcheck disable=SC2016  # the session's shell expands it
    HOME=$work/home XDG_CACHE_HOME=$cache TMPDIR=$work/tmp PATH="$standins:$PATH" RUN=$folder \
        setpriv --pdeathsig KILL setsid bash -c '
            setpriv --pdeathsig KILL env --default-signal=INT bash "$0" "$@" &
            echo $! >"$RUN/pid"
            status=0
            wait $! || status=$?
            echo $status >"$RUN/status"
            read -r _ <"$RUN/release"' "$project/scripts/test-debian13.sh" "$@" \
        >"$log" 2>&1 {alive}>&- &
    started=$!
    # shellcheck disable=SC2317  # called through poll_within
    pid_written() { [ -s "$folder/pid" ]; }
    poll_within "$run_limit" pid_written || { fail "no run started: $(cat "$log")"; finish ""; }
    read -r run_pid <"$folder/pid"
    session_of[$run_pid]=$started folder_of[$run_pid]=$folder
}
# Whether the run $1 has ended.
# shellcheck disable=SC2317  # called through poll_within
run_ended() { [ -s "${folder_of[$1]}/status" ]; }
# Whether the log $1 says $2, or the run $3 has ended.
# shellcheck disable=SC2317
said_or_ended() { grep -q "$2" "$1" || run_ended "$3"; }
# Whether no process of the session $1 is left but its leader.
# shellcheck disable=SC2317
session_gone() {
    local left
    left=$(pgrep -s "$1" || true)
    [ -z "$(grep -vx "$1" <<<"$left" || true)" ]
}
# The user and mount namespaces of the processes of the session $1 that
# are not this test's own, one per line: the run's, whose processes the
# kernel ends with it, in or out of the session. (An account's /proc shows
# the namespaces of its own processes alone; root's, of all.)
namespaces_of() {
    local process kind own
    for process in $(pgrep -s "$1" || true); do
        for kind in user mnt; do
            own=$(readlink "/proc/self/ns/$kind")
            readlink "/proc/$process/ns/$kind" 2>/dev/null | grep -vxF "$own" || true
        done
    done | sort -u
}
# The processes that are in any of the namespaces $1 (a list).
in_namespaces_left() {
    local link
    [ -n "$1" ] || return 0
    for link in /proc/[0-9]*/ns/{user,mnt}; do
        readlink "$link" 2>/dev/null | grep -qxF "$1" && echo "${link%/ns/*}"
    done | sort -u
}
made() { grep -c '^== Debian 13 (trixie) root from' "$1" || true; }
# The cache's files, joined by "|": a finished root, its digest and the
# lock, or at most an unfinished root and the lock.
finished='^debian13-[0-9a-f]+\.tar\|debian13-[0-9a-f]+\.tar\.sha256\|debian13\.lock$'
unfinished='^(debian13-[0-9a-f]+\.tar\.partial\|)?debian13\.lock$'
lock_only='^debian13\.lock$'
being_made='^debian13-[0-9a-f]+\.tar\.partial\|debian13\.lock$'
tarballs() { find "$cache/plendix" -maxdepth 1 -name 'debian13*' -printf '%f\n' | LC_ALL=C sort | paste -sd'|'; }

# Waits for the run $1 (log $2) to end, within the seconds $3 (the suite's
# wait_limit for one stopped), fails the case if it does not end on its own,
# and checks that it left nothing: no process of its session, none in the
# namespaces it had ($run_namespaces), nothing in its TMPDIR, and, as root,
# whose /tmp is the test's own, nothing there but the test's folder.
run_namespaces=""
ended_cleanly() {
    local pid=$1 log=$2 limit=${3:-$wait_limit} status=1 session=${session_of[$1]} left release
    if ! poll_within "$limit" run_ended "$pid"; then
        fail "$case_name: the run did not end: $(cat "$log")"
        pkill -KILL -s "$session" 2>/dev/null || true
    fi
    poll_within "$wait_limit" session_gone "$session" ||
        fail "$case_name: processes of the run are left:" \
            "$(pgrep -a -s "$session" | grep -v "^$session " || true)"
    # shellcheck disable=SC2317  # called through poll_within
    namespaces_gone() { [ -z "$(in_namespaces_left "$run_namespaces")" ]; }
    poll_within "$wait_limit" namespaces_gone ||
        fail "$case_name: processes are left in the run's namespaces:" \
            "$(in_namespaces_left "$run_namespaces")"
    run_namespaces=""
    # The session's leader last, and with it the session's id.
    left=$(pgrep -s "$session" | grep -vx "$session" || true)
    # shellcheck disable=SC2086  # a list of process ids
    [ -z "$left" ] || kill -KILL $left 2>/dev/null || true
    # Released (opened for reading too, so that this never waits for it).
    exec {release}<>"${folder_of[$pid]}/release"
    echo >&"$release"
    wait "$session" 2>/dev/null || true
    exec {release}>&-
    read -r status <"${folder_of[$pid]}/status" 2>/dev/null || true
    [ -z "$(ls -A "$work/tmp")" ] || fail "$case_name: left in TMPDIR: $(ls -A "$work/tmp")"
    if [ "$(id -u)" -eq 0 ]; then
        left=$(comm -13 <(echo "$tmp_before") <(tmp_listing))
        [ -z "$left" ] || fail "$case_name: left in /tmp: $left"
    fi
    return "$status"
}
tmp_listing() { find /tmp -mindepth 1 -maxdepth 1 | LC_ALL=C sort; }
tmp_before=$(tmp_listing)

case $mode in
stop)
    if [ "$(id -u)" -eq 0 ] && written=$(nobody_writes_what_root_runs); then
        fail "nobody can write what root runs here:$written"
        finish ""
    fi
    while read -r signal phase expected; do
        case_name="SIG$signal while $phase"
        rm -rf "${cache:?}"/*
        marker="the tests run" making="" other=""
        [ "$phase" = tests ] || marker="the root is being made" making=stay
        if [ "$phase" = waiting ]; then
            # Another run makes the root, and stays.
            STANDIN_MAKING=stay start_run "$work/log-other" pass
            other=$run_pid
            poll_within "$run_limit" said_or_ended "$work/log-other" "$marker" "$other" || true
            marker="waiting for another run" making=""
        fi
        STANDIN_MAKING=$making start_run "$work/log" stay
        poll_within "$run_limit" said_or_ended "$work/log" "$marker" "$run_pid" || true
        if ! grep -q "$marker" "$work/log"; then
            fail "$case_name: the run never got there: $(cat "$work/log")"
            pkill -KILL -s "${session_of[$run_pid]}" 2>/dev/null || true
            ended_cleanly "$run_pid" "$work/log" || true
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
        run_namespaces=$(namespaces_of "${session_of[$run_pid]}")
        [ "$phase" = waiting ] || [ -n "$run_namespaces" ] ||
            fail "$case_name: no namespace of the run's was found"
        kill "-$signal" "$run_pid"
        status=0
        ended_cleanly "$run_pid" "$work/log" || status=$?
        [ "$status" -eq "$expected" ] ||
            fail "$case_name: the run ended with status $status, not $expected: $(cat "$work/log")"
        # A stop while the root is made leaves none, but for SIGKILL, which
        # leaves at most what was made of it; a stop while waiting leaves the
        # other run's alone.
        left=$(tarballs) expect=$lock_only
        [ "$phase" != tests ] || expect=$finished
        [ "$phase" != making ] || [ "$signal" != KILL ] || expect=$unfinished
        [ "$phase" != waiting ] || expect=$being_made
        [[ $left =~ $expect ]] || fail "$case_name: the cache holds $left"
        if [ -n "$other" ]; then
            run_namespaces=$(namespaces_of "${session_of[$other]}")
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
    # A failed run keeps its picture as the caller's file, not what a link
    # points at, and nothing that the tests sent, a device node least of
    # all.
    case_name="a failed run"
    status=0
    start_run "$work/log" fail
    ended_cleanly "$run_pid" "$work/log" "$run_limit" || status=$?
    [ "$status" -eq 1 ] ||
        fail "$case_name: the run ended with status $status, not 1: $(cat "$work/log")"
    kept=$project/build-debian13
    if ! { [ -f "$kept/build-gnome-shell-test.png" ] && [ ! -L "$kept/build-gnome-shell-test.png" ] &&
        [ "$(cat "$kept/build-gnome-shell-test.png")" = picture ]; }; then
        fail "$case_name: the picture was not kept: $(ls -lR "$kept" 2>&1)"
    else
        owned=$(stat -c %u:%g "$kept" "$kept/build-gnome-shell-test.png" | sort -u)
        [ "$owned" = "$owner" ] || fail "$case_name: what was kept is $owned's, not $owner's"
    fi
    [ "$(ls -A "$kept" 2>&1)" = build-gnome-shell-test.png ] ||
        fail "$case_name: more was kept than the picture: $(ls -lA "$kept" 2>&1)"
    devices=$(find "$project" \( -type b -o -type c \) -printf '%p ')
    [ -z "$devices" ] || fail "$case_name: a device node was made: $devices"
    if [ "$(id -u)" -eq 0 ]; then
        # Root runs nothing of a checkout that another account can change:
        # one of an id that no account has, and one of root's own whose
        # .git file names a git folder of that id's (as a worktree's does),
        # whose configuration git would read.
        for case_name in "root on another account's checkout" \
            "root on a checkout whose git folder is another account's"; do
            project=$work/project-other-${#case_name}
            make_project "$project" "$accountless_id:$accountless_id"
            if [[ $case_name == *"git folder"* ]]; then
                mv "$project/.git" "$project.git"
                chown -R 0:0 "$project"
                git config --file "$project.git/config" core.fsmonitor "$project.git/monitor"
                echo "gitdir: $project.git" >"$project/.git"
            fi
            status=0
            start_run "$work/log" pass
            ended_cleanly "$run_pid" "$work/log" "$run_limit" || status=$?
            { [ "$status" -eq 1 ] &&
                grep -q "run as root, it runs only a checkout that root alone can change" "$work/log"; } ||
                fail "$case_name: the run did not refuse it (status $status): $(cat "$work/log")"
            ! grep -q "the tests passed" "$work/log" || fail "$case_name: its tests ran"
            [ ! -e "$project/ran-as" ] ||
                fail "$case_name: its git program ran, as $(sort -u "$project/ran-as" | paste -sd,)"
        done
    fi
    finish "stops cleanly"
    ;;
cache)
    # Each case: what is done first, how many roots the run must make, and
    # what it is.
    while IFS='|' read -r before makes case_name; do
        status=0
        case $before in
        cold) rm -rf "${cache:?}"/* ;;
        warm) ;;
        old) touch -d '8 days ago' "$cache"/plendix/debian13-*.tar ;;
        cut) truncate -s -10240 "$cache"/plendix/debian13-*.tar ;;
        stopped)
            rm -rf "${cache:?}"/*
            STANDIN_MAKING=stay start_run "$work/log" pass
            poll_within "$run_limit" said_or_ended "$work/log" "the root is being made" "$run_pid" || true
            kill -KILL "$run_pid"
            ended_cleanly "$run_pid" "$work/log" || true
            ;;
        esac
        start_run "$work/log" pass
        ended_cleanly "$run_pid" "$work/log" "$run_limit" || status=$?
        { [ "$status" -eq 0 ] && grep -q "the tests passed" "$work/log"; } ||
            fail "$case_name: the run failed ($status): $(cat "$work/log")"
        [ "$(made "$work/log")" -eq "$makes" ] ||
            fail "$case_name: the run made $(made "$work/log") roots, not $makes: $(cat "$work/log")"
        [[ $(tarballs) =~ $finished ]] ||
            fail "$case_name: the cache holds $(tarballs), not one root and its lock"
    done <<TABLE
cold|1|a cold cache
warm|0|a warm cache
old|1|a root a week old
cut|1|a root cut short
stopped|1|a root a stopped run left unfinished
TABLE
    # Two runs at once, on a cold cache: one makes the root, the other
    # waits for it and takes it.
    case_name="two runs at once"
    rm -rf "${cache:?}"/*
    start_run "$work/log-1" pass
    first=$run_pid
    start_run "$work/log-2" pass
    for n in 1 2; do
        status=0
        pid=$first
        [ $n = 1 ] || pid=$run_pid
        ended_cleanly "$pid" "$work/log-$n" "$run_limit" || status=$?
        { [ "$status" -eq 0 ] && grep -q "the tests passed" "$work/log-$n"; } ||
            fail "$case_name: run $n failed ($status): $(cat "$work/log-$n")"
    done
    [ $(($(made "$work/log-1") + $(made "$work/log-2"))) -eq 1 ] ||
        fail "$case_name: not one root made between them: $(cat "$work/log-1" "$work/log-2")"
    finish "keeps its root as it should"
    ;;
esac
