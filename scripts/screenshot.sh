#!/usr/bin/env bash
# Regenerates docs/plendix.png: the real viewer on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${build_packages[@]}" xvfb xauth x11-apps imagemagick xdotool
cmake -S . -B build >/dev/null && cmake --build build -j2 --target plendix >/dev/null
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" bash -c '
    build/plendix & pid=$!
    xdotool search --sync --onlyvisible --name "^Plendix$" >/dev/null
    xwd -silent -name Plendix | /usr/bin/convert xwd:- docs/plendix.png
    kill $pid'
echo "wrote docs/plendix.png"
