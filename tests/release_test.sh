#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks what a release is made of (scripts/release.sh):
#   release_test.sh reproducible SOURCE BUILD   the tarball and the Debian
#                                               package, built twice
#   release_test.sh windows SOURCE BUILD        the Windows zip, built twice
#   release_test.sh web SOURCE BUILD            the web page's zip, built twice
#   release_test.sh standalone SOURCE BUILD     the unpacked tarball holds the
#                                               project's files and builds
#                                               without git
#   release_test.sh flags SOURCE BUILD          Debian's build flags reach the
#                                               compile and link lines
# Built twice means: in two folders of different names and depths, with the
# clock two days apart, under umask 022 and 002, in two time zones and two
# locales. The two must be the same bytes; where they are not, diffoscope
# says what differs.
set -euo pipefail
mode=$1 source=$(realpath "$2")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
release=$source/scripts/release.sh
version=$(project_version "$source")

# Run a command as one of the two builders: `as_builder 1|2 COMMAND...`.
as_builder() {
    local builder=$1
    shift
    if [ "$builder" = 1 ]; then
        (umask 022 && TZ=UTC LC_ALL=C "$@")
    else
        (umask 002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 faketime -f +2d "$@")
    fi
}

# A PATH on which git cannot be found: a `git` first on it fails, saying so.
hide_git() {
    mkdir -p "$work/no-git"
    printf '#!/bin/sh\necho "git was called: $*" >&2\nexit 127\n' >"$work/no-git/git"
    chmod +x "$work/no-git/git"
    echo "$work/no-git:$PATH"
}

# The two builders must really differ: a time zone that is not installed,
# or a clock that does not move, would make the comparison prove less.
[ "$(TZ=Pacific/Kiritimati date +%z)" = +1400 ] || fail "the time zone Pacific/Kiritimati is missing"
shifted=$(( $(faketime -f +2d date +%s) - $(date +%s) ))
[ "$shifted" -ge 172000 ] || fail "faketime did not move the clock two days: $shifted s"

# The same bytes, or a failure with diffoscope's account of every difference.
same() {
    local what=$1 a=$2 b=$3
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
        fail "$what: not built ($a, $b)"
        return
    fi
    if cmp -s "$a" "$b"; then
        echo "$what: the same bytes, sha256 $(sha256sum <"$a" | cut -c1-16)..."
    else
        fail "$what differs between the two builds:"
        diffoscope --no-progress --text - "$a" "$b" >&2 || true
    fi
}

case $mode in
reproducible)
    one=$work/one two=$work/elsewhere/and/deeper/two
    outs=("" "$one" "$two")  # by builder
    for n in 1 2; do
        out=${outs[$n]}
        (cd "$source" && as_builder $n bash "$release" tarball "$out")
        (cd "$source" && as_builder $n bash "$release" spdx "$out/plendix-$version.tar.gz" "$out")
        mkdir -p "$out/src"
        tar -xzf "$out/plendix-$version.tar.gz" -C "$out/src"
        as_builder $n bash "$release" deb "$out/src/plendix-$version" "$out"
    done
    same "the source tarball" "$one/plendix-$version.tar.gz" "$two/plendix-$version.tar.gz"
    same "its SPDX document" "$one/plendix-$version.spdx" "$two/plendix-$version.spdx"
    same "the Debian package" "$one/plendix_${version}_amd64.deb" "$two/plendix_${version}_amd64.deb"
    # The program in it, on its own, so that a difference there is named as such.
    for out in "$one" "$two"; do
        dpkg-deb --fsys-tarfile "$out/plendix_${version}_amd64.deb" |
            tar -xOf - ./usr/bin/plendix >"$out/plendix"
    done
    same "the program in the package" "$one/plendix" "$two/plendix"
    finish "the same bytes"
    ;;
windows)
    one=$work/one two=$work/elsewhere/and/deeper/two
    name=plendix-$version-windows-x86_64
    # Both take freeglut's source as the test command's own Windows build
    # unpacked it, where the zip tested is one of its (fetching it again
    # would add half a minute); else the second takes it as the first
    # unpacked it. Debian's source unpacker cannot set file times under a
    # shifted clock.
    glut=
    unpacked=$(dirname "${PLENDIX_WINDOWS_ZIP:-.}")/freeglut-source
    if [ -n "${PLENDIX_WINDOWS_ZIP:-}" ] && [ -d "$unpacked" ]; then
        glut=$(freeglut_source_in "$unpacked" 2>/dev/null || true)
    fi
    PLENDIX_WINDOWS_DIR=$one PLENDIX_FREEGLUT_SOURCE=$glut \
        as_builder 1 bash "$source/scripts/windows.sh" >/dev/null
    [ -n "$glut" ] || glut=$(freeglut_source_in "$one/freeglut-source")
    PLENDIX_WINDOWS_DIR=$two PLENDIX_FREEGLUT_SOURCE=$glut \
        as_builder 2 bash "$source/scripts/windows.sh" >/dev/null
    same "the Windows zip" "$one/$name.zip" "$two/$name.zip"
    same "the Windows program" "$one/plendix/plendix.exe" "$two/plendix/plendix.exe"
    finish "the same bytes"
    ;;
web)
    one=$work/one two=$work/elsewhere/and/deeper/two
    name=plendix-$version-web
    # Both take freeglut's source as the test command's own web build
    # unpacked it (PLENDIX_WEB_DIR), else as the first unpacked it.
    glut=
    if [ -n "${PLENDIX_WEB_DIR:-}" ] && [ -d "$PLENDIX_WEB_DIR/freeglut-source" ]; then
        glut=$(freeglut_source_in "$PLENDIX_WEB_DIR/freeglut-source" 2>/dev/null || true)
    fi
    PLENDIX_WEB_DIR=$one PLENDIX_FREEGLUT_SOURCE=$glut as_builder 1 bash "$source/scripts/web.sh" >/dev/null
    [ -n "$glut" ] || glut=$(freeglut_source_in "$one/freeglut-source")
    PLENDIX_WEB_DIR=$two PLENDIX_FREEGLUT_SOURCE=$glut as_builder 2 bash "$source/scripts/web.sh" >/dev/null
    same "the web page's zip" "$one/$name.zip" "$two/$name.zip"
    finish "the same bytes"
    ;;
standalone)
    (cd "$source" && bash "$release" tarball "$work")
    tar -xzf "$work/plendix-$version.tar.gz" -C "$work"
    unpacked=$work/plendix-$version
    # What it holds is the project's files, and there they are found
    # without git, as the test command's checks find them.
    [ ! -e "$unpacked/.git" ] || fail "the tarball holds a .git"
    listed=$(cd "$source" && source_files '*')
    held=$(tar -tzf "$work/plendix-$version.tar.gz" | sed "s,^plendix-$version/,," | LC_ALL=C sort)
    [ "$listed" = "$held" ] || fail "the tarball holds other files than the project's: \
$(diff <(echo "$listed") <(echo "$held"))"
    found=$(cd "$unpacked" && PATH=$(hide_git) source_files '*')
    [ "$found" = "$held" ] || fail "without git, the unpacked tarball's files are not found: \
$(diff <(echo "$held") <(echo "$found"))"
    # It configures and builds the viewer where there is no git at all.
    if ! PATH=$(hide_git) cmake -S "$unpacked" -B "$work/build" -DPLENDIX_BUILD_TESTS=OFF \
        >"$work/log" 2>&1 || ! PATH=$(hide_git) cmake --build "$work/build" -j"$(nproc)" \
        >>"$work/log" 2>&1; then
        fail "the unpacked tarball does not build:"
        cat "$work/log" >&2
    fi
    [ -x "$work/build/plendix" ] || fail "the unpacked tarball built no plendix"
    finish "stands alone"
    ;;
flags)
    # Debian's flags, every hardening feature on, and an optimisation level
    # that is not the project's, so that one of its own after it would show.
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_APPEND=-O3 \
        dpkg-buildflags --export=sh)"
    if [ -z "${CXXFLAGS:-}" ] || [ -z "${CPPFLAGS:-}" ] || [ -z "${LDFLAGS:-}" ]; then
        fail "dpkg-buildflags gave no flags"
    fi
    build=$work/build
    cmake -S "$source" -B "$build" -DPLENDIX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" -- VERBOSE=1 >"$work/log"
    compile=$(grep -E -- '-c [^ ]*src/main\.cpp$' "$work/log" | tail -1)
    link=$(grep -E -- '-o plendix( |$)' "$work/log" | tail -1)
    echo "compile: $compile"
    echo "link: $link"
    # The outside flags are all there, together and in their order, and
    # after them comes no flag of the project's that sets what one of them
    # sets (before them, any would be overridden by theirs).
    outside=$(tr -s ' ' <<<"$CXXFLAGS $CPPFLAGS")
    compile=$(tr -s ' ' <<<"$compile")
    if [[ "$compile" != *"$outside"* ]]; then
        fail "the compile line does not hold the outside flags ($outside) as given"
    fi
    after=${compile#*"$outside"}
    for setting in '-O[0-9sgz]?' '-D_FORTIFY_SOURCE' '-f(no-)?stack-protector[a-z-]*' \
                   '-f(no-)?stack-clash-protection' '-f(no-)?cf-protection' '-g[0-9]?'; do
        if grep -Eq -- "(^| )$setting( |=|$)" <<<"$outside" &&
            grep -Eq -- "(^| )$setting( |=|$)" <<<"$after"; then
            fail "a project flag after the outside flags overrides them: $setting in$after"
        fi
    done
    # shellcheck disable=SC2086
    for flag in $LDFLAGS; do
        [[ " $link " == *" $flag "* ]] || fail "the link line has no $flag"
    done
    # And the program is hardened as Debian's flags ask.
    check_hardened "$build/plendix"
    finish "as the distribution asks"
    ;;
*)
    echo "usage: $0 reproducible|windows|standalone|flags SOURCE BUILD" >&2
    exit 2
    ;;
esac
