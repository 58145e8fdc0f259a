# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# The project's own files: which they are, a copy of them, and the version
# they carry.

# The project's own files, relative to the top folder (the current one),
# each name ended by a NUL, unsorted:
#   source_files_z PATTERN...
# the files that match the patterns (as git takes them: '*' for all, '*.sh',
# or a path): in a git checkout, what git tracks, as the work tree holds it
# (a file deleted there is left out); elsewhere (an unpacked source tarball,
# which holds exactly those files) every file but the build folders'.
# Fails when git cannot read the checkout.
source_files_z() {
    if [ -e .git ]; then
        local files=()
        # Read whole, and git's own status checked, before any is given out.
        mapfile -t -d '' files < <(git ls-files -z -- "$@")
        wait $! || return 1
        [ ${#files[@]} -eq 0 ] || printf '%s\0' "${files[@]}" | existing
    else
        local names=() pattern
        for pattern in "$@"; do
            names+=(-o -path "./$pattern")
        done
        find . \( -path './build*' -o -path ./dist -o -path ./.git \) -prune -o -type f \
            \( -false "${names[@]}" \) -print0 | sed -z 's,^\./,,'
    fi
}

# The same, sorted, one per line; fails when nothing matches.
source_files() {
    local files
    files=$(source_files_z "$@" | tr '\0' '\n') || return 1
    files=$(LC_ALL=C sort <<<"$files")
    [ -n "$files" ] || { echo "no files match $*" >&2; return 1; }
    echo "$files"
}

# The names read, each ended by a NUL, of the files that exist.
existing() {
    local file
    while IFS= read -r -d '' file; do
        if [ -e "$file" ] || [ -L "$file" ]; then
            printf '%s\0' "$file"
        fi
    done
}

# The one way the project is copied: its own files (source_files_z '*') as
# the work tree holds them, as a tar stream on standard output:
#   source_files_tar [--checkout]
# --checkout: also the new files git does not ignore, and git's own folder,
# so that the copy is the same checkout, in which git works for its new
# owner (git refuses a checkout that another user owns). tar reads the
# names as names, never as options. No file is written on the way.
source_files_tar() {
    local names=() new=() file
    mapfile -t -d '' names < <(source_files_z '*')
    wait $! || return 1
    if [ "${1:-}" = --checkout ]; then
        mapfile -t -d '' new < <(git ls-files -z --others --exclude-standard)
        wait $! || return 1
        for file in "${new[@]}"; do
            if [ -e "$file" ] || [ -L "$file" ]; then
                names+=("$file")
            fi
        done
        names+=(.git)
    fi
    [ ${#names[@]} -gt 0 ] || return 1
    printf '%s\0' "${names[@]}" | tar -cf - --null --verbatim-files-from --files-from=-
}

# The same, into the folder $1, owned by whoever copies them:
#   copy_source_files FOLDER [--checkout]
copy_source_files() {
    local into=$1
    shift
    source_files_tar "$@" | tar -xf - --no-same-owner -C "$into"
}

# The project's version, as CMakeLists.txt sets it, of the source tree $1.
project_version() {
    local version
    version=$(sed -n 's/^project(plendix VERSION \([0-9.]*\) .*/\1/p' "$1/CMakeLists.txt")
    [ -n "$version" ] || { echo "no version in $1/CMakeLists.txt" >&2; return 1; }
    echo "$version"
}
