#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks the run command's own line when there is no display to open
# (scripts/check-display.sh, which scripts/run.sh runs first):
#   display_check_test.sh unreachable SOURCE BUILD
# With no DISPLAY, and with one that no server answers, it says so in one
# line, naming what to do, and ends with status 1.
set -euo pipefail
mode=$1 source=$(realpath "$2")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
[ "$mode" = unreachable ] || { echo "usage: $0 unreachable SOURCE BUILD" >&2; exit 2; }

while read -r case_name display; do
    status=0
    if [ "$display" = none ]; then
        said=$(env -u DISPLAY bash "$source/scripts/check-display.sh" 2>&1) || status=$?
    else
        said=$(DISPLAY=$display bash "$source/scripts/check-display.sh" 2>&1) || status=$?
    fi
    [ "$status" -eq 1 ] || fail "$case_name: ended with status $status, not 1"
    [[ $said =~ ^plendix:\ no\ X\ display\ can\ be\ reached\ .*xvfb-run && $said != *$'\n'* ]] ||
        fail "$case_name: said: $said"
done <<TABLE
no-display none
unreachable-display :97
TABLE
finish "says so"
