#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks the scripts' shared helpers on small fixtures:
#   helpers_test.sh archive SOURCE BUILD   the Debian archive is found in
#                                          apt's sources of either form, and
#                                          its absence is said plainly
set -euo pipefail
mode=$1
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

case $mode in
archive)
    cat >"$work/debian.sources" <<'SOURCES'
Types: deb
URIs: http://security.example/debian-security
Suites: trixie-security
Components: main

Types: deb-src
URIs: http://source.example/debian
Suites: trixie
Components: main

Types: deb
URIs: http://mirror.example/debian
Suites: trixie trixie-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    cat >"$work/sources.list" <<'SOURCES'
# deb http://commented.example/debian trixie main
deb-src http://source.example/debian trixie main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.example/debian-security trixie-security main
deb [arch=amd64] http://oneline.example/debian trixie main
SOURCES
    : >"$work/empty.list"
    # The codename, the files in the order given, and the archive expected.
    while read -r codename files expected; do
        IFS=, read -r -a list <<<"$files"
        found=$(debian_archive "$codename" "${list[@]}" 2>/dev/null || echo "(none)")
        [ "$found" = "$expected" ] ||
            fail "debian_archive $codename ${list[*]}: '$found', not '$expected'"
    done <<TABLE
trixie $work/debian.sources http://mirror.example/debian
trixie-updates $work/debian.sources http://mirror.example/debian
trixie $work/sources.list http://oneline.example/debian
trixie $work/missing.sources,$work/sources.list http://oneline.example/debian
trixie $work/empty.list,$work/debian.sources http://mirror.example/debian
bookworm $work/debian.sources,$work/sources.list (none)
trixie $work/empty.list (none)
TABLE
    # Where there is none, it says what it needs.
    said=$(debian_archive bookworm "$work/empty.list" 2>&1 >/dev/null || true)
    grep -q 'no deb entry for bookworm' <<<"$said" || fail "no plain word when there is no entry: $said"
    # This system's own sources name one.
    [ -n "$(system_archive)" ] || fail "this system's apt sources name no archive"
    ;;
*)
    echo "usage: $0 archive SOURCE BUILD" >&2
    exit 2
    ;;
esac
finish "as expected"
