#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Regenerates the README's pictures from the current code:
#   docs/plendix.png          a screenshot of the real viewer
#   docs/turn.gif             one full turn, a frame every 5 degrees
#   docs/look-smooth.png, look-flat.png, look-wireframe.png
#                             the three looks at the same angle
#   data/icons/SIZE.png       the menu icon at 16, 32, 48, 64, 128, 256 and
#                             512 pixels: the smooth look cropped to the
#                             table and teapot
#   src/window_icon.h         the window's icon, from the 16, 32 and 48 pixel
#                             menu icons
# Usage: scripts/pictures.sh [OUTDIR [ICONDIR [ICONHEADER]]]
#        (default docs, data/icons, src/window_icon.h)
# Build folder: build, or $PLENDIX_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/deps.sh
source scripts/deps.sh
ensure_packages "${build_packages[@]}" "${picture_packages[@]}"

out=$(realpath -m "${1:-docs}")
icons=$(realpath -m "${2:-data/icons}")
header=$(realpath -m "${3:-src/window_icon.h}")
mkdir -p "$out" "$icons"
build_targets OFF plendix plendix-frames

frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
# shellcheck disable=SC2016  # the inner shell expands its own arguments
on_virtual_display bash -c '
    set -e
    bash scripts/snapshot.sh "$1/plendix" "$2/plendix.png"
    "$1/plendix-frames" "$3" 5' pictures "$build" "$out" "$frames"

# Written without timestamps, so that the same frames make the same files.
# shellcheck disable=SC2054  # the commas belong to the option's value
png=(-strip -define png:exclude-chunks=date,time)
"$convert" -delay 4 -loop 0 "$frames"/turn-*.ppm +dither -layers Optimize "$out/turn.gif"
for look in smooth flat wireframe; do
    "$convert" "$frames/look-$look.ppm" "${png[@]}" "$out/look-$look.png"
done
# The icon: the scene's bounding box (what differs from the background),
# a small margin, centred on a square of the background, so that the table
# and teapot fill it and still read at menu sizes.
side=$("$convert" "$frames/look-smooth.ppm" -trim -format '%[fx:max(w,h)+16]' info:)
for size in "${icon_sizes[@]}"; do
    "$convert" "$frames/look-smooth.ppm" -trim +repage -background "$background_colour" \
        -gravity center -extent "${side}x$side" -filter Lanczos -resize "${size}x$size" \
        "${png[@]}" "$icons/$size.png"
done
bash scripts/window-icon.sh "$icons" "$header"
echo "wrote $out/plendix.png, turn.gif, look-{smooth,flat,wireframe}.png, $icons/{$(IFS=,; echo "${icon_sizes[*]}")}.png and $header"
