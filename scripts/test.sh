#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Builds the viewer and its tests, then runs every test on a virtual X display
# of its own (Xvfb) with Mesa's software OpenGL. Exits non-zero on any failure.
#
#   scripts/test.sh [--windows] [--quick] [CTEST ARGUMENTS...]
#
# The whole run: the static checks, then the suite in the normal build and
# again in the sanitizer build.
# --windows also builds the Windows download (scripts/windows.sh: MinGW-w64
#           and Wine, about 1 GB to install) and tests it under Wine with
#           the rest.
# --quick   only the normal build and the tests the arguments choose (say
#           -R KeyTest): no static checks, no sanitizer build.
set -euo pipefail
# shellcheck source=scripts/lib/waiting.sh
source "$(dirname "$0")/lib/waiting.sh"
lead_own_group "$0" "$@"
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

# SIGTERM and SIGINT end the run, and every test that runs, at once: its
# process group, its own (lead_own_group), gets SIGTERM (a background job
# ignores SIGINT), and ctest, ended, takes its tests with it
# (tests/isolate.sh). (A step in the foreground, a build, ends first.)
trap 'trap "" TERM INT; kill -TERM 0; exit 143' TERM
trap 'trap "" TERM INT; kill -TERM 0; exit 130' INT

windows=false quick=false
ctest_args=()
for arg in "$@"; do
    case $arg in
    --windows) windows=true ;;
    --quick) quick=true ;;
    *) ctest_args+=("$arg") ;;
    esac
done

# Packages to install are the one thing that needs root: root is asked
# for once, here, and they are installed at once, before anything runs
# (root_up_front).
purposes=("${test_command_purposes[@]}")
# In the Debian 13 run, GNOME Shell too: its check runs there.
[ -z "${PLENDIX_IN_DEBIAN13_ROOT:-}" ] || purposes+=(gnome)
$windows && purposes+=(windows)
to_install=$(missing_packages "${purposes[@]}")
[ -z "$to_install" ] || root_up_front "$(wc -l <<<"$to_install") packages to install"
ensure_packages "${purposes[@]}"
# Every test runs in namespaces of its own: said at once if they cannot
# be made, before anything is built.
test_namespaces_work

# Each step's name, with the seconds since the start: where the time goes.
step() { echo "== $* (at ${SECONDS} s)"; }

windows_zip=""
if $windows; then
    step "Windows download"
    bash scripts/windows.sh
    windows_zip=$(ls "$PWD"/build-windows/plendix-*-windows-x86_64.zip)
fi
# The web page and its zip (emscripten), tested in Chromium with the rest.
step "web page"
bash scripts/web.sh
web_dir=$PWD/build-web

# Runs one preset's whole suite, every test alone (tests/isolate.sh). The
# log names the driver that draws, on a virtual display like the tests'.
# A test that did not run (skipped, disabled) fails the run, named. One
# command, so that it fails as a whole wherever it is called from.
run_tests() {
    local preset=$1
    shift
    on_virtual_display glxinfo -B | grep "OpenGL renderer"
    # In the background, so that this shell takes a signal at once.
    ctest_every_test_runs ctest --preset "$preset" --parallel "$jobs" "$@" &
    wait $!
}
# Every core builds, and every core runs tests: each test runs alone, in
# namespaces and on a display of its own (tests/isolate.sh), so that they
# can all run at once. Everything the tests use is built before they
# start, the picture tool too, so that no test builds while others run.
jobs=$(nproc)
((jobs >= 2)) || jobs=2
build_preset() { cmake --build --preset "$1" --parallel "$jobs" "${@:2}"; }

# Every test must run here: one that cannot, for want of a tool, fails and
# names it rather than skipping.
export PLENDIX_REQUIRE_ALL=1

if $quick; then
    cmake --preset default -DPLENDIX_WERROR=ON -DPLENDIX_WINDOWS_ZIP="$windows_zip" \
        -DPLENDIX_WEB_DIR="$web_dir" >/dev/null
    build_preset default --target all plendix-frames >/dev/null
    run_tests default "${ctest_args[@]}"
    exit 0
fi

# The static checks come first. Each runs whole, in a process of its own
# (so that any failing step fails it), and all of them run before their
# failures are reported together; any failure fails the run. The files each
# one checks are the project's own (source_files: git's list, or an
# unpacked tarball's), and an empty list is a failure too.
check_scripts() {
    local files scripts
    files=$(source_files '*.sh' .ci/run)
    mapfile -t scripts <<<"$files"
    shellcheck -x "${scripts[@]}"
    echo "${#scripts[@]} scripts, no findings"
}

check_format() {
    local files sources
    files=$(source_files '*.c' '*.cpp' '*.h')
    mapfile -t sources <<<"$files"
    clang-format --dry-run --Werror "${sources[@]}"
    echo "${#sources[@]} files formatted as .clang-format says"
}

# Every file states its licence and copyright (REUSE), read from the
# project's files alone, copied aside, so that build folders and the like
# are not taken for the project's. The licence text for people (LICENSE)
# is the one the tools read (LICENSES/MIT.txt).
check_licences() {
    local lint
    reuse_tree=$(mktemp -d)
    trap 'rm -rf "$reuse_tree"' EXIT
    copy_source_files "$reuse_tree"
    if ! lint=$(reuse --root "$reuse_tree" lint 2>&1); then
        echo "$lint" >&2
        return 1
    fi
    cmp LICENSE LICENSES/MIT.txt
    echo "$(find "$reuse_tree" -type f | wc -l) files, each with its licence and copyright"
}

# The whole tree with a second compiler, Clang, every warning an error (as
# in every build here); its compile commands then drive clang-tidy over the
# program and the tests.
check_clang_build() {
    cmake --preset clang -DPLENDIX_WERROR=ON -DPLENDIX_WINDOWS_ZIP="$windows_zip" \
        -DPLENDIX_WEB_DIR="$web_dir"
    build_preset clang
}

check_tidy() {
    local tidy checked
    if ! tidy=$(run-clang-tidy -quiet -p build-clang '/src/' '/harness/' '/tests/' 2>&1); then
        echo "$tidy" >&2
        return 1
    fi
    # It names each file it checks on a line of its own, "clang-tidy ..." (or
    # from LLVM 19 "[ n/N][time] clang-tidy-19 ...").
    checked=$(grep -cE '(^|] )clang-tidy[-0-9]* ' <<<"$tidy" || true)
    [ "$checked" -gt 0 ] || { echo "$tidy" >&2; echo "clang-tidy checked no file" >&2; return 1; }
    echo "$checked files, no findings"
}

# Each check runs in the background, so that errexit holds inside it (a
# function called under `||` would run without it), and is waited for at
# once; the name of each that fails is noted.
failed_checks=()
note_result() { wait $! || failed_checks+=("$1"); }
step "shellcheck"
check_scripts & note_result shellcheck
step "format"
check_format & note_result format
step "reuse"
check_licences & note_result reuse
step "Clang build"
check_clang_build & note_result "Clang build"
step "clang-tidy"
check_tidy & note_result clang-tidy
if [ ${#failed_checks[@]} -gt 0 ]; then
    printf 'FAILED static check: %s\n' "${failed_checks[@]}" >&2
    exit 1
fi

step "normal build"
cmake --preset default -DPLENDIX_WERROR=ON -DPLENDIX_WINDOWS_ZIP="$windows_zip" \
    -DPLENDIX_WEB_DIR="$web_dir"
build_preset default --target all plendix-frames
run_tests default "${ctest_args[@]}"

# The same suite again with AddressSanitizer and UndefinedBehaviorSanitizer
# built into the viewer and the tests, end-to-end tests included. Every
# report is fatal, and is also written under the build tree: any report file
# fails the run even where a test would not have noticed the process end.
#
# Leak detection is off. The viewer quits with exit() while the GL driver
# still holds its allocations, and the driver (loaded with dlopen) is
# unloaded before the leak check runs, so its stacks end in "<unknown
# module>" and cannot be suppressed by library name. The viewer itself
# allocates nothing; address and undefined-behaviour checking stay fully on.
step "sanitizer build"
reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
# The Windows program is the same in both builds: it is tested once,
# above. The web page's tests run again, their own checks built with the
# sanitizers.
cmake --preset sanitize -DPLENDIX_WERROR=ON -DPLENDIX_WINDOWS_ZIP= -DPLENDIX_WEB_DIR="$web_dir"
build_preset sanitize --target all plendix-frames
status=0
run_tests sanitize "${ctest_args[@]}" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
    echo "Sanitizer reports:" >&2
    cat "$reports"/* >&2
    status=1
fi
step "done"
exit $status
