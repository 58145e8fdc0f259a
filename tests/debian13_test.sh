#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks how the Debian 13 leg (scripts/test-debian13.sh) stops, as root:
#   debian13_test.sh stop SOURCE BUILD
# The leg runs as it is, on a small project of the test's own: a checkout
# owned by another user than root (as a developer's clone run with sudo
# is), whose scripts/test.sh stands in for the test command, and with a
# stand-in mmdebstrap that makes a small root of this system's own bash,
# env, sleep and git, with no network, and a temporary folder that it
# leaves, as mmdebstrap leaves its keyring's when it is killed. Once the root is there, the test
# mounts a folder of its own inside it, from this namespace (where the
# leg's cleanup runs) and from the same file system, so that only the
# cleanup's unmounting first keeps its files. The leg is sent SIGTERM, then
# in another run SIGINT, while the root is being made and while the tests
# run there: each time it must end with the signal's status, leaving no
# root under /var/tmp, no temporary files, no process of its own and no
# mount, and the folder
# mounted inside must keep its files. While the tests run, neither the
# tests' own user id nor nobody may read or write in the root from outside
# it.
set -euo pipefail
mode=$1 source=$(realpath "$2")
needs_root="the leg makes roots, mounts and namespaces"
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

[ "$mode" = stop ] || { echo "usage: $0 stop SOURCE BUILD" >&2; exit 2; }

# The small project: the leg and what it sources, and a test command that
# leaves a failure's picture in a build folder and a link to a file of the
# root in place of another, says it runs, leaves a process of its own and
# keeps writing in the root.
# Ended with a mark, so that no other run's token (a longer process id)
# matches it.
token=plendix-leg-$$-end
project=$work/project
mkdir -p "$project/scripts/lib"
cp "$source/scripts/test-debian13.sh" "$source/scripts/helpers.sh" "$source/scripts/packages.sh" \
    "$project/scripts/"
cp "$source"/scripts/lib/*.sh "$project/scripts/lib/"
mkdir -p "$project/harness"
cp "$source/harness/process.h" "$project/harness/"
cat >"$project/scripts/test.sh" <<EOF
mkdir /plendix/build /plendix/build-sanitize
echo picture >/plendix/build/gnome-shell-test.png
ln -s /etc/shadow /plendix/build-sanitize/gnome-shell-test.png
bash -c 'exec -a $token sleep 1000' &
echo running >/plendix/running
while :; do echo \$RANDOM >/plendix/busy; sleep 0.01; done
EOF
git -C "$project" init -q
git -C "$project" add -A
chown -R 1000:1000 "$project"

# A folder of the test's, with a file that must survive every run, on the
# file system that holds the roots.
canary=$(mktemp -d /var/tmp/plendix-canary.XXXXXX)
# However the test ends, nothing of it is left: a leg still running is
# ended, what the stand-ins left is killed, and the root of the case that
# ran is removed (what is mounted in it unmounted first), then the canary.
leg="" outer=""
# shellcheck disable=SC2317  # the EXIT trap
end_test() {
    if [ -n "$leg" ] && kill -0 "$leg" 2>/dev/null; then
        kill -TERM "$leg" 2>/dev/null || true
        wait_within "$leg" "$patience" || true
    fi
    pkill -KILL -f "$token" 2>/dev/null || true
    [ -z "$outer" ] || remove_tree "$outer" || true
    rm -rf "$work" "$canary" "${TMPDIR:-/tmp}/$token".*
}
trap end_test EXIT
echo keep >"$canary/file"

# mmdebstrap ... SUITE ROOT ARCHIVE: the root from this system's programs.
# While $work/making exists it then says so and stays, as a slow mmdebstrap
# does.
mkdir "$work/bin"
cat >"$work/bin/mmdebstrap" <<EOF
#!/usr/bin/env bash
set -euo pipefail
root=\${*: -2:1}
mkdir -p "\$root"
# A temporary folder of its own, as mmdebstrap makes one for its keyring.
mktemp -d -t $token.XXXXXX >/dev/null
for program in bash env sleep git mkdir ln; do
    path=\$(command -v "\$program")
    for file in "\$path" \$(ldd "\$path" | grep -o '/[^ ]*'); do
        cp --parents -L "\$file" "\$root"
    done
done
mkdir -p "\$root/dev" "\$root/proc" "\$root/sys" "\$root/tmp" "\$root/run" "\$root/home" \
    "\$root/etc/sudoers.d"
touch "\$root/etc/passwd" "\$root/etc/group" "\$root/etc/shadow"
if [ -e "$work/making" ]; then
    touch "\$root/making"
    exec -a $token sleep 1000
fi
EOF
chmod +x "$work/bin/mmdebstrap"

# The leg's root, once the marker $1 is in it (making, or plendix/running
# once the tests run there); other roots may be there, another leg's.
root=""
# shellcheck disable=SC2317  # called through poll_within
marked() {
    local marker
    for marker in /var/tmp/plendix-debian13.*/root/"$1"; do
        # Only a folder the leg can have made: root's, not a link (and in
        # /var/tmp, whose sticky bit keeps others from renaming it), so that
        # no other account can hand the test a folder to remove.
        if [ -e "$marker" ] && ! grep -qxF "${marker%/root/"$1"}" <<<"$roots_before" &&
            [ ! -L "${marker%/root/"$1"}" ] && [ "$(stat -c %u "${marker%/root/"$1"}")" = 0 ]; then
            root=${marker%/"$1"}
            outer=${root%/root}
            return 0
        fi
    done
    return 1
}
# Whether the leg's root holds the marker $marker yet, or the leg has ended.
# shellcheck disable=SC2317  # called through poll_within
there_or_ended() { marked "$marker" || ! kill -0 "$leg" 2>/dev/null; }

# What is left of the leg: processes whose root is (or was) the leg's, and
# the ones the stand-ins left; each ended here once reported.
left_processes() {
    local left process
    left=$(pgrep -f "$token" || true)
    for process in /proc/[0-9]*; do
        case $(readlink "$process/root" 2>/dev/null || true) in
        "$root" | "$root (deleted)") left+=" ${process#/proc/}" ;;
        esac
    done
    echo "${left//$'\n'/ }"
}

# The signal, when it is sent, and the status the leg must end with.
while read -r signal phase status; do
    case_name="SIG$signal while $phase"
    rm -f "$work/making"
    [ "$phase" = tests ] || touch "$work/making"
    marker=making
    [ "$phase" = tests ] && marker=plendix/running
    roots_before=$(find /var/tmp -maxdepth 1 -name 'plendix-debian13.*' | LC_ALL=C sort)
    root="" outer=""

    # git here reads the checkout that another user owns, as a developer
    # who runs it with sudo has told it to; the root's git is told nothing.
    # Started with the default action for SIGINT, which a background job
    # of a script would otherwise ignore.
    GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0="$project" \
        PATH="$work/bin:$PATH" env --default-signal=INT \
        bash "$project/scripts/test-debian13.sh" >"$work/log" 2>&1 &
    leg=$!
    poll_within "$patience" there_or_ended || true
    if [ -z "$root" ]; then
        kill -TERM "$leg" 2>/dev/null || true
        wait_within "$leg" "$patience" || true
        fail "$case_name: the leg never got there: $(cat "$work/log")"
        continue
    fi

    # The canary, mounted from here, on the roots' file system.
    mkdir "$root/canary mount"
    mount --bind "$canary" "$root/canary mount"

    # From outside the root, no account may read or write in it: not
    # nobody, and not the tests' own user id, which owns the checkout.
    if [ "$phase" = tests ]; then
        test_id=$(stat -c %u "$root/plendix")
        [ "$test_id" -ne 0 ] || fail "$case_name: the checkout in the root is root's"
        if getent passwd "$test_id" >/dev/null || getent group "$test_id" >/dev/null; then
            fail "$case_name: the tests' user id $test_id is an account's or a group's here"
        fi
        # What is tried is there, and the accounts can be taken on.
        cat "$root/plendix/scripts/test.sh" >/dev/null ||
            fail "$case_name: no test command in the root to try to read"
        setpriv --reuid=65534 --regid=65534 --clear-groups true ||
            fail "$case_name: cannot act as another account here"
        for id in "$test_id" 65534; do
            ! setpriv --reuid="$id" --regid="$id" --clear-groups cat "$root/plendix/scripts/test.sh" \
                >/dev/null 2>&1 || fail "$case_name: user id $id can read in the root from outside"
            ! setpriv --reuid="$id" --regid="$id" --clear-groups touch "$root/plendix/planted" \
                2>/dev/null || fail "$case_name: user id $id can write in the root from outside"
        done
    fi

    kill "-$signal" "$leg"
    ended=0
    wait_within "$leg" "$patience" || ended=$?
    [ "$ended" -eq "$status" ] ||
        fail "$case_name: the leg ended with status $ended, not $status: $(cat "$work/log")"
    [ ! -e "$outer" ] || fail "$case_name: its root is left: $(find "$outer" -maxdepth 3 | head -20)"
    left=$(left_processes)
    if [ -n "${left// /}" ]; then
        # shellcheck disable=SC2086  # a list of process ids
        fail "$case_name: processes of the leg are left: $(ps -o pid=,args= -p ${left// /,})"
        # shellcheck disable=SC2086
        kill -KILL $left 2>/dev/null || true
    fi
    stray=$(find "${TMPDIR:-/tmp}" -maxdepth 1 -name "$token.*")
    [ -z "$stray" ] || fail "$case_name: the root's maker left its temporary files: $stray"
    mounts_under "$outer" mounts
    [ ${#mounts[@]} -eq 0 ] || fail "$case_name: a mount is left: ${mounts[*]}"
    [ "$(cat "$canary/file" 2>/dev/null)" = keep ] ||
        fail "$case_name: the folder mounted in the root lost its files"
    # Stopped while the tests ran, the leg keeps the failure's picture, as
    # a file of the checkout's owner, and nothing a link points at.
    kept=$project/build-debian13
    if [ "$phase" = tests ]; then
        if ! { [ -f "$kept/build-gnome-shell-test.png" ] && [ ! -L "$kept/build-gnome-shell-test.png" ] &&
            [ "$(cat "$kept/build-gnome-shell-test.png")" = picture ]; }; then
            fail "$case_name: the picture was not kept: $(ls -lR "$kept" 2>&1)"
        fi
        owners=$(stat -c %u:%g "$kept" "$kept/build-gnome-shell-test.png" | sort -u)
        [ "$owners" = 1000:1000 ] || fail "$case_name: what was kept is owned by $owners, not the checkout's owner"
        [ ! -e "$kept/build-sanitize-gnome-shell-test.png" ] ||
            fail "$case_name: a link's target was kept"
    fi
    rm -rf "$kept"
    if [ -e "$outer" ]; then
        remove_tree "$outer" || fail "$case_name: its root cannot be removed"
    fi
done <<TABLE
TERM making 143
INT making 130
TERM tests 143
INT tests 130
TABLE
finish "stops cleanly"
