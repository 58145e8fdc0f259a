#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks the scripts' shared helpers on small fixtures:
#   helpers_test.sh archive SOURCE BUILD   the Debian archive is the one apt
#                                          knows as Debian's, and its absence
#                                          is said plainly
#   helpers_test.sh build SOURCE BUILD     one build folder serves the viewer
#                                          alone, then the benchmark (as
#                                          scripts/run.sh, then bench/run.sh)
#   helpers_test.sh against SOURCE BUILD   bench/run.sh --against builds the
#                                          earlier viewer as this one is
#                                          built, or refuses, naming the
#                                          option it cannot carry over
#   helpers_test.sh not-run SOURCE BUILD   a ctest run in which a test did
#                                          not run fails, naming it, as
#                                          does one whose results cannot
#                                          be read
set -euo pipefail
mode=$1 source=$(realpath "$2")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

case $mode in
archive)
    # A private apt configuration: a vendor's repository that uses Debian's
    # codename (and label), in a file that sorts first, then Debian's archive
    # and its security archive, each with the Release file apt would have
    # fetched. Its own state, cache and lists: nothing of this system's apt
    # is read or written.
    private_apt() {
        printf 'Dir::Etc::SourceList "/dev/null";\nDir::Etc::SourceParts "%s";\n' "$1/parts"
        printf 'Dir::State "%s";\nDir::State::Lists "%s";\nDir::State::status "%s";\n' \
            "$1/state" "$1/lists" "$1/state/status"
        printf 'Dir::Cache "%s";\nAPT::Sandbox::User "root";\n' "$1/cache"
        mkdir -p "$1/parts" "$1/lists/partial" "$1/state" "$1/cache/archives/partial"
        : >"$1/state/status"
    }
    private_apt "$work" >"$work/apt.conf"
    cat >"$work/parts/a-vendor.sources" <<'SOURCES'
Types: deb
URIs: http://vendor.example/debian
Suites: trixie
Components: main
SOURCES
    cat >"$work/parts/debian.sources" <<'SOURCES'
Types: deb
URIs: http://security.example/debian-security
Suites: trixie-security
Components: main

Types: deb deb-src
URIs: http://mirror.example/debian
Suites: trixie trixie-updates
Components: main
SOURCES
    # Origin, label, suite and the lists' name for it (as apt names them).
    while read -r origin label suite list; do
        printf 'Origin: %s\nLabel: %s\nCodename: %s\nComponents: main\nArchitectures: amd64\n' \
            "$origin" "$label" "$suite" >"$work/lists/${list}_dists_${suite}_InRelease"
        : >"$work/lists/${list}_dists_${suite}_main_binary-amd64_Packages"
    done <<TABLE
Vendor Debian trixie vendor.example_debian
Debian Debian-Security trixie-security security.example_debian-security
Debian Debian trixie mirror.example_debian
Debian Debian trixie-updates mirror.example_debian
TABLE
    # The codename and the archive expected.
    while read -r codename expected; do
        found=$(APT_CONFIG=$work/apt.conf debian_archive "$codename" 2>/dev/null || echo "(none)")
        [ "$found" = "$expected" ] || fail "debian_archive $codename: '$found', not '$expected'"
    done <<TABLE
trixie http://mirror.example/debian/
trixie-updates http://mirror.example/debian/
trixie-security (none)
bookworm (none)
TABLE
    # Where there is none, it says what it needs.
    said=$(APT_CONFIG=$work/apt.conf debian_archive bookworm 2>&1 >/dev/null || true)
    grep -q 'apt knows no Debian archive for bookworm' <<<"$said" ||
        fail "no plain word when there is no archive: $said"

    # Sources but no lists at all, as in a container image that removed
    # them: the lists are read first (from a repository in a folder here,
    # Debian's by its Release file), then the archive is found. By the
    # caller, and by an ordinary user without sudo whose own apt
    # configuration it is (as root: an id that no account has; otherwise
    # the caller, sudo refused): apt is asked as that user, not through
    # as_root.
    repo=$work/repo
    index=main/binary-$(dpkg --print-architecture)/Packages
    mkdir -p "$repo/dists/trixie/${index%/*}"
    printf 'Package: plendix-test\nVersion: 1\nArchitecture: all\nFilename: none.deb\nSize: 1\n' \
        >"$repo/dists/trixie/$index"
    {
        printf 'Origin: Debian\nLabel: Debian\nSuite: trixie\nCodename: trixie\nDate: %s\n' \
            "$(LC_ALL=C date -u -R)"
        printf 'Architectures: %s\nComponents: main\nSHA256:\n %s %s %s\n' \
            "$(dpkg --print-architecture)" "$(sha256sum <"$repo/dists/trixie/$index" | cut -d' ' -f1)" \
            "$(stat -c %s "$repo/dists/trixie/$index")" "$index"
    } >"$repo/dists/trixie/Release"
    chmod -R a+rX "$repo"
    ordinary=$(id -u)
    if [ "$(id -u)" -eq 0 ]; then
        # Only root and that id's group enter the test's folder.
        ordinary=$(unused_id)
        chgrp "$ordinary" "$work"
        chmod 0710 "$work"
    fi
    # The scripts the ordinary user sources, as helpers.sh finds them, and
    # harness/process.h, which display.sh reads, copied here for anyone to
    # read: the checkout may be in a folder only its owner can enter (a
    # clone in /root, or in a folder of mktemp -d).
    scripts=$work/scripts
    mkdir -p "$scripts/scripts/lib" "$scripts/harness"
    cp "$source"/scripts/{helpers,packages}.sh "$scripts/scripts/"
    cp "$source"/scripts/lib/*.sh "$scripts/scripts/lib/"
    cp "$source/harness/process.h" "$scripts/harness/"
    chmod -R a+rX "$scripts"
    for asker in caller ordinary; do
        bare=$work/bare-$asker who="the caller"
        private_apt "$bare" >"$bare.conf"
        printf 'Types: deb\nURIs: file:%s\nSuites: trixie\nComponents: main\nTrusted: yes\n' "$repo" \
            >"$bare/parts/debian.sources"
        if [ $asker = caller ]; then
            found=$(APT_CONFIG=$bare.conf debian_archive trixie 2>"$work/said" || echo "(none)")
        else
            as_ordinary=()
            if [ "$(id -u)" -eq 0 ]; then
                chown -R "$ordinary:$ordinary" "$bare" "$bare.conf"
                as_ordinary=(setpriv --reuid="$ordinary" --regid="$ordinary" --clear-groups)
            fi
            who="an ordinary user without sudo"
            # shellcheck disable=SC2016  # the inner shell expands its own arguments
            found=$("${as_ordinary[@]}" env APT_CONFIG="$bare.conf" HOME="$bare" bash -c '
                source "$1/scripts/helpers.sh"
                can_sudo() { return 1; }
                debian_archive trixie' ordinary "$scripts" 2>"$work/said" || echo "(none)")
        fi
        [ "$found" = "file:$repo/" ] ||
            fail "with no lists, debian_archive trixie as $who: '$found', not 'file:$repo/':" \
                "$(cat "$work/said")"
    done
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
against)
    # A copy of the project with a history of its own: first the tree as
    # it was before the hardening option (its option and what it does
    # taken out), then the tree as it is. A build folder of it whose
    # program is not the default one: built without the hardening, with a
    # compiler flag of its own, in Debug (the quickest to build).
    tree=$work/tree fixture=$work/build
    mkdir "$tree"
    (cd "$source" && copy_source_files "$tree")
    commit() { git -C "$tree" -c user.name=Test -c user.email=test@example.org \
        -c commit.gpgsign=false commit -q -a -m "$1"; }
    git -C "$tree" init -q
    cp "$tree/CMakeLists.txt" "$work/CMakeLists.txt"
    sed -i '/^option(PLENDIX_HARDEN /,/^endif()/d' "$tree/CMakeLists.txt"
    ! grep -q PLENDIX_HARDEN "$tree/CMakeLists.txt" || fail "the hardening option was not taken out"
    git -C "$tree" add -A
    commit "Before the hardening option"
    cp "$work/CMakeLists.txt" "$tree/CMakeLists.txt"
    commit "The hardening option"
    head=$(git -C "$tree" rev-parse HEAD) before=$(git -C "$tree" rev-parse HEAD~1)
    cmake -S "$tree" -B "$fixture" -DPLENDIX_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Debug \
        -DPLENDIX_HARDEN=OFF -DCMAKE_CXX_FLAGS=-fno-omit-frame-pointer >"$work/log" 2>&1 ||
        { cat "$work/log" >&2; fail "the build folder cannot be configured"; finish ""; }
    # Against the tree as it is: the earlier viewer gets every setting.
    if ! PLENDIX_BUILD_DIR=$fixture bash "$tree/bench/run.sh" --quick --against HEAD \
        >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "bench/run.sh --against HEAD failed"
    fi
    while read -r entry; do
        grep -qxF "$entry" "$fixture/against-$head/build/CMakeCache.txt" ||
            fail "the viewer at HEAD was not built as this one: its cache has no $entry"
    done <<TABLE
CMAKE_BUILD_TYPE:STRING=Debug
PLENDIX_HARDEN:BOOL=OFF
CMAKE_CXX_FLAGS:STRING=-fno-omit-frame-pointer
TABLE
    # And so the same program: neither bound at start-up, as the hardening
    # would have it.
    for viewer in "$fixture/plendix" "$fixture/against-$head/build/plendix"; do
        if ! dynamic=$(readelf -d "$viewer"); then
            fail "readelf cannot read $viewer"
        elif grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*\bNOW\b' <<<"$dynamic"; then
            fail "$viewer is bound at start-up: built with the hardening"
        fi
    done
    # Against the tree before the option: set otherwise than its default,
    # it cannot be carried over, and that is said before the viewer at HEAD~1
    # is built.
    status=0
    PLENDIX_BUILD_DIR=$fixture bash "$tree/bench/run.sh" --quick --against HEAD~1 \
        >"$work/log" 2>&1 || status=$?
    if ! { [ "$status" -eq 2 ] &&
        grep -q 'PLENDIX_HARDEN=OFF, an option the viewer at HEAD~1 does not have' "$work/log"; }; then
        fail "bench/run.sh --against HEAD~1 (status $status) did not refuse, naming" \
            "PLENDIX_HARDEN: $(cat "$work/log")"
    fi
    [ ! -e "$fixture/against-$before" ] || fail "the refused earlier build was begun all the same"
    ;;
not-run)
    # A project of the test's own: a GoogleTest suite whose set-up fails
    # (GoogleTest skips its tests, and gtest_discover_tests has ctest count
    # them skipped, whatever the program's status), beside a test that
    # passes, one that fails and one that is disabled.
    fixture=$work/fixture
    mkdir "$fixture" "$work/tmp"
    cat >"$fixture/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(fixture CXX)
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
add_executable(suite suite.cpp)
target_link_libraries(suite PRIVATE GTest::gtest_main)
gtest_discover_tests(suite)
add_test(NAME Fails COMMAND false)
add_test(NAME Disabled COMMAND true)
set_tests_properties(Disabled PROPERTIES DISABLED TRUE)
CMAKE
    cat >"$fixture/suite.cpp" <<'CPP'
#include <gtest/gtest.h>
TEST(Sums, Add) { EXPECT_EQ(1 + 1, 2); }
class NoPrefix : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FAIL() << "a file stands where the prefix goes"; }
};
TEST_F(NoPrefix, Starts) {}
TEST_F(NoPrefix, Draws) {}
CPP
    if ! { cmake -S "$fixture" -B "$fixture/build" && cmake --build "$fixture/build"; } \
        >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "the fixture does not build"
        finish ""
    fi
    # Its temporary folder, made under TMPDIR, goes with it.
    every_test_runs() {
        status=0
        TMPDIR=$work/tmp ctest_every_test_runs "$@" >"$work/out" 2>"$work/said" || status=$?
        [ -z "$(ls -A "$work/tmp")" ] || fail "$*: left $(ls "$work/tmp") behind"
        rm -rf "${work:?}"/tmp/*
    }
    # The tests chosen, whether the run passes, the tests it must name as
    # not run, and what it must show of their output, which says why.
    while read -r chosen outcome named shown; do
        every_test_runs ctest --test-dir "$fixture/build" -R "$chosen"
        if [ "$outcome" = passes ] && [ $status -ne 0 ]; then
            fail "-R $chosen: failed (status $status): $(cat "$work/out" "$work/said")"
        elif [ "$outcome" = fails ] && [ $status -eq 0 ]; then
            fail "-R $chosen: passed: $(cat "$work/out" "$work/said")"
        fi
        found=$(sed -n 's/^did not run: \([^ ]*\) (.*/\1/p' "$work/said" | sort | paste -sd, || true)
        [ "$found" = "${named#-}" ] ||
            fail "-R $chosen: named '$found' as not run, not '${named#-}': $(cat "$work/said")"
        [ "$shown" = - ] || grep -qF "$shown" "$work/said" ||
            fail "-R $chosen: did not show '$shown': $(cat "$work/said")"
    done <<'TABLE'
^Sums\.Add$ passes - -
^Fails$ fails - -
Sums|NoPrefix fails NoPrefix.Draws,NoPrefix.Starts a file stands where the prefix goes
^Disabled$ fails Disabled -
TABLE

    # Results that are missing or not as ctest writes them fail the run,
    # saying so, though the command passed: a stand-in for ctest that
    # writes them (or none, -) to the file named last.
    while IFS='|' read -r results what; do
        # shellcheck disable=SC2016  # the stand-in expands its own arguments
        every_test_runs bash -c '[ "$1" = - ] || printf "%b" "$1" >"${!#}"' stand-in "$results"
        if [ $status -eq 0 ] || ! grep -q 'cannot be told' "$work/said"; then
            fail "results with $what: status $status, saying: $(cat "$work/said")"
        fi
    done <<'TABLE'
-|none
<testsuite tests="1">\n<testcase name="A" status="skipped">\n</testcase>\n</testsuite>\n|a status it does not know
<testsuite tests="2">\n<testcase name="A" status="run">\n</testcase>\n</testsuite>\n|a test fewer than counted
TABLE
    ;;
*)
    echo "usage: $0 archive|build|against|not-run SOURCE BUILD" >&2
    exit 2
    ;;
esac
finish "as expected"
