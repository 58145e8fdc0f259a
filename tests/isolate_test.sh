#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks how a test runs alone (tests/isolate.sh), as whoever runs it:
#   isolate_test.sh isolated SOURCE BUILD
# Two tests run at once, each writing the same name in /tmp, marking the
# root window of its display and leaving a process behind: neither sees
# the other's file or mark, and what each left is gone when it ends. A test
# of a project and a build folder in /tmp, run from a folder there with
# its TMPDIR there, still finds them all, and a sanitizer log path there
# with "&" and "[" in it stays that path. A test that is stopped (the launcher killed, as CTest kills a
# test that runs out of time) takes everything it started with it. The tests' processes are
# known by a mark of this run in their command lines.
set -euo pipefail
source=$(realpath "$2") build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
[ "$1" = isolated ] || { echo "usage: $0 isolated SOURCE BUILD" >&2; exit 2; }
isolate=$source/tests/isolate.sh
mark=plendix-alone-$$-$RANDOM
# Where the tests and this one meet: not in /tmp, which is each test's own.
meet=$(mktemp -d "$build/alone-test.XXXXXX")
trap 'rm -rf "$work" "$meet"' EXIT

# A test: writes its name into /tmp/plendix-fixed, marks its display's
# root window with it, leaves a process behind, waits until both tests
# have got that far (the file go), then says what it sees.
# shellcheck disable=SC2016  # the test's own shell expands it
test_body='
    echo "$1" >/tmp/plendix-fixed
    xprop -root -f PLENDIX_ALONE 8s -set PLENDIX_ALONE "$1"
    (exec -a "$2-left" sleep 1000) &
    touch "$3/ready-$1"
    until [ -e "$3/go" ]; do sleep 0.1; done
    echo "file: $(cat /tmp/plendix-fixed)"
    echo "display: $(xprop -root PLENDIX_ALONE)"
'
for name in one two; do
    "$isolate" bash -c "$test_body" test "$name" "$mark" "$meet" >"$work/$name.log" 2>&1 &
    eval "test_$name=\$!"
done
# shellcheck disable=SC2317  # called through poll_within
both_ready() { [ -e "$meet/ready-one" ] && [ -e "$meet/ready-two" ]; }
# shellcheck disable=SC2317
left_running() { pgrep -f "^$mark-left" >/dev/null; }
# shellcheck disable=SC2317
none_left() { ! pgrep -f "^$mark" >/dev/null; }
if poll_within "$wait_limit" both_ready; then
    left_running || fail "no test left a process running while it ran"
else
    fail "the tests did not both get ready"
fi
touch "$meet/go"
# shellcheck disable=SC2154  # set by eval above
for pair in "one:$test_one" "two:$test_two"; do
    name=${pair%%:*}
    status=0
    wait "${pair#*:}" || status=$?
    [ "$status" -eq 0 ] || fail "test $name ended with status $status: $(cat "$work/$name.log")"
    grep -qx "file: $name" "$work/$name.log" ||
        fail "test $name did not read its own /tmp/plendix-fixed: $(cat "$work/$name.log")"
    grep -qx "display: PLENDIX_ALONE(STRING) = \"$name\"" "$work/$name.log" ||
        fail "test $name did not see its own display's mark: $(cat "$work/$name.log")"
done
[ ! -e /tmp/plendix-fixed ] || fail "a test wrote into the /tmp it was started from"
poll_within "$wait_limit" none_left || fail "what the tests left still runs: $(pgrep -af "^$mark")"

# A project and a build folder in /tmp, and a test run from a folder of
# the build tree with its TMPDIR there too: the project and the whole
# build folder are still there for it, by their paths; its TMPDIR is its
# own /tmp; a sanitizer's log path keeps every character of the path
# given, "&" and "[" too, and gets a suffix of the test's own.
mkdir -p "$work/project" "$work/build/tests"
cp -r "$source/tests" "$source/scripts" "$source/harness" "$work/project/"
touch "$work/build/CMakeCache.txt"
echo here >"$work/build/probe"
logs="$work/a&b[c]"
# shellcheck disable=SC2016  # the test's own shell expands it
seen=$(cd "$work/build/tests" && TMPDIR=$work ASAN_OPTIONS="x=1:log_path=$logs/asan:y=2" \
    "$work/project/tests/isolate.sh" bash -c \
    'cat "$0/probe" && echo "$TMPDIR" && mktemp -d && echo "$ASAN_OPTIONS"' "$work/build" 2>&1) ||
    fail "a test run from $work/build/tests failed: $seen"
[[ $seen =~ ^here$'\n'/tmp$'\n'/tmp/tmp\.[^$'\n']*$'\n'(.*)$ ]] ||
    fail "a test run from $work/build/tests saw: $seen"
asan=${BASH_REMATCH[1]:-}
[[ $asan =~ ^x=1:log_path=(.*)-[0-9]+:y=2$ && ${BASH_REMATCH[1]} = "$logs/asan" ]] ||
    fail "a log path in $logs came to the test as: $asan"

# A test stopped while it runs, as CTest stops one that runs out of time.
# shellcheck disable=SC2016  # the test's own shell expands it
"$isolate" bash -c '(exec -a "$1-left" sleep 1000) & exec -a "$1-test" sleep 1000' test "$mark" &
stopped=$!
# shellcheck disable=SC2317
both_running() { pgrep -f "^$mark-left" >/dev/null && pgrep -f "^$mark-test" >/dev/null; }
poll_within "$wait_limit" both_running || fail "the stopped test never ran"
kill -KILL "$stopped"
wait "$stopped" 2>/dev/null || true
poll_within "$wait_limit" none_left || fail "a stopped test's processes still run: $(pgrep -af "^$mark")"
pkill -KILL -f "^$mark" 2>/dev/null || true

finish "each test alone"
