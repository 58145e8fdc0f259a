#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Runs a test program's chosen tests on one of Mesa's other drivers, having
# first made sure that the driver is the one that draws:
#   tests/on_driver.sh DRIVER PROGRAM FILTER
#
#   softpipe  Mesa's other software rasterizer. Its vertex stage is told not
#             to use LLVM: so it shares no generated code with llvmpipe (and
#             LLVM crashes compiling its feedback-mode pipeline, which the
#             teapot test uses).
#   zink      OpenGL on Vulkan, over lavapipe, Mesa's software Vulkan driver
#             (package mesa-vulkan-drivers). It draws GL's fixed functions
#             through shaders of its own. Mesa's Vulkan device selection
#             layer is switched off: the driver file already names the one
#             device, and the layer would look for a Wayland display, the
#             desktop of whoever runs the tests.
#
# Prints "FAIL: ..." and ends with status 1 when the driver cannot be had
# or the filter selects no test.
set -euo pipefail

driver=$1 program=$2 filter=$3
[[ $filter != *-* ]] || { echo "FAIL: the filter names tests to leave out: $filter"; exit 1; }

case $driver in
softpipe)
    export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=softpipe DRAW_USE_LLVM=0
    renderer='softpipe$'
    ;;
zink)
    # Its driver file is named for the machine on Debian 12, not on 13.
    icd=
    for file in /usr/share/vulkan/icd.d/lvp_icd.json "/usr/share/vulkan/icd.d/lvp_icd.$(uname -m).json"; do
        if [ -f "$file" ]; then
            icd=$file
            break
        fi
    done
    [ -n "$icd" ] || { echo "FAIL: lavapipe's driver file is missing (package mesa-vulkan-drivers)"; exit 1; }
    export LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink VK_DRIVER_FILES=$icd \
        NODEVICE_SELECT=1
    # "zink (llvmpipe (…))" on Mesa 22, "zink Vulkan 1.4(llvmpipe (…))" on 25.
    renderer='zink .*\(llvmpipe '
    ;;
*)
    echo "FAIL: no such driver: $driver (softpipe or zink)"
    exit 1
    ;;
esac

# A wrong driver file can leave the driver waiting for ever.
status=0
info=$(timeout 60 glxinfo -B 2>&1) || status=$?
if [ "$status" -ne 0 ] || ! grep -Eq "^OpenGL renderer string: $renderer" <<<"$info"; then
    echo "FAIL: $driver is not the driver (glxinfo ended with status $status):"
    echo "$info"
    exit 1
fi
grep -E '^OpenGL renderer string|^ *Version:' <<<"$info"

# What zink gets wrong on older Mesa, kept to the releases that draw it right.
if [ "$driver" = zink ]; then
    mesa=$(sed -n 's/^ *Version: \([0-9]*\)\.\([0-9]*\).*/\1 \2/p' <<<"$info")
    read -r major minor <<<"$mesa"
    [ -n "${minor:-}" ] || { echo "FAIL: glxinfo names no Mesa version"; exit 1; }
    version=$((major * 100 + minor))
    excluded=()
    if [ "$version" -lt 2301 ]; then
        # zink draws a quadrilateral in line mode as two triangles' outlines,
        # the diagonal too, until Mesa 23.1 emulates edge flags for it.
        echo "Mesa $major.$minor: wireframe not checked: its zink outlines each quadrilateral's diagonal too (edge flags from Mesa 23.1)"
        excluded+=("SceneTest.WireframeShowsEachFacesFourEdgesAndNeitherDiagonal")
    fi
    if [ "$version" -lt 2500 ]; then
        # Mesa 22.3's zink crashes (SIGSEGV in LLVM's SROA pass) compiling
        # the vertex program it draws feedback mode with; 25.0 draws it.
        echo "Mesa $major.$minor: the teapot not checked: its zink crashes in feedback mode (right from Mesa 25.0 here)"
        excluded+=("SceneTest.TheTeapotIsTheToolkitsSolidTeapotOfSizeOneAtItsPlace")
    fi
    if [ ${#excluded[@]} -gt 0 ]; then
        joined=$(IFS=:; echo "${excluded[*]}")
        filter="$filter-$joined"
    fi
fi

# A filter that selects nothing would pass having checked nothing.
listed=$("$program" --gtest_list_tests --gtest_filter="$filter")
grep -q '^  ' <<<"$listed" || { echo "FAIL: the filter selects no test: $filter"; exit 1; }
exec "$program" --gtest_filter="$filter"
