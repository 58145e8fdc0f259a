#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Makes the release of the version in CMakeLists.txt, in dist/:
#   plendix-VERSION.tar.gz                 the commit's files, under plendix-VERSION/
#   plendix-VERSION.spdx                   the tarball's bill of materials (SPDX)
#   plendix_VERSION_amd64.deb              the Debian package, built from that tarball
#   plendix-VERSION-windows-x86_64.zip     the Windows download, built from it too
#   plendix-VERSION-web.zip                the web page, built from it too
#   SHA256SUMS                             the checksums of the five
# from a git checkout with no uncommitted changes (or an unpacked release
# tarball, to rebuild it). Before it writes the checksums it
# unpacks the tarball where there is no git, builds it there and runs the
# README's test command in it; the release fails if that fails.
#
# Each piece alone, into a folder of your choice, from whatever the tree
# holds now (the tests use these):
#   release.sh tarball OUT       the source tarball
#   release.sh spdx TARBALL OUT  the tarball's SPDX document
#   release.sh deb SOURCE OUT    the package, built from the tree SOURCE
#
# Everything takes its times from the release time (cmake/release.cmake;
# SOURCE_DATE_EPOCH, when set, wins), so the same commit gives the same
# bytes wherever, whenever and by whomever it is built.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh

version=$(project_version .)

# The source tarball, into folder $1: the project's files (source_files),
# each with the release time, the usual modes and no owner, in name order,
# compressed without a name or a time.
make_tarball() {
    local out=$1 epoch files
    epoch=$(cmake -P cmake/release.cmake)
    files=$(source_files '*')
    mkdir -p "$out"
    LC_ALL=C tar --create --format=gnu --no-recursion --files-from=- \
        --transform="s,^,plendix-$version/," --mtime="@$epoch" --owner=0 --group=0 \
        --numeric-owner --mode=u+rw,go=rX,a-s <<<"$files" |
        gzip -9 -n >"$out/plendix-$version.tar.gz"
}

# The SPDX document of the source tarball $1, into folder $2, named after
# it: each file it holds with its licence, copyright and checksums, as the
# reuse tool reads them from the unpacked tarball (where no git above it is
# taken for its own). The tool stamps the document with the time it runs
# and a random namespace; the document takes the release time instead, and
# a namespace named after the tarball's checksum (a name-based UUID).
make_spdx() {
    local tarball out name tree epoch sum uuid log
    tarball=$(realpath "$1")
    out=$(realpath -m "$2")
    name=$(basename "$tarball" .tar.gz)
    tree=$(mktemp -d)
    tar -xzf "$tarball" -C "$tree"
    [ -d "$tree/$name" ] || { echo "release.sh: $tarball holds no $name/" >&2; return 1; }
    epoch=$(cmake -P cmake/release.cmake)
    sum=$(sha256sum <"$tarball" | cut -d' ' -f1)
    uuid=$(uuidgen --sha1 --namespace @url --name "$name.tar.gz?sha256=$sum")
    mkdir -p "$out"
    if ! log=$(cd "$tree/$name" && GIT_CEILING_DIRECTORIES=$tree reuse --no-multiprocessing \
        spdx -o "$tree/document.spdx" 2>&1); then
        echo "$log" >&2
        return 1
    fi
    sed -e "s|^DocumentNamespace: .*|DocumentNamespace: http://spdx.org/spdxdocs/$name-$uuid|" \
        -e "s|^Created: .*|Created: $(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)|" \
        "$tree/document.spdx" >"$out/$name.spdx"
    rm -rf "$tree"
    grep -q "^DocumentName: $name$" "$out/$name.spdx" ||
        { echo "release.sh: the SPDX document is not named $name" >&2; return 1; }
}

# The Debian package, built from the source tree $1 into folder $2, in a
# build folder of its own beside the package.
make_deb() {
    local source out build
    source=$(realpath "$1")
    out=$(realpath -m "$2")
    build=$out/build-deb
    mkdir -p "$out"
    cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPLENDIX_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" >/dev/null
    # The package's own members take their modes from the umask.
    (cd "$build" && umask 022 && cpack -G DEB -B "$build/package" >/dev/null)
    cp "$build/package/plendix_${version}_amd64.deb" "$out/"
}

case ${1:-release} in
tarball)
    make_tarball "$2"
    exit 0
    ;;
spdx)
    ensure_packages release
    make_spdx "$2" "$3"
    exit 0
    ;;
deb)
    ensure_packages build package
    make_deb "$2" "$3"
    exit 0
    ;;
release) ;;
*)
    echo "usage: $0 [tarball OUT | spdx TARBALL OUT | deb SOURCE OUT]" >&2
    exit 2
    ;;
esac

ensure_packages build package release
# Outside git (an unpacked release tarball, rebuilt to check it) the files
# are taken as they are.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "release.sh: not a git checkout; releasing the files as they are"
elif [ -n "$(git status --porcelain)" ]; then
    echo "release.sh: the tree has uncommitted changes; commit or stash them first:" >&2
    git status --short >&2
    exit 1
fi

dist=$PWD/dist
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$dist"
mkdir -p "$dist"

echo "== tarball"
make_tarball "$dist"
tar -xzf "$dist/plendix-$version.tar.gz" -C "$work"
unpacked=$work/plendix-$version
echo "== SPDX document"
make_spdx "$dist/plendix-$version.tar.gz" "$dist"

# The downloads are built from the tarball, not from the checkout.
echo "== Debian package"
make_deb "$unpacked" "$work/deb"
cp "$work/deb/plendix_${version}_amd64.deb" "$dist/"
echo "== Windows download"
PLENDIX_WINDOWS_DIR=$work/windows bash "$unpacked/scripts/windows.sh" >/dev/null
cp "$work/windows/plendix-$version-windows-x86_64.zip" "$dist/"
echo "== web page"
PLENDIX_WEB_DIR=$work/web bash "$unpacked/scripts/web.sh" >/dev/null
cp "$work/web/plendix-$version-web.zip" "$dist/"

# As `make distcheck` does: the tarball alone, with no git anywhere near it,
# passes its own test command.
echo "== the tarball's own test command, in $unpacked"
(cd "$unpacked" && bash scripts/test.sh)

(cd "$dist" && sha256sum "plendix-$version.tar.gz" "plendix-$version.spdx" \
    "plendix_${version}_amd64.deb" \
    "plendix-$version-windows-x86_64.zip" "plendix-$version-web.zip" >SHA256SUMS)
echo "== released into $dist:"
cat "$dist/SHA256SUMS"
