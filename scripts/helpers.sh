# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash disable=SC2034  # its constants are read by the scripts that source it
# What the scripts share, sourced by each of them: the Debian packages the
# project needs (scripts/packages.sh), and helpers that install the missing
# ones (as root with apt-get, otherwise through sudo, otherwise printing the
# exact command to run), find the project's files and the Debian archive,
# wait for a window, start a virtual display, and build the build folder.

# shellcheck source=scripts/packages.sh
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

# Installs what is missing of the packages of the purposes given
# (scripts/packages.sh names them: build, test, ...).
ensure_packages() {
    local missing=() pkg packages
    packages=$(packages_for "$@")
    for pkg in $packages; do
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

# Copies the project's own files (source_files '*'), from the top folder,
# into the folder $1.
copy_source_files() {
    local files
    files=$(source_files '*')
    tar -cf - --files-from=- <<<"$files" | tar -xf - -C "$1"
}

# The Debian archive apt takes the release CODENAME (bookworm, trixie,
# trixie-updates) from, as apt itself knows it from the Release files it
# has read: Debian's own (origin and label "Debian"), not a vendor's
# repository that uses the same codename, nor the security archive.
#   debian_archive CODENAME
# Fails, saying what it needs, when apt knows none.
debian_archive() {
    local codename=$1 uris
    # shellcheck disable=SC2016  # $(REPO_URI) is apt's own field
    uris=$(apt-get indextargets --format '$(REPO_URI)' "Codename: $codename" 'Origin: Debian' \
        'Label: Debian')
    if [ -z "$uris" ]; then
        echo "apt knows no Debian archive for $codename: one is needed in apt's sources" \
            "(deb URI $codename main, or a deb822 entry in /etc/apt/sources.list.d), read" \
            "by apt-get update" >&2
        return 1
    fi
    echo "${uris%%$'\n'*}"
}

# This system's own release (bookworm, trixie), and the archive its apt
# takes it from.
system_codename() { sed -n 's/^VERSION_CODENAME=//p' /etc/os-release; }
system_archive() {
    local codename
    codename=$(system_codename)
    debian_archive "$codename"
}

# ImageMagick's own convert, whatever else is earlier on the PATH.
convert=/usr/bin/convert

# The suite's patience, in seconds: how long anything is waited for before
# it counts as failed, as harness/process.h sets it for every test.
patience=$(sed -n 's/^constexpr std::chrono::seconds patience{\([0-9]*\)};.*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../harness/process.h")
[ -n "$patience" ] || { echo "no patience in harness/process.h" >&2; return 1; }

# The id of the visible window the running process $1 opens on the current
# display, as `xdotool search` finds it by the criteria that follow (say
# --name '^Plendix$', or --pid PID); polled every 0.1 s for up to the
# suite's patience. Fails, saying why, when the process ends first or no
# window appears.
wait_for_window() {
    local pid=$1 id attempt
    shift
    for ((attempt = 0; attempt < patience * 10; attempt++)); do
        id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window appeared" >&2; return 1; }
        sleep 0.1
    done
    echo "no window ($*) appeared within $patience s" >&2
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
# ON: the targets need the tests (and the benchmark) configured. A folder
# not configured yet is configured first, with them or without; one
# configured without them is configured again with them when they are
# needed. (One that has them keeps them: the viewer builds there as well.)
build_targets() {
    local tests=$1 configured
    shift
    build=${PLENDIX_BUILD_DIR:-build}
    configured=$(sed -n 's/^PLENDIX_BUILD_TESTS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
    if [ -z "$configured" ] || { [ "$tests" = ON ] && [ "$configured" != ON ]; }; then
        cmake -S . -B "$build" -DPLENDIX_BUILD_TESTS="$tests" >/dev/null
    fi
    cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
}
