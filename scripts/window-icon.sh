#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Writes the window's icon as the program holds it, from the menu icons:
#   window-icon.sh ICONDIR OUT.h
# The 16, 32 and 48 pixel pictures (ICONDIR/SIZE.png), as _NET_WM_ICON
# holds them: for each, its width and height, then its pixels row by row
# from the top as 0xAARRGGBB. scripts/pictures.sh runs it after making the
# icons; the program compiles the result and reads no file when it runs.
set -euo pipefail
icons=$1 out=$2
# shellcheck source=scripts/helpers.sh
source "$(dirname "$0")/helpers.sh"
sizes=("${icon_sizes[@]:0:3}")  # the three smallest menu icons
# REUSE-IgnoreStart: the licence lines are the output's.
{
    echo "// SPDX-FileCopyrightText: 2026 The Plendix developers"
    echo "// SPDX-License-Identifier: MIT"
    echo "//"
    echo "// The window's icon at 16, 32 and 48 pixels, as _NET_WM_ICON holds it: for each"
    echo "// size its width and height, then its pixels row by row from the top, as"
    echo "// 0xAARRGGBB. Made from data/icons by scripts/pictures.sh; do not edit."
    echo "#pragma once"
    echo
    echo "// clang-format off"
    echo "static const unsigned long windowIcon[] = {"
    for size in "${sizes[@]}"; do
        pixels=$("$convert" "$icons/$size.png" -depth 8 rgba:- | od -An -v -tx1 -w4 |
            awk '{ printf "0x%s%s%s%s\n", $4, $1, $2, $3 }')
        [ "$(wc -l <<<"$pixels")" -eq $((size * size)) ] ||
            { echo "window-icon.sh: $icons/$size.png is not ${size}x$size" >&2; exit 1; }
        echo "    $size, $size,"
        xargs -n 6 <<<"$pixels" | sed 's/ /, /g; s/^/    /; s/$/,/'
    done
    echo "};"
    echo "// clang-format on"
} >"$out"
# REUSE-IgnoreEnd
