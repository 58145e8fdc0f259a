#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Takes a screenshot of the real viewer on the current X display:
#   snapshot.sh PLENDIX OUT.png [ARGUMENTS...]
# Starts PLENDIX with the arguments, waits until its window has drawn, saves the window as a PNG
# and ends the viewer. Needs xdotool, xwd and ImageMagick.
set -euo pipefail
viewer=$1 out=$2
shift 2
# ImageMagick's own convert, whatever else is earlier on the PATH.
convert=/usr/bin/convert

"$viewer" "$@" & pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# Polled, up to 20 s each: the window is mapped, then has drawn something
# other than one flat colour.
id=""
for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name '^Plendix$' 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    kill -0 $pid 2>/dev/null || { echo "snapshot: the viewer ended early" >&2; exit 1; }
    sleep 0.1
done
[ -n "$id" ] || { echo "snapshot: no window titled Plendix appeared" >&2; exit 1; }
# The toolkit places it at (-1, -1); the server hands out the picture of a
# window only while all of it is on the screen.
xdotool windowmove "$id" 0 0
for _ in $(seq 200); do
    if xwd -silent -id "$id" 2>/dev/null | "$convert" xwd:- -strip \
        -define png:exclude-chunks=date,time "$out" 2>/dev/null &&
        [ "$("$convert" "$out" -format %k info:)" -gt 1 ]; then
        exit 0
    fi
    sleep 0.1
done
echo "snapshot: the window never showed a picture" >&2
exit 1
