#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Takes a screenshot of the real viewer on the current X display:
#   snapshot.sh PLENDIX OUT.png [ARGUMENTS...]
# Starts PLENDIX with the arguments, waits until its window has drawn,
# saves the window as a PNG and ends the viewer. Needs xdotool, xwd and
# ImageMagick.
set -euo pipefail
viewer=$1 out=$2
shift 2
# shellcheck source=scripts/helpers.sh
source "$(dirname "$0")/helpers.sh"

"$viewer" "$@" & pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# Polled, each within the suite's wait limit: the window is mapped, then is at
# the screen's corner and has drawn something other than one flat colour.
id=$(wait_for_window "$pid" --name '^Plendix$') || { echo "snapshot: no Plendix window" >&2; exit 1; }
# The toolkit places it at (-1, -1); the server hands out the whole picture
# of a window only while all of it is on the screen, so the picture is taken
# once the server has it at (0, 0).
xdotool windowmove "$id" 0 0
for ((attempt = 0; attempt < wait_limit * 10; attempt++)); do
    if [ "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^[XY]=' | tr '\n' ' ')" = \
        "X=0 Y=0 " ] && xwd -silent -id "$id" 2>/dev/null | "$convert" xwd:- -strip \
        -define png:exclude-chunks=date,time "$out" 2>/dev/null &&
        [ "$("$convert" "$out" -format %k info:)" -gt 1 ]; then
        exit 0
    fi
    sleep 0.1
done
echo "snapshot: the window never showed a picture" >&2
exit 1
