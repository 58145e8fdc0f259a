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
# env, sleep and git, with no network. Once the tests run inside the root,
# the leg is sent SIGTERM: it must end, leaving no root under /var/tmp, no
# process of its own and no mount.
set -euo pipefail
mode=$1 source=$(realpath "$2")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

[ "$mode" = stop ] || { echo "usage: $0 stop SOURCE BUILD" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { fail "needs root, as the leg does"; finish "stops cleanly"; }

# The small project: the leg and what it sources, and a test command that
# says it runs, leaves a process of its own and keeps writing in the root.
token=plendix-leg-$$
project=$work/project
mkdir -p "$project/scripts/lib"
cp "$source/scripts/test-debian13.sh" "$source/scripts/helpers.sh" "$source/scripts/packages.sh" \
    "$project/scripts/"
cp "$source"/scripts/lib/*.sh "$project/scripts/lib/"
mkdir -p "$project/harness"
cp "$source/harness/process.h" "$project/harness/"
cat >"$project/scripts/test.sh" <<EOF
bash -c 'exec -a $token sleep 1000' &
echo running >/plendix/running
while :; do echo \$RANDOM >/plendix/busy; sleep 0.01; done
EOF
git -C "$project" init -q
git -C "$project" add -A
chown -R 1000:1000 "$project"

# mmdebstrap ... SUITE ROOT ARCHIVE: the root from this system's programs.
mkdir "$work/bin"
cat >"$work/bin/mmdebstrap" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
root=${*: -2:1}
for program in bash env sleep git; do
    path=$(command -v "$program")
    for file in "$path" $(ldd "$path" | grep -o '/[^ ]*'); do
        cp --parents -L "$file" "$root"
    done
done
mkdir -p "$root/dev" "$root/proc" "$root/sys" "$root/tmp"
EOF
chmod +x "$work/bin/mmdebstrap"

# Other roots may be there, another leg's: this leg's root is the new one.
roots_before=$(find /var/tmp -maxdepth 1 -name 'plendix-debian13.*' | LC_ALL=C sort)
# git here reads the checkout that another user owns, as a developer who
# runs it with sudo has told it to; the root's git is told nothing.
GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0="$project" \
    PATH="$work/bin:$PATH" bash "$project/scripts/test-debian13.sh" >"$work/log" 2>&1 &
leg=$!

# The leg's root, once its tests run there.
root=""
running() {
    local marker
    for marker in /var/tmp/plendix-debian13.*/plendix/running; do
        if [ -e "$marker" ] && ! grep -qxF "${marker%/plendix/running}" <<<"$roots_before"; then
            root=${marker%/plendix/running}
            return 0
        fi
    done
    return 1
}
for ((tenth = 0; tenth < patience * 10; tenth++)); do
    if running || ! kill -0 "$leg" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ -z "$root" ]; then
    kill -TERM "$leg" 2>/dev/null || true
    wait "$leg" || true
    fail "the tests never ran in the root:"
    cat "$work/log" >&2
    finish "stops cleanly"
fi

kill -TERM "$leg"
status=0
wait "$leg" || status=$?
[ "$status" -eq 143 ] || fail "the leg ended with status $status after SIGTERM, not 143"
[ ! -e "$root" ] || fail "its root is left: $(find "$root" -maxdepth 2 | head -20)"
# Its processes: any whose root is (or was) the leg's, and the one the
# stand-in left running in the background. Any left are ended here.
left=$(pgrep -f "$token" || true)
for process in /proc/[0-9]*; do
    case $(readlink "$process/root" 2>/dev/null || true) in
    "$root" | "$root (deleted)") left+=" ${process#/proc/}" ;;
    esac
done
if [ -n "${left// /}" ]; then
    # shellcheck disable=SC2086  # a list of process ids
    fail "processes of the leg are left: $(ps -o pid=,args= -p ${left// /,})"
    # shellcheck disable=SC2086
    kill -KILL $left 2>/dev/null || true
fi
! grep -qF " $root/" /proc/self/mountinfo ||
    fail "a mount is left: $(grep -F " $root/" /proc/self/mountinfo)"
finish "stops cleanly"
