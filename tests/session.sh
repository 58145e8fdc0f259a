# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT

# shellcheck shell=bash disable=SC2154  # work and wait_limit: tests/checks.sh
# Shared by the tests that run a whole desktop session (GNOME Shell, KWin),
# which source it after tests/checks.sh: programs started as process groups
# of their own and ended at the end, before the test's folder goes; buses
# of the test's own; the viewer installed as the README installs it.
# Sets home (the session's home) and runtime (its runtime folder).

home=$work/home runtime=$work/runtime
mkdir "$home"
mkdir -m 0700 "$runtime"

# Everything started here is a process group of its own, ended at the
# end, last first, before the folder is removed: asked to end (SIGTERM),
# so that an X server removes its socket and lock, then killed if it has
# not within the wait limit. What leaves its group ends with the test's
# namespaces.
groups=()
# shellcheck disable=SC2317  # the EXIT trap
end_session() {
    local n group
    for ((n = ${#groups[@]} - 1; n >= 0; n--)); do
        group=${groups[n]}
        kill -TERM -- "-$group" 2>/dev/null || true
        poll_within "$wait_limit" group_gone "$group" || kill -KILL -- "-$group" 2>/dev/null || true
        wait "$group" 2>/dev/null || true
        poll_within "$wait_limit" group_gone "$group" || echo "process group $group outlived SIGKILL" >&2
    done
    rm -rf "$work"
}
# shellcheck disable=SC2317  # called through poll_within
group_gone() { ! kill -0 -- "-$1" 2>/dev/null; }
trap end_session EXIT
# Starts a command in a process group of its own, in the background, noted
# to be ended; its output goes to the file named $1, there from the start
# for whoever reads it (the background job opens it only once it runs).
start() {
    local log=$1
    shift
    : >"$log"
    setsid "$@" >>"$log" 2>&1 &
    groups+=($!)
}

# A bus of the test's own: the type given (session or system), on a socket
# in the runtime folder, open to this user, with no services to start. Its
# address, once it listens, in ${type}_bus.
start_bus() {
    local type=$1 address=$work/$1-bus-address
    cat >"$work/$type-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$runtime/$type-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
    : >"$address"
    start "$work/$type-bus.log" dbus-daemon --nofork --config-file="$work/$type-bus.conf" \
        --print-address=3 3>"$address"
    # shellcheck disable=SC2317  # called through poll_within
    printed() { [ -s "$address" ]; }
    poll_within "$wait_limit" printed || { cat "$work/$type-bus.log" >&2; fail "the $type bus did not start"; finish ""; }
    read -r "${type}_bus" <"$address"
}

# The viewer, as the README installs it, into the session's home.
install_viewer() { HOME=$home cmake --install "$1" --prefix "$home/.local" >/dev/null; }

# Fails the test at once, saying why, unless each tool named is installed;
# the packages' purpose ($1) is what to install.
need_tools() {
    local purpose=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null ||
            { echo "FAIL: $tool is not installed (scripts/packages.sh $purpose)" >&2; exit 1; }
    done
}
