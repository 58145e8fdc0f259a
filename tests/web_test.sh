#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# The viewer's web page in a real browser:
#   web_test.sh page SOURCE BUILD
# The page, as its zip holds it (PLENDIX_WEB_ZIP, as scripts/web.sh makes
# it), is served and shown in Chromium (tests/web/browser.sh); a second
# Chromium has WebGL turned off. tests/web/drive_page.py drives each and
# writes down what it saw; web_page_check (PLENDIX_PAGE_CHECK) judges that
# against the scene's maths, and the teapot against the desktop's frames at
# the same angles (plendix-frames, PLENDIX_DESKTOP_FRAMES: the viewer's own
# renderer, with Mesa, on the test's display).
set -euo pipefail
mode=$1
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
[ "$mode" = page ] || { echo "usage: $0 page SOURCE BUILD" >&2; exit 2; }
# shellcheck source=tests/session.sh
source "$(dirname "$0")/session.sh"
# shellcheck source=tests/web/browser.sh
source "$(dirname "$0")/web/browser.sh"
zip=${PLENDIX_WEB_ZIP:?the page\'s zip}
check=${PLENDIX_PAGE_CHECK:?web_page_check}
frames=${PLENDIX_DESKTOP_FRAMES:?plendix-frames}

webgl_port="" no_webgl_port=""
serve_page "$zip"
start_chromium webgl webgl_port
start_chromium no-webgl no_webgl_port --disable-3d-apis

mkdir "$work/seen"
drive_page "$webgl_port" "$page_url" "$work/seen" "$wait_limit" ||
    fail "the page could not be driven in Chromium"
drive_page "$no_webgl_port" "$page_url" "$work/seen" "$wait_limit" no-webgl ||
    fail "the page could not be driven in Chromium without WebGL"
# Every 30 degrees: each angle a look is taken at is one.
mkdir "$work/seen/desktop-smooth" "$work/seen/desktop-flat"
"$frames" "$work/seen/desktop-smooth" 30 || fail "the desktop's smooth frames could not be made"
"$frames" "$work/seen/desktop-flat" 30 flat || fail "the desktop's flat frames could not be made"
PLENDIX_PAGE_SEEN=$work/seen "$check" || fail "the page did not show what it must (above)"
finish "the page shows the scene, turns and takes the keys in Chromium"
