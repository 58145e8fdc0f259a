# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# shellcheck shell=bash
# What the scripts share, sourced by each of them, a file for each job:
#   scripts/packages.sh      the Debian packages the project needs, and
#                            installing the missing ones (ensure_packages)
#   scripts/lib/files.sh     the project's files (source_files), the one way
#                            to copy them (copy_source_files), its version
#   scripts/lib/archive.sh   the Debian archive, as apt knows it
#   scripts/lib/display.sh   a virtual display (on_virtual_display), the
#                            suite's wait_limit, a program's window
#   scripts/lib/picture.sh   a picture of the viewer, as picture checks want
#                            it, and the tool that reads pictures
#   scripts/lib/build.sh     building the build folder (build_targets)
#   scripts/lib/ctest.sh     a ctest run in which every test must run
#                            (ctest_every_test_runs)
#   scripts/lib/waiting.sh   waiting for a condition by the clock
#                            (poll_within)
#   scripts/lib/namespaces.sh  a command in namespaces of its own, as
#                            whoever runs it (in_namespaces)

here=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=scripts/packages.sh
source "$here/packages.sh"
# shellcheck source=scripts/lib/files.sh
source "$here/lib/files.sh"
# shellcheck source=scripts/lib/archive.sh
source "$here/lib/archive.sh"
# shellcheck source=scripts/lib/display.sh
source "$here/lib/display.sh"
# shellcheck source=scripts/lib/picture.sh
source "$here/lib/picture.sh"
# shellcheck source=scripts/lib/build.sh
source "$here/lib/build.sh"
# shellcheck source=scripts/lib/ctest.sh
source "$here/lib/ctest.sh"
# shellcheck source=scripts/lib/waiting.sh
source "$here/lib/waiting.sh"
# shellcheck source=scripts/lib/namespaces.sh
source "$here/lib/namespaces.sh"
# shellcheck source=scripts/lib/downloads.sh
source "$here/lib/downloads.sh"
unset here
