#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Runs the test command (scripts/test.sh, with the arguments given) in a
# fresh Debian 13 root of its own, so that the project is proven on Debian
# 13 as well as on the Debian it is run from:
#   scripts/test-debian13.sh [--quick] [CTEST ARGUMENTS...]
#
# The root is made with mmdebstrap from the archive this system's apt
# already uses, with every package the test command needs, in a folder
# under /var/tmp. The project's files (git's, with their changes, and new
# ones git does not ignore) are copied in. The tests run in namespaces of
# their own: a mount namespace, so that /proc, /sys, /dev and a /tmp of its
# own are mounted for the root alone and gone when it ends, and a network
# namespace with only a loopback, so that its X displays (whose abstract
# sockets belong to a network namespace) cannot meet this system's, and
# nothing can reach the network. Everything is removed at the end, passed
# or failed. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

[ "$(id -u)" -eq 0 ] || { echo "test-debian13.sh: needs root (mmdebstrap, mounts, chroot)" >&2; exit 1; }
ensure_packages debian13

suite=trixie
archive=$(system_archive)
root=$(mktemp -d /var/tmp/plendix-debian13.XXXXXX)
# Nothing is mounted in it outside the namespaces, and --one-file-system
# would keep rm out of anything that was.
trap 'rm -rf --one-file-system "$root"' EXIT

echo "== Debian 13 ($suite) root from $archive"
packages=$(packages_for "${test_command_purposes[@]}" | paste -sd,)
mmdebstrap --quiet --variant=apt --include="ca-certificates,$packages" "$suite" "$root" "$archive"

# The project as it stands here, its git folder included.
mkdir "$root/plendix"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - .git | tar -xf - -C "$root/plendix"

# shellcheck disable=SC2016  # the inner shell expands its own arguments
unshare --mount --net --pid --fork -- bash -c '
    set -euo pipefail
    root=$1
    shift
    mount --make-rprivate /
    trap "umount -R \"\$root/tmp\" \"\$root/sys\" \"\$root/proc\" \"\$root/dev\" 2>/dev/null || true" EXIT
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    ip link set lo up
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb CI="${CI:-}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /plendix && exec bash scripts/test.sh \"\$@\"" test.sh "$@"
' debian13 "$root" "$@"
