#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Checks how the scripts remove a folder with file systems mounted in it
# (remove_tree), as root:
#   cleanup_test.sh remove SOURCE BUILD
# A folder of the test's is bind-mounted inside the folder to remove, from
# the same file system, so that only unmounting first keeps its files: the
# removal's own guard (rm --one-file-system) compares devices and would go
# through. The folder is given through a link, by a path through a link, and
# with a mount point whose name has a space; a mount that cannot be undone
# (a file in it is open) must leave everything in place.
set -euo pipefail
mode=$1
needs_root="it mounts and unmounts"
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"

[ "$mode" = remove ] || { echo "usage: $0 remove SOURCE BUILD" >&2; exit 2; }
# Whatever a failing case leaves mounted goes before the throwaway folder.
trap 'remove_tree "$work"' EXIT
left=()

# Each case: its name, how the folder is given (the folder itself, a link to
# it, or its path through a linked parent), the mount point inside it, and
# whether the mount is kept busy.
while IFS='|' read -r case_name given point busy; do
    rm -rf "$work/case" && mkdir -p "$work/case/parent/top/$point" "$work/case/canary"
    echo keep >"$work/case/canary/file"
    ln -s top "$work/case/parent/link"
    ln -s parent "$work/case/linked"
    top=$work/case/parent/top
    case $given in
    folder) path=$top ;;
    link) path=$work/case/parent/link ;;
    linked-parent) path=$work/case/linked/top ;;
    esac
    mount --bind "$work/case/canary" "$top/$point"
    [ "$busy" = busy ] && exec {held}<"$top/$point/file"

    status=0
    remove_tree "$path" 2>"$work/err" || status=$?
    mounts_under "$top" left

    if [ "$busy" = busy ]; then
        [ "$status" -ne 0 ] || fail "$case_name: removed with a mount that stayed"
        [ -d "$top" ] || fail "$case_name: the folder went with a mount still in it"
        exec {held}<&-
        umount "$top/$point"
    else
        [ "$status" -eq 0 ] || fail "$case_name: not removed: $(cat "$work/err")"
        [ ! -e "$top" ] || fail "$case_name: the folder is left"
        [ ${#left[@]} -eq 0 ] || fail "$case_name: still mounted: ${left[*]}"
        [ -L "$work/case/parent/link" ] || fail "$case_name: the link was removed, not what it names"
    fi
    [ "$(cat "$work/case/canary/file" 2>/dev/null)" = keep ] ||
        fail "$case_name: the mounted folder lost its files"
    mounts_under "$work/case" left
    for point in "${left[@]}"; do umount "$point"; done
done <<'TABLE'
given itself, a mount point with a space|folder|with space|free
given through a link to it|link|inner/mount|free
given by a path through a linked parent|linked-parent|inner/mount|free
a mount that cannot be undone|folder|busy mount|busy
TABLE
finish "removed only what it was given"
