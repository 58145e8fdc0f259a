#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Says, in one line, when no X display can be reached; exits non-zero then.
set -euo pipefail
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "plendix: no X display can be reached (DISPLAY='${DISPLAY:-}'): run it from a desktop session, or over 'ssh -X', or on a virtual display with 'xvfb-run -a build/plendix'." >&2
    exit 1
fi
