#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks the scripts' shared helpers on small fixtures:
#   helpers_test.sh archive SOURCE BUILD   the Debian archive is found in
#                                          apt's sources of either form, and
#                                          its absence is said plainly
#   helpers_test.sh build SOURCE BUILD     one build folder serves the viewer
#                                          alone, then the benchmark (as
#                                          scripts/run.sh, then bench/run.sh)
set -euo pipefail
mode=$1 source=$(realpath "$2")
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
build)
    # The viewer alone, as scripts/run.sh builds it (the tests off); then the
    # benchmark's programs, as bench/run.sh builds them, in the same folder.
    cd "$source"
    export PLENDIX_BUILD_DIR=$work/build
    build_targets OFF plendix >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "the viewer alone does not build"; }
    [ -x "$work/build/plendix" ] || fail "no viewer was built"
    build_targets ON plendix bare-loop swapcount plendix-bench >"$work/log" 2>&1 ||
        { cat "$work/log" >&2; fail "the benchmark does not build where the viewer was built alone"; }
    [ -x "$work/build/bench/plendix-bench" ] || fail "no benchmark was built"
    # And a folder with the tests keeps them for the viewer alone.
    build_targets OFF plendix >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "the viewer no longer builds"; }
    [ "$(sed -n 's/^PLENDIX_BUILD_TESTS:BOOL=//p' "$work/build/CMakeCache.txt")" = ON ] ||
        fail "building the viewer alone turned the tests off again"
    ;;
*)
    echo "usage: $0 archive|build SOURCE BUILD" >&2
    exit 2
    ;;
esac
finish "as expected"
