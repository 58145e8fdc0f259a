#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks what a user gets when installing the viewer:
#   install_test.sh install SOURCE BUILD   `cmake --install` into a throwaway
#                                          prefix
#   install_test.sh viewer SOURCE BUILD    the same from a build of its own,
#                                          configured as a user does, with
#                                          the test libraries hidden
#   install_test.sh package SOURCE BUILD   the Debian package `cpack` makes,
#                                          unpacked into a throwaway root
#   install_test.sh readme SOURCE BUILD    the README's by-hand commands as
#                                          written: install, make the
#                                          package, then uninstall
# Either way: the program, the manual page (rendered by man, without
# warnings), the desktop entry (valid), its icons, the software-centre
# metadata (valid), the licence and the change log land where a desktop and
# Debian look for them, and the installed program runs, draws and names its
# window as the desktop entry says. The
# package is also checked by lintian, for Debian's hardening, and for one
# version everywhere.
set -euo pipefail
mode=$1 source=$(realpath "$2") build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

# appstreamcli, run as given (validate, or validate-tree as lintian runs
# it), finds no error and no warning but one: the project has no web
# address yet, so the metadata METAINFO names no homepage, which AppStream
# 1.0 warns of (url-homepage-missing). That finding alone is accepted, and
# only while the metadata names no homepage.
#   check_appstream METAINFO APPSTREAMCLI-ARGUMENTS...
check_appstream() {
    local metainfo=$1 findings status=0
    shift
    findings=$(appstreamcli "$@" 2>&1) || status=$?
    echo "$findings"
    [ $status -ne 0 ] || return 0
    if [ "$(grep -E '^ *[EW]: ' <<<"$findings" | sed -E 's/^ *[EW]: [^ ]+ //')" != url-homepage-missing ] ||
        grep -q '<url type="homepage">' "$metainfo"; then
        fail "appstreamcli $1 does not accept the metadata"
    fi
}

case $mode in
readme)
    # In a copy of the sources, with a home of the test's own, every line
    # of the README's by-hand blocks runs as written, the uninstall last,
    # after the package is made: nothing installed may be left, and no
    # error said.
    mkdir "$work/src" "$work/home"
    (cd "$source" && copy_source_files "$work/src")
    lines=$(sed -n '/^By hand/,/^## /p' "$source/README.md" |
        awk '/^```sh$/ { on = 1; next } /^```$/ { on = 0 } on')
    uninstall=$(grep '# to uninstall$' <<<"$lines" || true)
    [ -n "$uninstall" ] || fail "the README shows no uninstall line"
    while IFS= read -r line; do
        [ "$line" != "$uninstall" ] || continue
        echo "\$ $line"
        (cd "$work/src" && HOME=$work/home bash -c "$line") >"$work/log" 2>&1 ||
            { cat "$work/log" >&2; fail "the README's '$line' fails"; }
    done <<<"$lines"
    [ -x "$work/home/.local/bin/plendix" ] || fail "the README's install put nothing in ~/.local"
    echo "\$ $uninstall"
    if ! (cd "$work/src" && HOME=$work/home bash -c "$uninstall") >"$work/log" 2>&1 || [ -s "$work/log" ]; then
        cat "$work/log" >&2
        fail "the README's uninstall line fails after the package is made"
    fi
    left=$(find "$work/home" -type f)
    [ -z "$left" ] || fail "the README's uninstall leaves: $left"
    deb=$(grep -o 'build[^ ]*/plendix_[^ ]*\.deb' <<<"$lines" || true)
    deb=${deb%%$'\n'*}  # the first named
    [ -f "$work/src/${deb:-no-package-named}" ] ||
        fail "the README's package ${deb:-(none named)} was not made"
    finish "all in place"
    ;;
install)
    cmake --install "$build" --prefix "$work/usr/local" >/dev/null
    root=$work/usr/local
    ;;
viewer)
    # What a user runs: the default configure needs only the viewer's own
    # packages.
    if ! { cmake -S "$source" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON &&
        cmake --build "$work/build" -j"$(nproc)" &&
        cmake --install "$work/build" --prefix "$work/usr/local"; } >"$work/log" 2>&1; then
        cat "$work/log" >&2
        fail "the viewer alone does not configure, build and install without the test libraries"
        finish ""
    fi
    root=$work/usr/local
    ;;
package)
    (cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
    deb=$(ls "$work"/out/plendix_*.deb)
    dpkg-deb -x "$deb" "$work/root"
    root=$work/root/usr

    # Debian's own checker, at every level it has. Its AppStream check
    # (lintian 2.122) runs validate-tree and fails the package on any
    # warning, the missing homepage's too, naming none: so its one tag,
    # appstream-metadata-validation-failed, is accepted, and the same
    # validation is made here instead, with that one finding accepted.
    status=0
    report=$(lintian --pedantic --info --fail-on error,warning,info,pedantic "$deb" 2>&1) ||
        status=$?
    echo "$report"
    tags=$(grep -E '^[A-Z]: ' <<<"$report" | grep -v '^N: ' || true)
    if [ $status -ne 0 ] && { [ -z "$tags" ] ||
        grep -Ev '^[EW]: plendix[^:]*: appstream-metadata-validation-failed( |$)' <<<"$tags"; }; then
        fail "lintian does not accept the package"
    fi
    check_appstream "$root/share/metainfo/org.plendix.Plendix.metainfo.xml" \
        validate-tree --no-net "$work/root"

    # Every library the program loads comes from a package it depends on.
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    needed=$(objdump -p "$root/bin/plendix" | awk '/NEEDED/ { print $2 }')
    grep -q '^libglut' <<<"$needed" || fail "the program's libraries could not be read: $needed"
    for lib in $needed; do
        path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && !found { print $NF; found = 1 }')
        [ -n "$path" ] || { fail "$lib is not a library this system knows"; continue; }
        owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path")
        owner=${owner%%:*}
        [[ ",$depends," =~ [,\ ]"$owner"[\ ,] ]] ||
            fail "$lib comes from $owner, which the package does not depend on"
    done
    # A packager's staged install holds exactly what the package ships.
    DESTDIR=$work/staged cmake --install "$build" --prefix /usr >/dev/null
    staged=$(cd "$work/staged" && find . ! -type d | LC_ALL=C sort)
    shipped=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
    [ -n "$staged" ] || fail "the staged install is empty"
    [ "$staged" = "$shipped" ] ||
        fail "the staged install and the package differ: $(diff <(echo "$staged") <(echo "$shipped"))"
    [ "$(dpkg-deb -f "$deb" Package)" = plendix ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section"

    # Built as Debian builds, and no compiler notes left in it.
    elf=$root/bin/plendix
    sanitized=""
    [ "$(sed -n 's/^PLENDIX_SANITIZE:BOOL=//p' "$build/CMakeCache.txt")" != ON ] || sanitized=yes
    check_hardened "$elf" "$sanitized"
    sections=$(readelf -SW "$elf")
    ! grep -q '\.comment' <<<"$sections" || fail "a .comment section is left"

    # One version everywhere: the project's, the package's, the manual
    # page's, the change logs' newest entries and the metadata's release.
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    [ -n "$version" ] || fail "no project version in the build"
    doc=$root/share/doc/plendix
    released=$(grep -o '<release version="[^"]*" date="[^"]*"' \
        "$root/share/metainfo/org.plendix.Plendix.metainfo.xml" | head -1)
    newest=$(grep -m1 '^## ' "$source/CHANGELOG.md")
    for seen in "package $(dpkg-deb -f "$deb" Version)" \
                "manual $(zcat "$root/share/man/man1/plendix.1.gz" | sed -n 's/^\.TH .*"Plendix \([^"]*\)".*/\1/p')" \
                "changelog $(zcat "$doc/changelog.gz" | sed -n 's/^## \([^ ]*\) .*/\1/p' | head -1)" \
                "changelog.Debian $(zcat "$doc/changelog.Debian.gz" | sed -n '1s/^plendix (\(.*\)).*/\1/p')" \
                "metainfo $(sed -E 's/.*version="([^"]*)".*/\1/' <<<"$released")"; do
        [ "${seen#* }" = "$version" ] || fail "the ${seen%% *} says version '${seen#* }', the project $version"
    done
    date=$(sed -E 's/.*date="([^"]*)".*/\1/' <<<"$released")
    [ "$newest" = "## $version - $date" ] ||
        fail "CHANGELOG.md's newest entry '$newest' is not '## $version - $date'"
    debian=$(zcat "$doc/changelog.Debian.gz" | sed -n 's/^ -- .*>  //p')
    [ "$(date -u -d "$debian" +%F)" = "$date" ] || fail "changelog.Debian is dated $debian, not $date"
    ;;
*)
    echo "usage: $0 install|viewer|package|readme SOURCE BUILD" >&2
    exit 2
    ;;
esac

# Where each file must land, relative to the prefix.
id=org.plendix.Plendix
entry=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
for file in bin/plendix share/man/man1/plendix.1.gz "$entry" "$metainfo" \
            share/doc/plendix/copyright share/doc/plendix/changelog.gz \
            share/doc/plendix/changelog.Debian.gz; do
    [ -f "$root/$file" ] || fail "$file is missing"
done
[ -x "$root/bin/plendix" ] || fail "bin/plendix is not executable"
file "$root/bin/plendix" | grep -q 'ELF.*executable' || fail "bin/plendix is not a program"
for size in "${icon_sizes[@]}"; do
    icon=share/icons/hicolor/${size}x$size/apps/$id.png
    [ "$(identify -format %wx%h "$root/$icon" 2>&1)" = "${size}x$size" ] ||
        fail "$icon is missing or not ${size}x$size"
done

desktop-file-validate "$root/$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=plendix' "$root/$entry" || fail "the desktop entry does not start plendix"
grep -qx "Icon=$id" "$root/$entry" || fail "the desktop entry does not name the icon"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/$entry")
[ -n "$wm_class" ] || fail "the desktop entry names no window class"
# Validated as software centres read it.
check_appstream "$root/$metainfo" validate --no-net "$root/$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/$metainfo" ||
    fail "the metadata does not point at the desktop entry"
# The licence as Debian's machine-readable copyright format states it.
copyright=$root/share/doc/plendix/copyright
for field in '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
             '^Upstream-Name: Plendix$' '^Files: \*$' '^License: MIT$' \
             '^Copyright: 2026 The Plendix developers$'; do
    grep -q "$field" "$copyright" || fail "the copyright file has no line $field"
done

# The page as man shows it, with every warning groff has.
page=$(MANWIDTH=80 man --warnings=w -l "$root/share/man/man1/plendix.1.gz" 2>"$work/warnings")
if [ -s "$work/warnings" ]; then
    fail "man warns:"
    cat "$work/warnings" >&2
fi
for heading in NAME SYNOPSIS DESCRIPTION KEYS OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -q "^$heading\$" <<<"$page" || fail "the manual page has no $heading section"
done
grep -q '^PLENDIX(1)' <<<"$page" || fail "the manual page is not plendix(1)"
for option in --help --version; do
    grep -q -- "$option" <<<"$page" || fail "the manual page does not name $option"
done
# Every other page it names is one that is there.
for named in $(grep -o '[a-z][a-z0-9_-]*([1-8])' <<<"$page" | sort -u | grep -v '^plendix(1)$' || true); do
    man -w "${named%(*}" >/dev/null 2>&1 || fail "the manual page names $named, which is not installed"
done

# The program answers --help and --version without a display.
help=$(env -u DISPLAY "$root/bin/plendix" --help) || fail "--help does not exit with 0"
grep -q '^Usage: plendix' <<<"$help" || fail "--help prints no usage: $help"
[ "$(env -u DISPLAY "$root/bin/plendix" --version)" = "plendix $(project_version "$source")" ] ||
    fail "--version does not print 'plendix $(project_version "$source")'"

# The installed program itself, on the test display: it starts and draws.
bash "$source/scripts/snapshot.sh" "$root/bin/plendix" "$work/shot.png" ||
    fail "the installed program did not draw"
check_screenshot "$work/shot.png"
# Its window carries the class the desktop entry names.
[ "$(window_class "$root/bin/plendix")" = "$wm_class" ] ||
    fail "the window's class is not the desktop entry's $wm_class"

finish "all in place"
