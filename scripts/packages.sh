#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck disable=SC2034  # the lists are read by the scripts that source this file
# The Debian packages the project uses, by purpose. The same names serve
# Debian 12 and Debian 13. Run on its own, it prints them, one per line:
#   sudo apt-get install --no-install-recommends $(scripts/packages.sh)   every one but GNOME Shell's
#   scripts/packages.sh build test                         those of the named purposes
# The scripts source it (through scripts/helpers.sh) and install what they
# are missing of the lists they need.

# To build and run the viewer (and xdpyinfo, to tell whether a display can
# be reached).
build_packages=(g++ cmake make pkg-config libgl1-mesa-dev libgl1-mesa-dri libglut-dev libx11-dev
    x11-utils)
# To build and run the tests: a virtual X server, GoogleTest, XTEST for real
# key events, a GL call tracer, glxinfo to name the driver, and Mesa's
# software Vulkan driver (lavapipe), for OpenGL on Vulkan (zink).
test_packages=(xvfb xauth mesa-utils libgtest-dev libxtst-dev libxres-dev apitrace valgrind
    mesa-vulkan-drivers)
# To run it on real desktops: a window manager and its remote control, a tiling
# window manager with its IPC client (i3-wm: i3 and i3-msg), and three
# Wayland compositors with Xwayland (Weston; Sway, whose tree is read with
# jq; KWin, asked on a bus of a test's own with gdbus, beside a window of
# another class, xlogo).
desktop_packages=(openbox wmctrl i3-wm weston xwayland sway jq kwin-wayland dbus-daemon
    libglib2.0-bin x11-apps)
# To build it for Windows (MinGW-w64, freeglut from Debian's source package)
# and run it there (Wine).
windows_packages=(g++-mingw-w64-x86-64-win32 icoutils dpkg-dev zip unzip wine64)
# To build it as a web page (emscripten) and prove the page in a real
# browser (Chromium, headless, with software WebGL), driven through the
# DevTools protocol (python3-websocket); dpkg-dev names freeglut's source
# in the page's notices; the page goes into a zip, and is tested from it.
web_packages=(emscripten chromium python3-websocket dpkg-dev zip unzip)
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
# To run the test command in a fresh Debian 13 root of its own (.ci/run),
# made and entered in user namespaces as whoever runs it (newuidmap), and
# to watch its processes when it is tested.
debian13_packages=(mmdebstrap uidmap iproute2 procps)

# To ask GNOME Shell, headless, which application a window belongs to: the
# shell, its Xwayland, buses of a test's own, their client (gdbus) and a
# window of another class (xlogo). Its check runs in the Debian 13 run's
# root alone, which installs them there; listed only when named, as they
# bring system services of their own (polkitd, accountsservice, colord).
gnome_packages=(gnome-shell xwayland dbus-daemon libglib2.0-bin x11-apps)

# What the test command (scripts/test.sh) needs, but for its Windows run;
# the Debian 13 run's own packages too, as a test runs it. In that run it
# needs gnome as well.
test_command_purposes=(build test desktop web picture package check release bench debian13)

# Every purpose, in the order above, but for gnome (only when named).
package_purposes=(build test desktop web windows check picture bench release package debian13)

# The packages of the purposes given (all of them when none is), sorted,
# one per line.
packages_for() {
    local purpose list=()
    [ $# -gt 0 ] || set -- "${package_purposes[@]}"
    for purpose in "$@"; do
        [[ " ${package_purposes[*]} gnome " == *" $purpose "* ]] ||
            { echo "no such purpose: $purpose (one of: ${package_purposes[*]} gnome)" >&2; return 1; }
        local group="${purpose}_packages[@]"
        list+=("${!group}")
    done
    printf '%s\n' "${list[@]}" | LC_ALL=C sort -u
}

# Runs a command as root: as it is when we are root, otherwise through sudo
# where it needs no password (with APT_CONFIG, which sudo would drop, when
# it is set). Fails having run nothing when neither can be.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif can_sudo; then
        sudo -n ${APT_CONFIG:+"APT_CONFIG=$APT_CONFIG"} "$@"
    else
        echo "needs root: $*" >&2
        return 1
    fi
}
can_sudo() { command -v sudo >/dev/null && sudo -n true 2>/dev/null; }

# Makes sure that what follows can run as root, asking once, up front:
#   root_up_front WHAT_NEEDS_IT
# As root, or where sudo asks no password (or was given it a moment ago),
# there is nothing to ask. At a terminal, it says what needs root and sudo
# asks for the password once, for what follows at once. Without a
# terminal it fails at once, saying what to do.
root_up_front() {
    [ "$(id -u)" -ne 0 ] || return 0
    if ! command -v sudo >/dev/null; then
        echo "Root is needed ($1), and there is no sudo: run this as root." >&2
        return 1
    fi
    can_sudo && return 0
    if ! { : </dev/tty; } 2>/dev/null; then
        echo "Root is needed ($1), and sudo asks for a password, with no terminal to ask at:" \
            "run 'sudo -v' first, then this again, or run this as root." >&2
        return 1
    fi
    echo "Root is needed ($1): sudo asks for your password once." >&2
    sudo -v
}

# The packages of the purposes given that are not installed, one per line.
missing_packages() {
    local pkg packages
    packages=$(packages_for "$@")
    for pkg in $packages; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            echo "$pkg"
    done
}

# Installs what is missing of the packages of the purposes given
# (named above: build, test, ...).
ensure_packages() {
    local missing=() list
    list=$(missing_packages "$@")
    [ -n "$list" ] || return 0
    mapfile -t missing <<<"$list"

    local install=(apt-get install -y --no-install-recommends "${missing[@]}")
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ] && ! can_sudo; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo ${install[*]}" >&2
        return 1
    fi
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive "${install[@]}" -qq
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    packages_for "$@"
fi
