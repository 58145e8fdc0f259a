#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# The viewer's web page in a real browser:
#   web_test.sh page SOURCE BUILD
# The page, as its zip holds it (PLENDIX_WEB_ZIP, as scripts/web.sh makes
# it), unpacked, is served on 127.0.0.1 by Python's http.server, and shown by Debian's
# Chromium, headless, with software WebGL (SwiftShader); a second Chromium
# has WebGL turned off. tests/web/drive_page.py drives each through the
# DevTools protocol and writes down what it saw; web_page_check
# (PLENDIX_PAGE_CHECK) judges that against the scene's maths. Each server
# and browser is counted ready at its own word: the line in which it
# names the port it listens on.
#
# Chromium runs without its sandbox: the test's namespaces give it no
# user namespace of its own to make one in. What it loads is the page
# alone, from this test's own server.
set -euo pipefail
mode=$1
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
[ "$mode" = page ] || { echo "usage: $0 page SOURCE BUILD" >&2; exit 2; }
# shellcheck source=tests/session.sh
source "$(dirname "$0")/session.sh"
need_tools web chromium /usr/bin/python3 unzip
/usr/bin/python3 -c 'import websocket' 2>/dev/null ||
    { echo "FAIL: python3-websocket is not installed (scripts/packages.sh web)" >&2; exit 1; }
zip=${PLENDIX_WEB_ZIP:?the page\'s zip}
check=${PLENDIX_PAGE_CHECK:?web_page_check}
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL: $zip would not unpack (scripts/web.sh makes it)" >&2; exit 1; }
page=$work/unpacked/$(basename "$zip" .zip)
[ -f "$page/index.html" ] || { echo "FAIL: $zip holds no $(basename "$zip" .zip)/index.html" >&2; exit 1; }
driver=$(dirname "$0")/web/drive_page.py

# The port each says it listens on, once it has said so.
http_port="" webgl_port="" no_webgl_port=""
# The port in the first line of the file $1 that matches the pattern $2
# (sed, the port its first group).
# shellcheck disable=SC2317  # called by the conditions below
port_in() { sed -n "s|$2|\\1|p" "$1" | head -1; }
# shellcheck disable=SC2317  # called through poll_within
serving() {
    http_port=$(port_in "$work/http.log" '^Serving HTTP on 127.0.0.1 port \([0-9]*\) .*')
    [ -n "$http_port" ]
}
devtools_pattern='^DevTools listening on ws://127.0.0.1:\([0-9]*\)/.*'
# shellcheck disable=SC2317  # called through poll_within
webgl_devtools() {
    webgl_port=$(port_in "$work/webgl.log" "$devtools_pattern")
    [ -n "$webgl_port" ]
}
# shellcheck disable=SC2317  # called through poll_within
no_webgl_devtools() {
    no_webgl_port=$(port_in "$work/no-webgl.log" "$devtools_pattern")
    [ -n "$no_webgl_port" ]
}

start "$work/http.log" /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$page"
browser() {
    local name=$1
    shift
    mkdir "$work/$name-profile"
    HOME=$home XDG_RUNTIME_DIR=$runtime start "$work/$name.log" chromium --headless=new \
        --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader \
        --user-data-dir="$work/$name-profile" --remote-debugging-port=0 --no-first-run \
        --window-size=800,800 "$@" about:blank
}
browser webgl
browser no-webgl --disable-3d-apis
for what in "serving:the web server" "webgl_devtools:Chromium" \
    "no_webgl_devtools:Chromium without WebGL"; do
    poll_within "$wait_limit" "${what%%:*}" ||
        { cat "$work"/*.log >&2; fail "${what#*:} never said which port it listens on"; finish ""; }
done

mkdir "$work/seen"
url=http://127.0.0.1:$http_port/index.html
/usr/bin/python3 "$driver" "$webgl_port" "$url" "$work/seen" "$wait_limit" ||
    fail "the page could not be driven in Chromium"
/usr/bin/python3 "$driver" "$no_webgl_port" "$url" "$work/seen" "$wait_limit" no-webgl ||
    fail "the page could not be driven in Chromium without WebGL"
PLENDIX_PAGE_SEEN=$work/seen "$check" || fail "the page did not show what it must (above)"
finish "the page shows the scene, turns and takes the keys in Chromium"
