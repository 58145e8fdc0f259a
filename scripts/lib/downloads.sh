# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# What the downloads built here share, the Windows program's and the web
# page's: freeglut's source as Debian ships it (the Windows program builds
# all of it, the page its teapot) and its notice, and a zip that is the same
# bytes from the same files.

# Unpacks freeglut's source package into the folder $1 (made anew), or
# copies the unpacked source in $PLENDIX_FREEGLUT_SOURCE. It is made beside
# and renamed once whole: a fetch cut short leaves no $1 to be taken for
# one. `apt-get source`
# needs a deb-src entry for the archive the packages come from. Where the
# system has none, one for the same archive is used from a private apt
# configuration under $1: the system's own is left as it is.
fetch_freeglut_source() {
    local into=$1.partial apt archive apt_options=()
    rm -rf "$1" "$into" && mkdir -p "$into"
    if [ -n "${PLENDIX_FREEGLUT_SOURCE:-}" ]; then
        cp -r "$PLENDIX_FREEGLUT_SOURCE" "$into/"
        mv "$into" "$1"
        return
    fi
    if ! apt-get source --print-uris freeglut >/dev/null 2>&1; then
        archive=$(system_archive)
        apt=$into/apt
        mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache"
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $(system_codename) main" \
            >"$apt/sources.list"
        apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
            -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
            -o APT::Sandbox::User=root)
        apt-get "${apt_options[@]}" update -qq
    fi
    (cd "$into" && apt-get "${apt_options[@]}" source -qq freeglut)
    rm -rf "$into/apt"  # the archive's whole source index
    mv "$into" "$1"
}

# The unpacked source in the folder $1.
freeglut_source_in() {
    local src
    src=$(find "$1" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' -print -quit)
    [ -n "$src" ] || { echo "no freeglut source in $1" >&2; return 1; }
    echo "$src"
}

# What freeglut's licence asks to go with what is built from it: its
# licence file as its source ships it, under a heading naming the source.
freeglut_notice() {
    local src=$1 origin
    [ -f "$src/COPYING" ] || { echo "$src has no COPYING" >&2; return 1; }
    origin=$(basename "$src")
    if [ -f "$src/debian/changelog" ]; then
        origin+=", Debian source package $(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
    fi
    echo "== freeglut ($origin), its file COPYING"
    echo
    cat "$src/COPYING"
}

# Zips the folder $2 under $1 into $1/$2.zip, the same bytes from the same
# files: each with the time $SOURCE_DATE_EPOCH and the usual modes, in
# name order, stored with UTC times and no extra fields. The zip is made
# aside and then takes the old one's name at once, so that one read
# meanwhile reads the old or the new, whole.
zip_reproducibly() {
    local out=$1 name=$2
    rm -f "$out/.$name.zip"
    chmod -R u=rwX,go=rX "$out/$name"
    find "$out/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$out" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D ".$name.zip" -@)
    mv -f "$out/.$name.zip" "$out/$name.zip"
}
