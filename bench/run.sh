#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Benchmarks the viewer against a bare GLUT loop and glxgears on a virtual
# display (Xvfb, Mesa's llvmpipe, 512 x 512 windows), then all three at
# window sizes from 256 x 256 to 2048 x 2048 on llvmpipe and softpipe, and
# writes the results, with the machine they came from, to bench/results.md,
# and the sweep's plot to docs/benchmark-sizes.png.
#
#   bench/run.sh                  the full run (about ten minutes)
#   bench/run.sh --quick          a short run that only shows everything works
#   bench/run.sh --out F          write the results to F and the plot beside it
#                                 (F with .png for .md), bench/ and docs/ untouched
#   bench/run.sh --window-manager also start-up under a window manager (openbox)
#   bench/run.sh --against REV    this work tree's viewer against the one built
#                                 at REV (a branch, a tag, a commit), in the same
#                                 rounds, taking turns: each figure of both and
#                                 their ratio; printed, and written to --out's
#                                 file if given (needs a git checkout)
#
# Build folder: build, or $PLENDIX_BUILD_DIR (configured with the tests, which
# bring the benchmark, if it was not, as scripts/run.sh leaves it). The
# earlier build goes in a work tree and a build folder of its own beside it,
# build/against-COMMIT/; the work tree is removed at the end. It is built as
# this one is (program_settings below): a setting the viewer at REV does not
# have, set otherwise than its default, is refused, naming it.
set -euo pipefail
# A zip named relative to where it is run from.
[ -z "${PLENDIX_WEB_ZIP:-}" ] || PLENDIX_WEB_ZIP=$(realpath -m -- "$PLENDIX_WEB_ZIP")
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

# What makes the viewer built in the build folder $1 the program it is, as
# its CMakeCache.txt has it, one NAME:TYPE=VALUE a line: the build type, the
# compiler, its flags and the linker's, a toolchain or system root, what is
# done to the built program, the libraries found for it, and the project's
# own options but those that leave the program as it is (the tests and the
# benchmark, warnings as errors, the Windows zip the tests take).
program_settings() {
    local wanted='CMAKE_(BUILD_TYPE|CXX_COMPILER|(CXX|EXE_LINKER)_FLAGS(_[A-Z]+)?|TOOLCHAIN_FILE'
    wanted+='|SYSROOT|INTERPROCEDURAL_OPTIMIZATION|POSITION_INDEPENDENT_CODE|LINKER_TYPE|OBJCOPY)'
    wanted+='|(GLUT|OPENGL|X11)_[A-Za-z0-9_]+|PLENDIX_[A-Z0-9_]+'
    grep -E "^($wanted):(BOOL|STRING|FILEPATH|PATH|UNINITIALIZED)=" "$1/CMakeCache.txt" |
        grep -vE '^PLENDIX_(BUILD_TESTS|WERROR|WINDOWS_ZIP):|-NOTFOUND$' || true
}

# The value $1 as CMake reads a boolean, ON or OFF; one that is none as it
# is.
as_boolean() {
    case ${1^^} in
    ON | 1 | YES | TRUE | Y) echo ON ;;
    OFF | 0 | NO | FALSE | N | IGNORE | "" | *-NOTFOUND) echo OFF ;;
    *) echo "$1" ;;
    esac
}

# The default of the project's option $1, as this tree's CMake files give
# it (an option given none is OFF); nothing when it is no option() here.
option_default() {
    local list files line
    list=$(source_files '*CMakeLists.txt' '*.cmake') || return 0
    mapfile -t files <<<"$list"
    line=$(grep -hE "^\s*option\($1\s" "${files[@]}" | head -1) || true
    if [[ $line =~ \"[[:space:]]*(ON|OFF)?[[:space:]]*\) ]]; then
        echo "${BASH_REMATCH[1]:-OFF}"
    fi
}

sizes=(--rounds 5 --warmup 200 --frames 2000 --presses 50 --profile 20 --sweep-rounds 3)
page_rounds=(5 5)  # rounds, and seconds each
compare_sizes=(--rounds 5 --warmup 200 --frames 2000 --presses 20)
out=bench/results.md
plot=docs/benchmark-sizes.png
out_given=false against="" options=() purposes=(build test bench web)
while [ $# -gt 0 ]; do
    case $1 in
    --quick)
        sizes=(--rounds 1 --warmup 5 --frames 30 --presses 3 --profile 2 --sweep-rounds 1)
        page_rounds=(1 1)
        compare_sizes=(--rounds 1 --warmup 5 --frames 30 --presses 3)
        ;;
    --out) out=$2; plot=${2%.md}.png; out_given=true; shift ;;
    --window-manager) options+=(--window-manager) purposes+=(desktop) ;;
    --against) against=$2; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--out FILE] [--window-manager] [--against REV]" >&2; exit 2 ;;
    esac
    shift
done

ensure_packages "${purposes[@]}"
build_targets ON plendix bare-loop swapcount plendix-bench

# The benchmark's programs run alone, as every test does (tests/isolate.sh):
# in namespaces of their own, on a virtual display of their own, which end
# with them; started from the build folder, which they see wherever it is.
build=$(realpath "$build")
isolated() { (cd "$build" && bash "$OLDPWD/tests/isolate.sh" "$@"); }
# The run's own files in a folder of its own, removed at the end: in the
# build folder, so that the programs see it too.
work=$(mktemp -d "$build/bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -n "$against" ]; then
    [ -e .git ] || { echo "bench/run.sh: --against needs a git checkout; this tree has no history" >&2; exit 2; }
    commit=$(git rev-parse --verify --quiet --end-of-options "$against^{commit}") ||
        { echo "bench/run.sh: no such revision: $against" >&2; exit 2; }
    # The earlier viewer is built as this one: each setting that makes the
    # program carried over. One of the project's own options that the
    # viewer at REV does not have cannot be: where it is set otherwise than
    # its default, the two would be different programs, and that is refused.
    settings=() alike=()
    while IFS= read -r setting; do
        name=${setting%%:*} value=${setting#*=}
        if [[ $name == PLENDIX_* ]] &&
            ! git grep -qw -e "$name" "$commit" -- ':(glob)**/CMakeLists.txt' ':(glob)**/*.cmake'; then
            default=$(option_default "$name")
            if [ "$(as_boolean "$value")" != "${default:-(none)}" ]; then
                echo "bench/run.sh: cannot build the viewer at $against as this one is built:" \
                    "$build has $name=$value, an option the viewer at $against does not have" \
                    "(its default here: ${default:-none}). Compare from a build folder with" \
                    "$name at its default." >&2
                exit 2
            fi
            continue
        fi
        settings+=("-D$setting")
        if [[ $name =~ ^(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|PLENDIX_.*)$ ]] ||
            { [[ $name =~ ^CMAKE_(CXX|EXE_LINKER)_FLAGS$ ]] && [ -n "$value" ]; }; then
            alike+=("$name=$value")
        fi
    done < <(program_settings "$build")
    earlier=$build/against-$commit
    tree=$(realpath -m "$earlier/source")
    git worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"
    git worktree prune
    trap 'git worktree remove --force "$tree" 2>/dev/null || true; rm -rf "$work"' EXIT
    git worktree add --quiet --detach "$tree" "$commit"
    echo "== the viewer at $against ($commit), built in $earlier/build as this one: ${alike[*]}"
    # Configured afresh, so that nothing of an earlier run's settings stays.
    rm -rf "$earlier/build"
    cmake -S "$tree" -B "$earlier/build" "${settings[@]}" -DPLENDIX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$earlier/build" -j"$(nproc)" --target plendix >/dev/null
    comparison=$work/comparison
    isolated "$build/bench/plendix-bench" "$build/plendix" \
        "$build/bench/bare-loop" "$build/bench/libswapcount.so" "${compare_sizes[@]}" \
        --against "$earlier/build/plendix" "${options[@]}" >"$comparison"
    {
        echo "This work tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', changed')) against $against ($(git rev-parse --short "$commit")), $(date -u +%Y-%m-%d), both built with ${alike[*]}:"
        echo
        cat "$comparison"
    } | if $out_given; then tee "$out"; else cat; fi
    exit 0
fi

# The web page's frame rate in Chromium, to show beside the viewer's: the
# zip PLENDIX_WEB_ZIP names (the benchmark's test gives the one the test
# command built), or the one scripts/web.sh makes.
page_zip=${PLENDIX_WEB_ZIP:-}
if [ -z "$page_zip" ]; then
    bash scripts/web.sh >/dev/null
    page_zip=$(realpath -m "${PLENDIX_WEB_DIR:-build-web}")/plendix-$(project_version .)-web.zip
fi
isolated bash "$PWD/bench/page_fps.sh" "$page_zip" "${page_rounds[@]}" >"$work/page-fps"
table=$work/table
# Alone, on a screen that holds the largest window of the sweep.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
virtual_screen=2600x2600 isolated bash -c '
    echo "- Renderer: $(glxinfo -B | sed -n "s/^ *OpenGL renderer string: //p")"
    echo "- OpenGL: $(glxinfo -B | sed -n "s/^ *OpenGL version string: //p")"
    "$@" >"'"$table"'"' bench "$build/bench/plendix-bench" "$build/plendix" \
    "$build/bench/bare-loop" "$build/bench/libswapcount.so" "${sizes[@]}" "${options[@]}" \
    --plot-data "$table.sweep" --page-fps "$work/page-fps" >"$table.machine"
gnuplot -e "data='$table.sweep'; out='$plot'" bench/sizes.gp
[ -s "$plot" ] || { echo "bench/run.sh: no plot was made" >&2; exit 1; }

# REUSE-IgnoreStart: the licence lines are the output's.
{
    echo "<!-- SPDX-FileCopyrightText: 2026 The Plendix developers -->"
    echo "<!-- SPDX-License-Identifier: MIT -->"
    echo
    echo "Measured on $(date -u +%Y-%m-%d) with \`bench/run.sh${options[*]:+ ${options[*]}}\`:"
    echo
    echo "- CPU: $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1), $(nproc) cores"
    echo "- Memory: $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
    echo "- System: Debian $(cat /etc/debian_version), Linux $(uname -r)"
    echo "- freeglut $(dpkg-query -W -f='${Version}' libglut3.12 2>/dev/null || echo '?'), Xvfb"
    cat "$table.machine"
    echo
    cat "$table"
} >"$out"
# REUSE-IgnoreEnd
cat "$out"

echo "wrote $out and $plot"
