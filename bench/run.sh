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
# build/against-COMMIT/; the work tree is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

sizes=(--rounds 5 --warmup 200 --frames 2000 --presses 50 --profile 20 --sweep-rounds 3)
compare_sizes=(--rounds 5 --warmup 200 --frames 2000 --presses 20)
out=bench/results.md
plot=docs/benchmark-sizes.png
out_given=false against="" options=() purposes=(build test bench)
while [ $# -gt 0 ]; do
    case $1 in
    --quick)
        sizes=(--rounds 1 --warmup 5 --frames 30 --presses 3 --profile 2 --sweep-rounds 1)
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

if [ -n "$against" ]; then
    [ -e .git ] || { echo "bench/run.sh: --against needs a git checkout; this tree has no history" >&2; exit 2; }
    commit=$(git rev-parse --verify --quiet --end-of-options "$against^{commit}") ||
        { echo "bench/run.sh: no such revision: $against" >&2; exit 2; }
    earlier=$build/against-$commit
    tree=$(realpath -m "$earlier/source")
    git worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"
    git worktree prune
    trap 'git worktree remove --force "$tree" 2>/dev/null || true' EXIT
    git worktree add --quiet --detach "$tree" "$commit"
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
    echo "== the viewer at $against ($commit), built in $earlier/build"
    cmake -S "$tree" -B "$earlier/build" -DCMAKE_BUILD_TYPE="$type" -DPLENDIX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$earlier/build" -j"$(nproc)" --target plendix >/dev/null
    comparison=$(mktemp)
    trap 'git worktree remove --force "$tree" 2>/dev/null || true; rm -f "$comparison"' EXIT
    LIBGL_ALWAYS_SOFTWARE=1 on_virtual_display "$build/bench/plendix-bench" "$build/plendix" \
        "$build/bench/bare-loop" "$build/bench/libswapcount.so" "${compare_sizes[@]}" \
        --against "$earlier/build/plendix" "${options[@]}" >"$comparison"
    {
        echo "This work tree ($(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ', changed')) against $against ($(git rev-parse --short "$commit")), $(date -u +%Y-%m-%d):"
        echo
        cat "$comparison"
    } | if $out_given; then tee "$out"; else cat; fi
    exit 0
fi

table=$(mktemp)
trap 'rm -f "$table" "$table.machine" "$table.sweep"' EXIT
# A screen that holds the largest window of the sweep.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
virtual_screen=2600x2600 on_virtual_display bash -c '
    echo "- Renderer: $(glxinfo -B | sed -n "s/^ *OpenGL renderer string: //p")"
    echo "- OpenGL: $(glxinfo -B | sed -n "s/^ *OpenGL version string: //p")"
    "$@" >"'"$table"'"' bench "$build/bench/plendix-bench" "$build/plendix" \
    "$build/bench/bare-loop" "$build/bench/libswapcount.so" "${sizes[@]}" "${options[@]}" \
    --plot-data "$table.sweep" >"$table.machine"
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
