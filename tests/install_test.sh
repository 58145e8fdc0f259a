#!/usr/bin/env bash
# Checks what a user gets when installing the viewer:
#   install_test.sh install SOURCE BUILD   `cmake --install` into a throwaway
#                                          prefix
#   install_test.sh package SOURCE BUILD   the Debian package `cpack` makes,
#                                          unpacked into a throwaway root
# Either way: the program, the manual page (rendered by man, without
# warnings), the desktop entry (valid) and its icon land where a desktop
# looks for them, and the installed program runs and draws.
set -euo pipefail
mode=$1 source=$(realpath "$2") build=$(realpath "$3")
source "$(dirname "$0")/checks.sh"

case $mode in
install)
    cmake --install "$build" --prefix "$work/usr/local" >/dev/null
    root=$work/usr/local
    ;;
package)
    (cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
    deb=$(ls "$work"/out/plendix_*.deb)
    dpkg-deb -x "$deb" "$work/root"
    root=$work/root/usr

    # Every library the program loads comes from a package it depends on.
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for lib in $(objdump -p "$root/bin/plendix" | awk '/NEEDED/ { print $2 }'); do
        path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && !found { print $NF; found = 1 }')
        owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path")
        owner=${owner%%:*}
        [[ ",$depends," =~ [,\ ]"$owner"[\ ,] ]] ||
            fail "$lib comes from $owner, which the package does not depend on"
    done
    [ "$(dpkg-deb -f "$deb" Package)" = plendix ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section"
    ;;
*)
    echo "usage: $0 install|package SOURCE BUILD" >&2
    exit 2
    ;;
esac

# Where each file must land, relative to the prefix.
for file in bin/plendix share/man/man6/plendix.6.gz share/applications/plendix.desktop \
            share/icons/hicolor/512x512/apps/plendix.png; do
    [ -f "$root/$file" ] || fail "$file is missing"
done
[ -x "$root/bin/plendix" ] || fail "bin/plendix is not executable"
file "$root/bin/plendix" | grep -q 'ELF.*executable' || fail "bin/plendix is not a program"
[ "$(identify -format %wx%h "$root/share/icons/hicolor/512x512/apps/plendix.png")" = 512x512 ] ||
    fail "the icon is not 512x512"

desktop-file-validate "$root/share/applications/plendix.desktop" ||
    fail "the desktop entry does not validate"
grep -qx 'Exec=plendix' "$root/share/applications/plendix.desktop" ||
    fail "the desktop entry does not start plendix"

# The page as man shows it, with every warning groff has.
page=$(MANWIDTH=80 man --warnings=w -l "$root/share/man/man6/plendix.6.gz" 2>"$work/warnings")
if [ -s "$work/warnings" ]; then
    fail "man warns:"
    cat "$work/warnings" >&2
fi
for heading in NAME SYNOPSIS DESCRIPTION KEYS OPTIONS "EXIT STATUS"; do
    grep -q "^$heading\$" <<<"$page" || fail "the manual page has no $heading section"
done
grep -q '^PLENDIX(6)' <<<"$page" || fail "the manual page is not plendix(6)"

# The installed program itself, on the test display: it starts and draws.
bash "$source/scripts/snapshot.sh" "$root/bin/plendix" "$work/shot.png" ||
    fail "the installed program did not draw"
check_screenshot "$work/shot.png"

finish "all in place"
