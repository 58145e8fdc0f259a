# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT

# shellcheck shell=bash disable=SC2154,SC2034  # work, home, runtime, wait_limit: checks.sh,
# session.sh; page_url: for the caller
# The viewer's page served and shown in Chromium, for the page's test and
# the benchmark, which source it after tests/checks.sh and tests/session.sh:
# the page unpacked from its zip and served on 127.0.0.1 by Python's
# http.server, Debian's Chromium, headless, with software WebGL
# (SwiftShader), and the driver that works it through the DevTools protocol
# (tests/web/drive_page.py, Debian's python3-websocket). The server and each
# browser are counted ready at their own word: the line in which each names
# the port it listens on.
#
# Chromium runs in its sandbox, but as root, where it refuses to make one:
# there what it loads is the page alone, from this run's own server. Its
# DevTools port, like the server's, takes any local client, so both run
# only in a network namespace of the run's own, with a loopback and no
# other link up: the one tests/isolate.sh made for it
# (ctest and the benchmark run through it), which it names in
# PLENDIX_OWN_NETWORK. Started anywhere else, the run refuses.
# Everything Chromium writes goes into folders of the run's: its profile
# and home under the run's folder; its configuration and cache, where its
# crash handlers keep their database, each in a folder of its own in the
# namespace's /tmp. The crash handlers leave the browser's process group
# (they start sessions of their own), so they end with the namespaces,
# and the tmpfs with them; the run's folder, removed before, holds nothing
# of theirs.

if [ -z "${PLENDIX_OWN_NETWORK:-}" ] || [ "$PLENDIX_OWN_NETWORK" != "$(readlink /proc/self/ns/net)" ] ||
    [ "$(ip -o link show up | awk -F': ' '{ print $2 }')" != lo ]; then
    echo "FAIL: not in a network namespace of its own, where Chromium's DevTools port would" \
        "take any local account's clients: run it through tests/isolate.sh (ctest does)" >&2
    exit 1
fi
need_tools web chromium /usr/bin/python3 unzip
/usr/bin/python3 -c 'import websocket' 2>/dev/null ||
    { echo "FAIL: python3-websocket is not installed (scripts/packages.sh web)" >&2; exit 1; }
# The driver talks to 127.0.0.1 alone: no proxy the caller names stands
# between.
drive_page() {
    env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
        /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/drive_page.py" "$@"
}

# The port named in the first line of the file $1 that matches the pattern
# $2 (sed, the port its first group), into the variable named $3, once it
# is there; waits for it, and ends the run, saying so, if it never comes.
# $4 names who should have said it.
wait_for_port() {
    local file=$1 pattern=$2 into=$3 who=$4
    # shellcheck disable=SC2317  # called through poll_within
    said() { [ -n "$(sed -n "s|$pattern|\\1|p" "$file" | head -1)" ]; }
    poll_within "$wait_limit" said ||
        { cat "$file" >&2; echo "FAIL: $who never said which port it listens on" >&2; exit 1; }
    printf -v "$into" '%s' "$(sed -n "s|$pattern|\\1|p" "$file" | head -1)"
}

# Serves the page in the zip $1, unpacked into the run's folder: its
# address, once the server listens, in page_url.
serve_page() {
    local zip=$1 name port
    name=$(basename "$zip" .zip)
    unzip -q "$zip" -d "$work/unpacked" ||
        { echo "FAIL: $zip would not unpack (scripts/web.sh makes it)" >&2; exit 1; }
    [ -f "$work/unpacked/$name/index.html" ] ||
        { echo "FAIL: $zip holds no $name/index.html" >&2; exit 1; }
    start "$work/http.log" /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 \
        --directory "$work/unpacked/$name"
    wait_for_port "$work/http.log" '^Serving HTTP on 127.0.0.1 port \([0-9]*\) .*' port \
        "the web server"
    page_url=http://127.0.0.1:$port/index.html
}

# Starts a Chromium of the run's own, named $1 (its log and profile), with
# the further flags given; its DevTools port, once it listens, in the
# variable named $2.
start_chromium() {
    local name=$1 into=$2
    shift 2
    local config cache sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
    config=$(mktemp -d -p /tmp) cache=$(mktemp -d -p /tmp)
    mkdir "$work/$name-profile"
    HOME=$home XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$config XDG_CACHE_HOME=$cache \
        start "$work/$name.log" chromium --headless=new "${sandbox[@]}" \
        --use-angle=swiftshader --enable-unsafe-swiftshader \
        --user-data-dir="$work/$name-profile" --remote-debugging-port=0 --no-first-run \
        --window-size=800,800 "$@" about:blank
    wait_for_port "$work/$name.log" '^DevTools listening on ws://127.0.0.1:\([0-9]*\)/.*' \
        "$into" "Chromium ($name)"
}
