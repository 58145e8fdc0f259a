#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
#
# Asks KWin itself about the viewer's window:
#   kwin_test.sh app SOURCE BUILD    which application it is: the desktop
#                                    entry's, org.plendix.Plendix, and for
#                                    xlogo's window something else
#   kwin_test.sh rule SOURCE BUILD   a window rule for the class Plendix
#                                    places and sizes the viewer's window,
#                                    and leaves xlogo's alone
# The viewer is installed as the README installs it, in a home of the
# test's own. KWin runs headless (its virtual output) with its Xwayland, on
# a session bus and a runtime folder of the test's own, as a Plasma session
# starts it (XDG_MENU_PREFIX=plasma-). It is counted ready when it runs the
# command it is given, which it does, with DISPLAY set, once its X display
# takes clients (KWin 5 once Xwayland is up; KWin 6 starts Xwayland when
# the first client connects): its name is on the bus before. It is asked
# through a script of its own (loaded and run over D-Bus), which prints
# each window's class, application and place into KWin's output.
#
# KWin runs in a user namespace of its own, as whoever runs the test (the
# same id inside as outside, so the bus and Xwayland take its clients for
# its own): Debian 12's kwin_wayland carries the file capability
# cap_sys_resource, which a container may not have to give, and a
# namespace's bounding set is whole, so the capability holds there alone.
set -euo pipefail
mode=$1 build=$(realpath "$3")
# shellcheck source=tests/checks.sh
source "$(dirname "$0")/checks.sh"
[[ $mode =~ ^(app|rule)$ ]] || { echo "usage: $0 app|rule SOURCE BUILD" >&2; exit 2; }
# shellcheck source=tests/session.sh
source "$(dirname "$0")/session.sh"
need_tools desktop kwin_wayland Xwayland dbus-daemon gdbus xlogo unshare

# Xwayland puts its socket here, and KWin starts none without it. The
# test's own /tmp has none; any other must be root's or ours, and sticky.
if [ ! -e /tmp/.X11-unix ]; then
    mkdir -m 1777 /tmp/.X11-unix
elif [ -L /tmp/.X11-unix ] || ! [ -d /tmp/.X11-unix ] || ! [ -k /tmp/.X11-unix ] ||
    ! [[ $(stat -c %u /tmp/.X11-unix) =~ ^(0|$(id -u))$ ]]; then
    echo "FAIL: /tmp/.X11-unix is not a sticky folder of root's or this account's" >&2
    exit 1
fi
start_bus session
install_viewer "$build"

if [ "$mode" = rule ]; then
    # This class (KWin matches classes whatever their letters' case; the
    # identity checks pin the class itself); forced to this place and size.
    mkdir -p "$home/.config"
    cat >"$home/.config/kwinrulesrc" <<'RULES'
[General]
count=1
rules=plendix

[plendix]
Description=The viewer, at a place and size of its own
wmclass=Plendix
wmclassmatch=1
position=123,77
positionrule=2
size=400,300
sizerule=2
RULES
fi

# KWin's Xwayland, held until the test lets it go: KWin 5 takes its name on
# the bus before it starts Xwayland, so a KWin counted ready at that first
# sign of life, before its own word, is caught every time.
mkdir "$work/bin"
mkfifo "$work/go"
cat >"$work/bin/Xwayland" <<HOLD
#!/bin/sh
read -r _ <"$work/go"
exec $(command -v Xwayland) "\$@"
HOLD
chmod +x "$work/bin/Xwayland"

session=(env -i HOME="$home" USER="${USER:-$(id -un)}" LANG=C.UTF-8
    PATH="$work/bin:$home/.local/bin:/usr/local/bin:/usr/bin:/bin"
    XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$home/.config" XDG_MENU_PREFIX=plasma-
    DBUS_SESSION_BUS_ADDRESS="$session_bus" LIBGL_ALWAYS_SOFTWARE=1
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"})

# KWin runs in this, as explained above.
own_namespace=(unshare --user --map-current-user)
# KWin 5 (Debian 12) and 6 (Debian 13) name a script's D-Bus object and
# their window list differently.
said=$("${own_namespace[@]}" "${session[@]}" kwin_wayland --version 2>&1) || true
version=$(sed -n 's/^kwin[_a-z]* \([0-9]*\)\..*/\1/p' <<<"$said")
[[ $version =~ ^[56]$ ]] || { fail "kwin_wayland gives no version this test knows: $said"; finish ""; }

# What KWin runs once it is up: its word that it is, with the X display it
# gives its clients. KWin stays up when it has ended.
cat >"$work/ready" <<READY
#!/bin/sh
echo "\$DISPLAY" >"$work/display.new" && mv "$work/display.new" "$work/display"
READY
chmod +x "$work/ready"
start "$work/kwin.log" "${own_namespace[@]}" "${session[@]}" \
    kwin_wayland --virtual --xwayland --socket plendix-kwin --no-lockscreen \
    --no-global-shortcuts --no-kactivities --width 1280 --height 1024 "$work/ready"
kwin=${groups[-1]}

show_logs() {
    echo "KWin's log:" >&2
    cat "$work/kwin.log" >&2
    local log
    for log in viewer xlogo; do
        [ -f "$work/$log.log" ] || continue
        echo "The $log's log:" >&2
        cat "$work/$log.log" >&2
    done
}
kwin_failed() {
    fail "$1"
    show_logs
    finish ""
}
# shellcheck disable=SC2317  # called through poll_within
named() {
    process_ended "$kwin" && kwin_failed "KWin ended while starting"
    "${session[@]}" gdbus call --session --timeout "$wait_limit" --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner \
        org.kde.KWin 2>/dev/null | grep -q true
}
poll_within "$wait_limit" named || kwin_failed "KWin did not take its name on the bus"
# Let go: the FIFO, opened for reading and writing, takes the line without
# waiting for a reader and keeps it until the test ends, for Xwayland
# whenever KWin starts it (KWin 6 starts it only once the first X client
# connects).
exec {go}<>"$work/go"
echo go >&"$go"
# shellcheck disable=SC2317  # called through poll_within
said_ready() {
    process_ended "$kwin" && kwin_failed "KWin ended while starting"
    [ -s "$work/display" ]
}
poll_within "$wait_limit" said_ready || kwin_failed "KWin did not run its command within $wait_limit s"
read -r display <"$work/display" || kwin_failed "KWin, counted ready, gave no X display"
[[ $display =~ ^:[0-9]+$ ]] || kwin_failed "KWin's X display is '$display'"
echo "KWin's X display: $display"

clients=("${session[@]}" DISPLAY="$display")
start "$work/viewer.log" "${clients[@]}" plendix
viewer=${groups[-1]}
start "$work/xlogo.log" "${clients[@]}" xlogo
xlogo=${groups[-1]}

# KWin's own answer, one line per window: class|application|x,y,width,height.
# A script prints it, each line marked with the script's own name (one per
# asking, counted by the caller, as this runs in a subshell), so that lines
# of an earlier asking are told apart, and then a line of its own when it
# has listed them all; that line is waited for.
#   windows NAME
asked=0
cat >"$work/windows.js" <<'SCRIPT'
var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < windows.length; i++) {
    var w = windows[i];
    print(name + "|" + w.resourceClass + "|" + w.desktopFileName + "|" +
          w.x + "," + w.y + "," + w.width + "," + w.height);
}
print(name + "|listed");
SCRIPT
# shellcheck disable=SC2317  # called through poll_within
windows() {
    local name=$1 answer id object
    sed "1i var name = \"$name\";" "$work/windows.js" >"$work/$name.js"
    answer=$("${session[@]}" gdbus call --session --timeout "$wait_limit" --dest org.kde.KWin \
        --object-path /Scripting --method org.kde.kwin.Scripting.loadScript \
        "$work/$name.js" "$name") || return 1
    [[ $answer =~ ^\(([0-9]+),\)$ ]] || { echo "loadScript said $answer" >&2; return 1; }
    id=${BASH_REMATCH[1]}
    object=/$id
    [ "$version" = 5 ] || object=/Scripting/Script$id
    "${session[@]}" gdbus call --session --timeout "$wait_limit" --dest org.kde.KWin \
        --object-path "$object" --method org.kde.kwin.Script.run >/dev/null || return 1
    # shellcheck disable=SC2317  # called through poll_within
    all_printed() { grep -q "$name|listed\$" "$work/kwin.log"; }
    poll_within "$wait_limit" all_printed || { echo "the script $name never finished" >&2; return 1; }
    "${session[@]}" gdbus call --session --timeout "$wait_limit" --dest org.kde.KWin \
        --object-path /Scripting --method org.kde.kwin.Scripting.unloadScript "$name" >/dev/null ||
        return 1
    sed -n "/$name|listed\$/d; s/^.*$name|//p" "$work/kwin.log"
}
# shellcheck disable=SC2317  # called through poll_within
both_listed() {
    process_ended "$kwin" && kwin_failed "KWin ended"
    process_ended "$viewer" && kwin_failed "the viewer ended"
    process_ended "$xlogo" && kwin_failed "xlogo ended"
    asked=$((asked + 1))
    listed=$(windows "plendix-asking-$asked") || kwin_failed "KWin did not answer"
    grep -qi '^plendix|' <<<"$listed" && grep -qi '^xlogo|' <<<"$listed" || return 1
    [ "$mode" = app ] || grep -qi '^plendix|[^|]*|123,77,400,300$' <<<"$listed"
}
listed=""
if poll_within "$wait_limit" both_listed; then
    echo "KWin's windows (class|application|x,y,width,height):"
    echo "$listed"
fi
viewer_line=$(grep -i '^plendix|' <<<"$listed" || true)
xlogo_line=$(grep -i '^xlogo|' <<<"$listed" || true)
{ [ -n "$viewer_line" ] && [ -n "$xlogo_line" ]; } ||
    kwin_failed "KWin never listed both windows; it listed: ${listed:-nothing}"
IFS='|' read -r _ viewer_app viewer_place <<<"$viewer_line"
IFS='|' read -r _ xlogo_app xlogo_place <<<"$xlogo_line"
case $mode in
app)
    [ "$viewer_app" = org.plendix.Plendix ] ||
        fail "KWin takes the viewer's window for '$viewer_app', not org.plendix.Plendix"
    [ "$xlogo_app" != org.plendix.Plendix ] ||
        fail "KWin takes xlogo's window for the viewer's application too"
    ;;
rule)
    [ "$viewer_place" = 123,77,400,300 ] ||
        fail "the rule did not put the viewer's window at 123,77, 400 x 300: it is at $viewer_place"
    [[ $xlogo_place != 123,77,* && $xlogo_place != *,400,300 ]] ||
        fail "the rule for the viewer's class applied to xlogo's window too: $xlogo_place"
    ;;
esac
[ "$failures" -eq 0 ] || show_logs
case $mode in
app) finish "KWin takes the viewer's window for its own application" ;;
rule) finish "KWin's rule for the viewer's class places and sizes it alone" ;;
esac
