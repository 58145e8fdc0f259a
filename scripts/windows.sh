#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Builds plendix.exe for 64-bit Windows on Debian, and the download:
#   build-windows/plendix-VERSION-windows-x86_64.zip
# holding the program, how to run it, its licence and the notices of what
# is built into it. freeglut is built from Debian's own source package and
# linked in statically, so the program needs only Windows' own DLLs. Build
# folder: build-windows, or $PLENDIX_WINDOWS_DIR.
#
# The same sources give the same zip, byte for byte, wherever and whenever
# they are built: the linker stamps the program with the release time
# (SOURCE_DATE_EPOCH, from cmake/release.cmake), and every file in the zip
# carries that time and the usual modes, in a fixed order.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/helpers.sh
source scripts/helpers.sh
ensure_packages build windows
out=$(realpath -m "${PLENDIX_WINDOWS_DIR:-build-windows}")
toolchain=$PWD/cmake/mingw-w64.cmake
glut=$out/freeglut
mkdir -p "$out"
SOURCE_DATE_EPOCH=$(cmake -P cmake/release.cmake)
export SOURCE_DATE_EPOCH

# freeglut, once, from its source as Debian ships it
# (scripts/lib/downloads.sh).
if [ ! -f "$glut/lib/libglut.a" ]; then
    fetch_freeglut_source "$out/freeglut-source"
    src=$(freeglut_source_in "$out/freeglut-source")
    cmake -S "$src" -B "$out/freeglut-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$glut" \
        -DFREEGLUT_BUILD_SHARED_LIBS=OFF -DFREEGLUT_BUILD_STATIC_LIBS=ON \
        -DFREEGLUT_BUILD_DEMOS=OFF -DFREEGLUT_REPLACE_GLUT=ON >/dev/null
    cmake --build "$out/freeglut-build" -j"$(nproc)" >/dev/null
    cmake --install "$out/freeglut-build" >/dev/null
fi

# The program. The build machine's own glut.pc must not leak into the
# search for the target's GLUT.
PKG_CONFIG_LIBDIR=$glut/lib/pkgconfig cmake -S . -B "$out/plendix" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$glut" \
    -DCMAKE_BUILD_TYPE=Release -DPLENDIX_BUILD_TESTS=OFF -DPLENDIX_STATIC_GLUT=ON >/dev/null
cmake --build "$out/plendix" -j"$(nproc)" --target plendix >/dev/null
exe=$out/plendix/plendix.exe

# The download.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/plendix/CMakeCache.txt")
name=plendix-$version-windows-x86_64
stage=$out/$name
rm -rf "$stage" && mkdir -p "$stage"
cp "$exe" "$stage/plendix.exe"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
# What is built into the program asks for its notices to go with it:
# freeglut's licence file as its source ships it, and the MinGW-w64
# runtime's notices as Debian's package of it states them. The GCC runtime
# libraries, also built in, ask for none (GCC Runtime Library Exception).
src=$(freeglut_source_in "$out/freeglut-source")
runtime=mingw-w64-x86-64-dev
runtime_copyright=/usr/share/doc/$runtime/copyright
[ -f "$runtime_copyright" ] || { echo "windows.sh: no $runtime_copyright" >&2; exit 1; }
{
    echo "Third-party software built into plendix.exe"
    echo
    echo "plendix.exe is linked statically with the software below, which is"
    echo "distributed under the licences that follow."
    echo
    freeglut_notice "$src"
    echo
    echo "== The MinGW-w64 runtime ($runtime $(dpkg-query -W -f='${Version}' "$runtime")),"
    echo "== as Debian states its copyright and licences ($runtime_copyright)"
    echo
    cat "$runtime_copyright"
} | sed 's/\r*$/\r/' >"$stage/THIRD-PARTY-NOTICES.txt"
sed 's/$/\r/' >"$stage/README.txt" <<TXT
Plendix $version for Windows (64-bit)

A table with a teapot on it, turning in a window, drawn with OpenGL.

Run plendix.exe (double-click it). It needs nothing else: the toolkit it
uses (freeglut) and the MinGW-w64 C and C++ runtime are built into it, and
OpenGL comes with Windows.

Keys:
  s              switch between smooth and flat shading
  w              switch between filled polygons and outlines
  Escape, Q, q   quit

The window can be resized; the picture stretches to fill it.

Plendix is free software under the MIT licence (LICENSE.txt). The
notices of the software built into plendix.exe, freeglut and the MinGW-w64
runtime, are in THIRD-PARTY-NOTICES.txt.
TXT
zip_reproducibly "$out" "$name"
echo "built $exe and $out/$name.zip"
