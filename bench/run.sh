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
#   bench/run.sh            the full run (about ten minutes)
#   bench/run.sh --quick    a short run that only shows everything works
#   bench/run.sh --out F    write the results to F and the plot beside it
#                           (F with .png for .md), bench/ and docs/ untouched
#
# Build folder: build, or $PLENDIX_BUILD_DIR (configured with the tests, which
# bring the benchmark, if it was not, as scripts/run.sh leaves it).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

sizes=(--rounds 5 --warmup 200 --frames 2000 --presses 50 --profile 20 --sweep-rounds 3)
out=bench/results.md
plot=docs/benchmark-sizes.png
while [ $# -gt 0 ]; do
    case $1 in
    --quick) sizes=(--rounds 1 --warmup 5 --frames 30 --presses 3 --profile 2 --sweep-rounds 1) ;;
    --out) out=$2; plot=${2%.md}.png; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--out FILE]" >&2; exit 2 ;;
    esac
    shift
done

ensure_packages build test bench
build_targets ON plendix bare-loop swapcount plendix-bench

table=$(mktemp)
trap 'rm -f "$table" "$table.machine" "$table.sweep"' EXIT
# A screen that holds the largest window of the sweep.
# shellcheck disable=SC2016  # the inner shell expands its own arguments
virtual_screen=2600x2600 on_virtual_display bash -c '
    echo "- Renderer: $(glxinfo -B | sed -n "s/^ *OpenGL renderer string: //p")"
    echo "- OpenGL: $(glxinfo -B | sed -n "s/^ *OpenGL version string: //p")"
    "$@" >"'"$table"'"' bench "$build/bench/plendix-bench" "$build/plendix" \
    "$build/bench/bare-loop" "$build/bench/libswapcount.so" "${sizes[@]}" \
    --plot-data "$table.sweep" >"$table.machine"
gnuplot -e "data='$table.sweep'; out='$plot'" bench/sizes.gp
[ -s "$plot" ] || { echo "bench/run.sh: no plot was made" >&2; exit 1; }

# REUSE-IgnoreStart: the licence lines are the output's.
{
    echo "<!-- SPDX-FileCopyrightText: 2026 The Plendix developers -->"
    echo "<!-- SPDX-License-Identifier: MIT -->"
    echo
    echo "Measured on $(date -u +%Y-%m-%d) with \`bench/run.sh\`:"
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
