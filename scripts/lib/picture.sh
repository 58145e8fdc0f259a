# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# shellcheck disable=SC2034  # read by the scripts that source it
# A picture of the viewer, as the picture checks want it, and the tool that
# reads pictures.

# What the viewer shows, as the picture checks want it: its window's side in
# pixels, and its clear colour (0.1, 0.1, 0.2) in 8 bits, rounded. The menu
# icon's sizes; the window's icon is made of the three smallest.
window_size=512
background_colour="srgb(26,26,51)"
icon_sizes=(16 32 48 64 128 256 512)

# ImageMagick's own convert, whatever else is earlier on the PATH.
convert=/usr/bin/convert
