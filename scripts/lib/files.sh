# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# The project's own files: which they are, a copy of them, and the version
# they carry.

# The project's own files, relative to the top folder (the current one),
# sorted, one per line:
#   source_files PATTERN...
# the files that match the patterns (as git takes them: '*' for all, '*.sh',
# or a path): in a git checkout, what git tracks, as the work tree holds it
# (a file deleted there is left out); elsewhere (an unpacked source tarball,
# which holds exactly those files) every file but the build folders'.
# Fails when nothing matches, or when git cannot read the checkout.
source_files() {
    local files
    if [ -e .git ]; then
        files=$(git ls-files -- "$@") || return 1
        files=$(existing <<<"$files")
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

# The names read, one per line, of the files that exist.
existing() {
    local file
    while IFS= read -r file; do
        if [ -e "$file" ] || [ -L "$file" ]; then
            printf '%s\n' "$file"
        fi
    done
}

# The one way the project is copied: its own files (source_files '*') as
# the work tree holds them, from the top folder into the folder $1, owned
# by whoever copies them:
#   copy_source_files FOLDER [--checkout]
# --checkout: also the new files git does not ignore, and git's own folder,
# so that the copy is the same checkout, in which git works for its new
# owner (git refuses a checkout that another user owns).
copy_source_files() {
    local into=$1 files new
    files=$(source_files '*') || return 1
    if [ "${2:-}" = --checkout ]; then
        new=$(git ls-files --others --exclude-standard) || return 1
        new=$(existing <<<"$new")
        files+=${new:+$'\n'$new}$'\n'.git
    fi
    tar -cf - --files-from=- <<<"$files" | tar -xf - --no-same-owner -C "$into"
}

# The project's version, as CMakeLists.txt sets it, of the source tree $1.
project_version() {
    local version
    version=$(sed -n 's/^project(plendix VERSION \([0-9.]*\) .*/\1/p' "$1/CMakeLists.txt")
    [ -n "$version" ] || { echo "no version in $1/CMakeLists.txt" >&2; return 1; }
    echo "$version"
}
