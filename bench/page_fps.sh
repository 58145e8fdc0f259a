#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# The web page's frame rate in headless Chromium, with software WebGL, for
# the benchmark (bench/run.sh runs it in namespaces of its own):
#   tests/isolate.sh bash bench/page_fps.sh ZIP ROUNDS SECONDS
# prints "seconds SECONDS", then the frames it drew each second, each round
# over SECONDS by the page's clock (less than the wait limit), a round a
# line. The page is served and shown as the page's
# test does it (tests/web/browser.sh).
set -euo pipefail
zip=$(realpath "$1") rounds=$2 seconds=$3
tests=$(dirname "$0")/../tests
# shellcheck source=tests/checks.sh
source "$tests/checks.sh"
# shellcheck source=tests/session.sh
source "$tests/session.sh"
# shellcheck source=tests/web/browser.sh
source "$tests/web/browser.sh"
if ! [[ $rounds =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]] || ((seconds >= wait_limit)); then
    echo "usage: $0 ZIP ROUNDS SECONDS (whole numbers, SECONDS under $wait_limit)" >&2
    exit 2
fi
port=""
serve_page "$zip"
start_chromium bench port
drive_page "$port" "$page_url" "$work" "$wait_limit" fps "$rounds" "$seconds"
echo "seconds $seconds"
cat "$work/fps.txt"
