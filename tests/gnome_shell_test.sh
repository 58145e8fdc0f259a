#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Asks GNOME Shell itself which application the viewer's window belongs to:
#   gnome_shell_test.sh app SOURCE BUILD
# The viewer is installed as the README installs it (`cmake --install
# BUILD --prefix ~/.local`, in a home of the test's own, whose ~/.local/bin
# is on PATH). The shell runs headless on a virtual monitor, with Xwayland,
# on a session bus and a system bus of the test's own (nothing is on the
# system bus, and neither starts services), with --unsafe-mode, so that its
# introspection interface answers. It is counted ready when it says its
# start-up has finished; then the viewer and xlogo are started on its
# Xwayland display, and the shell's answer (Introspect.GetWindows) must
# give the viewer's window the desktop entry's application,
# org.plendix.Plendix.desktop, and xlogo's another. When a check fails, a
# screenshot of the shell is kept in the build folder.
#
# The shell takes the first free X display and looks for logind where
# systemd's runtime files are: it wants a network namespace of its own
# (X's abstract sockets belong to one) and a /run without systemd's files.
# The Debian 13 run gives both; that is where it runs.
set -euo pipefail
mode=$1 build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
[ "$mode" = app ] || { echo "usage: $0 app SOURCE BUILD" >&2; exit 2; }

# shellcheck source=tests/session.sh
source "$(dirname "$0")/session.sh"
need_tools gnome gnome-shell Xwayland dbus-daemon gdbus xlogo

shot=$build/gnome-shell-test.png
# A screenshot is there only when this run failed.
rm -f "$shot"
# How long the shell may take to finish starting, on a busy machine: its
# own start-up takes about four seconds here.
shell_limit=$((wait_limit * 8))

start_bus session
start_bus system
install_viewer "$build"

# The environment the shell and its clients share: the test's home, runtime
# folder and buses, Mesa's software OpenGL, settings kept in memory.
session=(env -i HOME="$home" USER="${USER:-$(id -un)}" LANG=C.UTF-8
    PATH="$home/.local/bin:/usr/local/bin:/usr/bin:/bin"
    XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="$session_bus"
    DBUS_SYSTEM_BUS_ADDRESS="$system_bus" LIBGL_ALWAYS_SOFTWARE=1 GSETTINGS_BACKEND=memory
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"})

start "$work/shell.log" "${session[@]}" gnome-shell --headless --wayland \
    --virtual-monitor 1280x1024 --unsafe-mode
shell=${groups[-1]}

# A call on the test's session bus, answered within the suite's wait limit:
# gdbus call ARGUMENTS...
call() { "${session[@]}" gdbus call --session --timeout "$wait_limit" "$@"; }

# After a failure: the shell's screen, kept in the build folder where the
# shell can still take it (out of the overview, which it starts in when no
# window is open, so that the windows show as a user sees them), and every
# log.
# shellcheck disable=SC2317  # called through poll_within
overview_gone() { [ "$(shell_eval 'Main.overview.visible' 2>/dev/null)" = false ]; }
show_what_failed() {
    if ! process_ended "$shell" && shell_eval 'Main.overview.hide()' >/dev/null 2>&1; then
        poll_within "$wait_limit" overview_gone || true
    fi
    if ! process_ended "$shell" && call --dest org.gnome.Shell.Screenshot \
        --object-path /org/gnome/Shell/Screenshot --method org.gnome.Shell.Screenshot.Screenshot \
        false false "$shot" >/dev/null && [ -s "$shot" ]; then
        echo "The shell's screen: $shot" >&2
    else
        echo "The shell took no screenshot" >&2
    fi
    local log
    for log in shell viewer xlogo; do
        [ -f "$work/$log.log" ] || continue
        echo "The $log's log:" >&2
        cat "$work/$log.log" >&2
    done
}
shell_failed() {
    fail "$1"
    show_what_failed
    finish ""
}
# What the shell's own script engine makes of a line, as JSON.
shell_eval() {
    local answer
    answer=$(call --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1") || return 1
    [[ $answer =~ ^\(true,\ \'(.*)\'\)$ ]] || { echo "$answer" >&2; return 1; }
    echo "${BASH_REMATCH[1]}"
}

# Ready: the shell says its start-up has finished, which is the last thing
# it does when it starts (its layout manager's start-up flag goes false).
# Its bus name and its interfaces come seconds before that.
# shellcheck disable=SC2317  # called through poll_within
started_up() {
    process_ended "$shell" && shell_failed "the shell ended while starting"
    starting=$(shell_eval 'Main.layoutManager._startingUp' 2>&1) || true
    [ "$starting" = false ]
}
poll_within "$shell_limit" started_up ||
    shell_failed "the shell did not finish starting within $shell_limit s; last asked, it said: $starting"

# Its X display, and the key to it, as it gives them to what it starts:
# asked once, since a shell that has finished starting answers at once.
display=$(shell_eval 'GLib.getenv("DISPLAY")') ||
    shell_failed "the shell, counted ready, does not answer on its own interface"
xauthority=$(shell_eval 'GLib.getenv("XAUTHORITY")') ||
    shell_failed "the shell, counted ready, does not answer on its own interface"
[[ $display =~ ^\"(:[0-9]+)\"$ ]] || shell_failed "the shell's X display is $display"
display=${BASH_REMATCH[1]}
[[ $xauthority =~ ^\"("$runtime"/[^\"]+)\"$ ]] || shell_failed "the shell's X key is $xauthority"
xauthority=${BASH_REMATCH[1]}
echo "The shell's X display: $display"
clients=("${session[@]}" DISPLAY="$display" XAUTHORITY="$xauthority")

start "$work/viewer.log" "${clients[@]}" plendix
viewer=${groups[-1]}
start "$work/xlogo.log" "${clients[@]}" xlogo
xlogo=${groups[-1]}

# The shell's own answer, one line per window: its class, then the
# application the shell gives it.
# shellcheck disable=SC2317  # called through poll_within
windows() {
    local answer
    answer=$(call --dest org.gnome.Shell --object-path /org/gnome/Shell/Introspect \
        --method org.gnome.Shell.Introspect.GetWindows) || return 1
    # A dictionary by window id: the first id is typed (uint64 N), the rest
    # are not.
    sed -E 's/\}, (uint64 )?[0-9]+: \{/}\n{/g' <<<"$answer" | while IFS= read -r window; do
        [[ $window =~ \'wm-class\':\ \<\'([^\']*)\'\> ]] || continue
        local class=${BASH_REMATCH[1]}
        [[ $window =~ \'app-id\':\ \<\'([^\']*)\'\> ]] || continue
        echo "$class ${BASH_REMATCH[1]}"
    done
}
# shellcheck disable=SC2317  # called through poll_within
both_shown() {
    process_ended "$shell" && shell_failed "the shell ended"
    process_ended "$viewer" && shell_failed "the viewer ended"
    process_ended "$xlogo" && shell_failed "xlogo ended"
    listed=$(windows) || return 1
    grep -q '^Plendix ' <<<"$listed" && grep -q '^XLogo ' <<<"$listed"
}
if poll_within "$shell_limit" both_shown; then
    echo "The shell's windows (class, application):"
    echo "$listed"
    viewer_app=$(sed -n 's/^Plendix //p' <<<"$listed")
    xlogo_app=$(sed -n 's/^XLogo //p' <<<"$listed")
    [ "$viewer_app" = org.plendix.Plendix.desktop ] ||
        fail "the shell takes the viewer's window for '$viewer_app', not org.plendix.Plendix.desktop"
    [ "$xlogo_app" != org.plendix.Plendix.desktop ] ||
        fail "the shell takes xlogo's window for the viewer's application too"
else
    fail "the shell never listed both windows; it listed: ${listed:-nothing}"
fi

[ "$failures" -eq 0 ] || show_what_failed
finish "the shell names the viewer's application"
