#!/usr/bin/env bash
# Regenerates the README's pictures from the current code:
#   docs/plendix.png          a screenshot of the real viewer
#   docs/turn.gif             one full turn, a frame every 5 degrees
#   docs/look-smooth.png, look-flat.png, look-wireframe.png
#                             the three looks at the same angle
# Usage: scripts/pictures.sh [OUTDIR]   (default docs)
# Build folder: build, or $PLENDIX_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${build_packages[@]}" "${picture_packages[@]}"

out=$(realpath -m "${1:-docs}")
build=${PLENDIX_BUILD_DIR:-build}
mkdir -p "$out"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DPLENDIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target plendix plendix-frames >/dev/null

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1
# -noreset: the server would otherwise reset when its last client leaves,
# turning the next one away for a moment.
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp -noreset" bash -c '
    set -e
    bash scripts/snapshot.sh "$1/plendix" "$2/plendix.png"
    "$1/plendix-frames" "$3" 5' pictures "$build" "$out" "$frames"

# Written without timestamps, so that the same frames make the same files.
png=(-strip -define png:exclude-chunks=date,time)
/usr/bin/convert -delay 4 -loop 0 "$frames"/turn-*.ppm +dither -layers Optimize "$out/turn.gif"
for look in smooth flat wireframe; do
    /usr/bin/convert "$frames/look-$look.ppm" "${png[@]}" "$out/look-$look.png"
done
echo "wrote $out/plendix.png, turn.gif and look-{smooth,flat,wireframe}.png"
