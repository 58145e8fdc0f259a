#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Builds the viewer as a web page, from the same src/, with Debian's
# emscripten (web/CMakeLists.txt), and the download:
#   build-web/plendix-VERSION-web.zip
# holding the page (index.html, plendix.js, plendix.wasm), its licence and
# the notices of what is built into it (freeglut's, for its teapot).
# freeglut's source comes from Debian's source package. Build folder:
# build-web, or $PLENDIX_WEB_DIR. Any web server serves the page's folder:
#   cd build-web/plendix-VERSION-web && python3 -m http.server --bind 127.0.0.1
#   scripts/web.sh --picture [FILE]   also takes the README's picture of
#                                     the page in Chromium, headless, into
#                                     FILE (default docs/web-page.png)
#
# The same sources give the same zip, byte for byte, wherever and whenever
# they are built: the files carry the release time (SOURCE_DATE_EPOCH,
# from cmake/release.cmake) and the usual modes, in a fixed order.
set -euo pipefail
picture=""
case ${1:-} in
--picture) picture=$(realpath -m "${2:-$(dirname "$0")/../docs/web-page.png}") ;;
"") ;;
*) echo "usage: $0 [--picture [FILE]]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh
ensure_packages build web
out=$(realpath -m "${PLENDIX_WEB_DIR:-build-web}")
mkdir -p "$out"
SOURCE_DATE_EPOCH=$(cmake -P cmake/release.cmake)
export SOURCE_DATE_EPOCH
# Debian's emscripten finds its JavaScript modules (acorn) where Debian's
# Node.js keeps them, also with a Node.js of another origin first on PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# freeglut's source, once.
if ! freeglut_source_in "$out/freeglut-source" >/dev/null 2>&1; then
    fetch_freeglut_source "$out/freeglut-source"
fi
src=$(freeglut_source_in "$out/freeglut-source")
if ! emcmake cmake -S web -B "$out/page" -DFREEGLUT_SOURCE="$src" >"$out/configure.log" 2>&1; then
    cat "$out/configure.log" >&2
    echo "web.sh: the page's build would not configure: emcmake cmake -S web -B $out/page" >&2
    exit 1
fi
cmake --build "$out/page" -j"$(nproc)" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/page/CMakeCache.txt")
name=plendix-$version-web
stage=$out/$name
rm -rf "$stage" && mkdir -p "$stage"
cp "$out/page/index.html" "$out/page/plendix.js" "$out/page/plendix.wasm" LICENSE "$stage/"
{
    echo "Third-party software built into plendix.wasm"
    echo
    echo "plendix.wasm holds the teapot of freeglut, built from its source, which"
    echo "is distributed under the licence that follows."
    echo
    freeglut_notice "$src"
} >"$stage/THIRD-PARTY-NOTICES.txt"
zip_reproducibly "$out" "$name"
echo "built $stage and $out/$name.zip"

# The picture: the page as Chromium shows it a few seconds in (its own
# clock), loaded from its folder, software WebGL drawing, with no DevTools
# port. Run as root, Chromium runs without its sandbox, which it refuses
# to make there. It writes only into a folder of its own: its profile,
# home, configuration and cache.
if [ -n "$picture" ]; then
    profile=$(mktemp -d)
    trap 'rm -rf "$profile"' EXIT
    sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
    HOME=$profile XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache \
        chromium --headless=new "${sandbox[@]}" --use-angle=swiftshader --enable-unsafe-swiftshader \
        --user-data-dir="$profile" --allow-file-access-from-files --hide-scrollbars \
        --window-size=640,600 --virtual-time-budget=3000 --screenshot="$picture" \
        "file://$stage/index.html" >"$profile/log" 2>&1 ||
        { cat "$profile/log" >&2; echo "web.sh: Chromium took no picture" >&2; exit 1; }
    echo "wrote $picture"
fi
