# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# The Debian archive the packages come from, as apt knows it.

# The Debian archive apt takes the release CODENAME (bookworm, trixie,
# trixie-updates) from, as apt itself knows it from the Release files it
# has read: Debian's own (origin and label "Debian"), not a vendor's
# repository that uses the same codename, nor the security archive.
#   debian_archive CODENAME
# An apt that has read no Release file at all (a container image whose
# lists were removed to save room) reads them first, with apt-get update:
# as the caller where its lists folder is the caller's to write (an apt
# configuration of its own, given in APT_CONFIG), otherwise as the
# installing does it (as_root). Fails, saying what it needs, when apt knows
# none.
debian_archive() {
    local codename=$1 uris lists
    # shellcheck disable=SC2016  # $(REPO_URI) is apt's own field
    if [ -z "$(apt-get indextargets --format '$(REPO_URI)')" ]; then
        echo "apt has read no package lists: apt-get update" >&2
        if lists=$(apt_lists_folder) && [ -w "$lists" ]; then
            apt-get update -qq >&2 || true
        else
            as_root apt-get update -qq >&2 || true
        fi
    fi
    # shellcheck disable=SC2016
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

# The folder apt keeps its package lists in, as its configuration has it
# (Dir::State::lists, resolved against Dir and Dir::State).
apt_lists_folder() {
    local lists=""
    eval "$(apt-config shell lists Dir::State::lists/d)"
    [ -n "$lists" ] || { echo "apt names no lists folder" >&2; return 1; }
    echo "$lists"
}

# This system's own release (bookworm, trixie), and the archive its apt
# takes it from.
system_codename() { sed -n 's/^VERSION_CODENAME=//p' /etc/os-release; }
system_archive() {
    local codename
    codename=$(system_codename)
    debian_archive "$codename"
}
