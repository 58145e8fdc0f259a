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
#   data/icons/window_icon.h  the window's icon, from the 16, 32 and 48 pixel
#                             menu icons
# Usage: scripts/pictures.sh [OUTDIR [ICONDIR [ICONHEADER]]]
#        (default docs, data/icons, data/icons/window_icon.h)
# Build folder: build, or $PLENDIX_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh
ensure_packages build picture

out=$(realpath -m "${1:-docs}")
icons=$(realpath -m "${2:-data/icons}")
header=$(realpath -m "${3:-data/icons/window_icon.h}")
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
# The turn's colours are mapped, undithered, onto a fixed palette rather
# than one ImageMagick chooses (its versions choose differently): the
# background, and what one white light makes of each of the scene's colours,
# the light model's 0.2 grey plus the colour times 0 to 1 (the table's
# pink, the teapot's white, the legs' red, green and blue), in 50 steps.
background=${background_colour//[^0-9,]/}
awk -v background="${background//,/ }" 'BEGIN {
    split("1 0.5 0.5|1 1 1|1 0 0|0 1 0|0 0 1", colours, "|")
    printf "P3\n%d 1\n255\n%s\n", 1 + 5 * 50, background
    for (c = 1; c <= 5; c++) {
        split(colours[c], rgb, " ")
        for (step = 0; step < 50; step++)
            for (i = 1; i <= 3; i++) {
                v = 0.2 + rgb[i] * step / 49
                printf "%d%s", (v > 1 ? 1 : v) * 255 + 0.5, i < 3 ? " " : "\n"
            }
    }
}' >"$frames/palette.ppm"
"$convert" -delay 4 -loop 0 "$frames"/turn-*.ppm +dither -remap "$frames/palette.ppm" \
    -layers Optimize "$out/turn.gif"
for look in smooth flat wireframe; do
    "$convert" "$frames/look-$look.ppm" "${png[@]}" "$out/look-$look.png"
done
# The icon: the scene's bounding box (what differs from the background),
# a small margin, centred on a square of the background, so that the table
# and teapot fill it and still read at menu sizes. The offsets are worked
# out here: ImageMagick's versions split an odd margin differently.
box=$("$convert" "$frames/look-smooth.ppm" -trim -format '%w %h' info:)
read -r width height <<<"$box"
side=$((width > height ? width + 16 : height + 16))
for size in "${icon_sizes[@]}"; do
    "$convert" "$frames/look-smooth.ppm" -trim +repage -background "$background_colour" \
        -extent "${side}x$side-$(((side - width) / 2))-$(((side - height) / 2))" \
        -filter Lanczos -resize "${size}x$size" "${png[@]}" "$icons/$size.png"
done
bash scripts/window-icon.sh "$icons" "$header"
echo "wrote $out/plendix.png, turn.gif, look-{smooth,flat,wireframe}.png, $icons/{$(IFS=,; echo "${icon_sizes[*]}")}.png and $header"
