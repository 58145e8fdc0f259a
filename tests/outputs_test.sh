#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks that the output files of the programs the harness starts are the
# test process's own even where another test process has its id, in a PID
# namespace of its own:
#   outputs_test.sh namespaces SOURCE BUILD
# Two test processes (tests/tell_output.cpp), each the first process of a
# PID namespace of its own and so both of id 1, start a program that names
# the file its output goes to, and stay until told to end: the two files
# must be two, each holding what its own program wrote.
set -euo pipefail
mode=$1 build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

[ "$mode" = namespaces ] || { echo "usage: $0 namespaces SOURCE BUILD" >&2; exit 2; }
tell=$build/tests/tell-output
[ -x "$tell" ] || { fail "$tell is not built"; finish ""; }

# However the test ends, the test processes are told to end, and the
# throwaway folder goes (what still runs ends with the test's namespaces).
tellers=()
trap 'touch "$work/end"; rm -rf "$work"' EXIT

for n in 1 2; do
    # A user namespace of the caller's own id, so that no root is needed.
    unshare --user --map-current-user --pid --fork --mount-proc --kill-child "$tell" "$work/end" \
        >"$work/told-$n" 2>&1 &
    tellers+=("$!")
done

# Whether both have printed a whole line: their id and the file.
# shellcheck disable=SC2317  # called through poll_within
both_told() {
    local n line
    for n in 1 2; do
        { read -r line <"$work/told-$n"; } 2>/dev/null || return 1
        [ -n "$line" ] || return 1
    done
}
if ! poll_within "$wait_limit" both_told; then
    fail "the test processes did not both name their output: $(cat "$work"/told-*)"
    finish ""
fi
ids=() files=()
for n in 1 2; do
    read -r id file <"$work/told-$n"
    if ! [[ $id =~ ^[0-9]+$ && $file == /* ]]; then
        fail "test process $n named no output file: $(cat "$work/told-$n")"
        continue
    fi
    ids+=("$id") files+=("$file")
    [ "$(cat "$file" 2>/dev/null)" = "$file" ] ||
        fail "$file does not hold what its program wrote: $(cat "$file" 2>&1)"
done
if [ ${#files[@]} -eq 2 ]; then
    [ "${ids[*]}" = "1 1" ] || fail "the test processes are not both of id 1: ${ids[*]}"
    [ "${files[0]}" != "${files[1]}" ] || fail "both test processes' programs wrote to ${files[0]}"
fi

touch "$work/end"
for n in 1 2; do
    status=0
    if poll_within "$wait_limit" process_ended "${tellers[n - 1]}"; then
        wait "${tellers[n - 1]}" || status=$?
    else
        status="none: it did not end when told"
    fi
    [ "$status" = 0 ] || fail "test process $n ended with status $status: $(cat "$work/told-$n")"
done
tellers=()

finish "each test process's own"
