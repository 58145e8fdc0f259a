#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck disable=SC2034  # the lists are read by the scripts that source this file
# What the scripts share, sourced by each of them: the Debian packages the
# project needs, and helpers that install the missing ones (as root with
# apt-get, otherwise through sudo, otherwise printing the exact command to
# run), start a virtual display, and find and build the build folder.
#
# Run on its own, it prints every package the project uses, one per line:
#   sudo apt-get install $(scripts/deps.sh)

# To build and run the viewer (and xdpyinfo, to tell whether a display can
# be reached).
build_packages=(g++ cmake make pkg-config libgl1-mesa-dev libgl1-mesa-dri libglut-dev libx11-dev
    x11-utils)
# To build and run the tests: a virtual X server, GoogleTest, XTEST for real
# key events, a GL call tracer, and glxinfo to name the driver.
test_packages=(xvfb xauth mesa-utils libgtest-dev libxtst-dev libxres-dev apitrace valgrind)
# To run it on real desktops: a window manager and its remote control, and a
# Wayland compositor with Xwayland.
desktop_packages=(openbox wmctrl weston xwayland)
# To build it for Windows (MinGW-w64, freeglut from Debian's source package)
# and run it there (Wine).
windows_packages=(g++-mingw-w64-x86-64-win32 icoutils dpkg-dev zip unzip wine64)
# The static checks: the scripts, a second compiler, its linter and its
# formatter, and every file's licence (REUSE).
check_packages=(shellcheck git clang clang-tidy clang-format reuse)
# To take pictures of it on a virtual display.
picture_packages=(xvfb xauth x11-apps xdotool imagemagick)
# To plot the benchmark's results.
bench_packages=(gnuplot-nox)
# To make a release and prove it rebuilds to the same bytes: the SPDX
# document's writer and its namespace's UUID, a clock to shift, time zones,
# and a tool that names every difference between two files.
release_packages=(git faketime diffoscope-minimal tzdata reuse uuid-runtime)
# To build its Debian package and check it: its files, and as Debian and
# software centres check it.
package_packages=(dpkg-dev file desktop-file-utils man-db lintian appstream binutils)

ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local install=(apt-get install -y --no-install-recommends "${missing[@]}")
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive "${install[@]}" -qq
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive "${install[@]}" -qq
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo ${install[*]}" >&2
        return 1
    fi
}

# The project's own files, relative to the top folder, sorted, one per line:
#   source_files PATTERN...
# the files that match the patterns (as git takes them: '*' for all, '*.sh',
# or a path) among what git tracks in a git checkout, or elsewhere (an
# unpacked source tarball, which holds exactly those files) among every
# file but the build folders'. Fails when nothing matches.
source_files() {
    local files
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        files=$(git ls-files -- "$@")
    else
        local names=() pattern
        for pattern in "$@"; do
            names+=(-o -path "./$pattern")
        done
        files=$(find . \( -path './build*' -o -path ./dist -o -path ./.git \) -prune -o -type f \
            \( -false "${names[@]}" \) -print | sed 's,^\./,,')
    fi
    files=$(LC_ALL=C sort <<<"$files")
    [ -n "$files" ] || { echo "no files match $*" >&2; return 1; }
    echo "$files"
}

# ImageMagick's own convert, whatever else is earlier on the PATH.
convert=/usr/bin/convert

# The id of the visible window the running process $1 opens on the current
# display, as `xdotool search` finds it by the criteria that follow (say
# --name '^Plendix$', or --pid PID); polled every 0.1 s for up to 20 s.
# Fails, saying why, when the process ends first or no window appears.
wait_for_window() {
    local pid=$1 id attempt
    shift
    for ((attempt = 0; attempt < 200; attempt++)); do
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; return 1; }
        sleep 0.1
    done
    echo "no window ($*) appeared within 20 s" >&2
    return 1
}

# What the viewer shows, as the picture checks want it: its window's side in
# pixels, and its clear colour (0.1, 0.1, 0.2) in 8 bits, rounded. The menu
# icon's sizes; the window's icon is made of the three smallest.
window_size=512
background_colour="srgb(26,26,51)"
icon_sizes=(16 32 48 64 128 256 512)

# The project's version, as CMakeLists.txt sets it, of the source tree $1.
project_version() {
    local version
    version=$(sed -n 's/^project(plendix VERSION \([0-9.]*\) .*/\1/p' "$1/CMakeLists.txt")
    [ -n "$version" ] || { echo "no version in $1/CMakeLists.txt" >&2; return 1; }
    echo "$version"
}

# Runs a command on a virtual X display of its own (Xvfb, room for any test
# window, or $virtual_screen, WIDTHxHEIGHT), with Mesa's software OpenGL, so
# that pictures compare alike on every machine; the display ends with the
# command. -noreset: the server would otherwise reset when its last client
# leaves, turning the next one away for a moment.
on_virtual_display() {
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run --auto-servernum \
        --server-args="-screen 0 ${virtual_screen:-1280x1024}x24 -nolisten tcp -noreset" "$@"
}

# Builds the given targets in the build folder ($PLENDIX_BUILD_DIR, or
# build), which it names in `build`:
#   build_targets ON|OFF TARGET...
# A folder not configured yet is configured first, with the tests (and the
# benchmark) ON or OFF.
build_targets() {
    local tests=$1
    shift
    build=${PLENDIX_BUILD_DIR:-build}
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -DPLENDIX_BUILD_TESTS="$tests" >/dev/null
    fi
    cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    printf '%s\n' "${build_packages[@]}" "${test_packages[@]}" "${desktop_packages[@]}" \
        "${windows_packages[@]}" "${check_packages[@]}" "${picture_packages[@]}" \
        "${bench_packages[@]}" "${release_packages[@]}" "${package_packages[@]}" | LC_ALL=C sort -u
fi
