#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks that what the documents tell a reader to type works as written:
#   docs_test.sh commands SOURCE BUILD
# - every project path a document names (in `code` or as a link) exists;
# - every script a document runs directly (a command line in a code block
#   or a code span, starting with scripts/ or bench/) can be run so: it has
#   a run bit and a #! line;
# - every file in the project has a run bit exactly when it has a #! line;
# - every test filter a document gives (-R PATTERN, -L LABEL) selects at
#   least one test of the suite (of the Debian 13 run's, on a line that
#   runs it).
set -euo pipefail
mode=$1 source=$(realpath "$2") build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
[ "$mode" = commands ] || { echo "usage: $0 commands SOURCE BUILD" >&2; exit 2; }
cd "$source"

files=$(source_files '*')
documents=$(source_files '*.md')
# The project's top-level entries: a path that starts with one of them is
# the project's; others (build/, dist/, /usr/...) are made or installed.
tops=$(cut -d/ -f1 <<<"$files" | sort -u)

# The tests of the Debian 13 run, where some run alone: the project
# configured as the run configures it, once, when a document first needs it
# (its script tests; the GoogleTest ones are listed once built, so a filter
# on a line that starts the Debian 13 run may choose script tests alone).
debian13=""
debian13_tests() {
    [ -z "$debian13" ] || return 0
    debian13=$work/debian13
    PLENDIX_IN_DEBIAN13_ROOT=1 cmake -S "$source" -B "$debian13" -DPLENDIX_BUILD_TESTS=ON >"$work/debian13.log" 2>&1 ||
        { cat "$work/debian13.log" >&2; fail "the project does not configure as the Debian 13 run has it"; }
}

paths=0 commands=0 filters=0
while IFS= read -r document; do
    folder=$(dirname "$document")
    # `code` spans, one per line, and link targets, relative to the document.
    # shellcheck disable=SC2016  # backquotes, not an expansion
    spans=$(grep -o '`[^`]*`' "$document" | tr -d '`' || true)
    links=$(grep -o '](\([^)#]*\))' "$document" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' || true)

    while IFS= read -r link; do
        [ -n "$link" ] || continue
        paths=$((paths + 1))
        [ -e "$folder/$link" ] || fail "$document links to $link, which does not exist"
    done <<<"$links"

    while IFS= read -r span; do
        [ -n "$span" ] || continue
        first=${span%% *}
        # A path of the project's, with or without arguments after it.
        if [[ "$first" == */* ]] && grep -qxF "${first%%/*}" <<<"$tops"; then
            paths=$((paths + 1))
            # shellcheck disable=SC2206  # a glob such as tests/*.sh must match
            matches=($first)
            [ -e "${matches[0]}" ] || fail "$document names $first, which does not exist"
        fi
    done <<<"$spans"

    # Command lines: the lines of code blocks, and code spans with
    # arguments (a span of a path alone may only name the file); those that
    # start with a project script run it directly.
    blocks=$(awk '/^```/ { inside = !inside; next } inside' "$document")
    with_arguments=$(grep ' ' <<<"$spans" || true)
    while IFS= read -r line; do
        first=${line%% *}
        if [[ "$first" != scripts/*.sh && "$first" != bench/*.sh ]]; then
            continue
        fi
        commands=$((commands + 1))
        [ -x "$first" ] || fail "$document runs $first directly, which has no run bit"
        [ "$(head -c 2 "$first" 2>/dev/null)" = '#!' ] ||
            fail "$document runs $first directly, which has no #! line"
    done < <(printf '%s\n%s\n' "$with_arguments" "$blocks")

    # Test filters, as `ctest` takes them; on a line that runs the Debian 13
    # run, among the tests that run has.
    filter="-[RL] ('[^']*'|[A-Za-z][A-Za-z_|-]*)"
    while IFS= read -r line; do
        tests_of=$build
        if [[ $line == *scripts/test-debian13.sh* ]]; then
            debian13_tests
            tests_of=$debian13
        fi
        while read -r option pattern; do
            pattern=${pattern//\'/}
            filters=$((filters + 1))
            # Not the stand-in for a test program not yet built.
            selected=$(ctest --test-dir "$tests_of" -N "$option" "$pattern" |
                grep -E '^ *Test +#[0-9]+: ' | grep -cv '_NOT_BUILT$' || true)
            [ "$selected" -gt 0 ] || fail "$document: the filter $option $pattern selects no test"
        done < <(grep -oE -- "$filter" <<<"$line")
    done < <(grep -E -- "$filter" "$document" || true)
done <<<"$documents"

# A run bit exactly where there is a #! line.
while IFS= read -r file; do
    shebang=no
    [ "$(head -c 2 "$file")" = '#!' ] && shebang=yes
    if [ -x "$file" ] && [ $shebang = no ]; then
        fail "$file has a run bit and no #! line"
    elif [ ! -x "$file" ] && [ $shebang = yes ]; then
        fail "$file has a #! line and no run bit"
    fi
done <<<"$files"

# Each kind was found, or the reading above is broken.
if [ $paths -eq 0 ] || [ $commands -eq 0 ] || [ $filters -eq 0 ]; then
    fail "read $paths paths, $commands commands and $filters test filters from the documents"
fi
echo "$paths paths, $commands commands and $filters test filters checked"
finish "as documented"
