#!/usr/bin/env bash
# Debian's jalv.gtk3 hosts the plug-in with its own window, on a virtual X display, as a JACK client
# under a JACK server of its own (the dummy driver), started with mute on ("-c mute=1"), with a
# plucked A2 played into both inputs:
#   1. The plug-in's window is shown (532x726 under jalv's menu bar) and drawn.
#   2. The window follows the value the host set: its MUTE switch is drawn on (lit like the ON
#      switch, unlike the STEADY one), and both outputs are digitally silent.
#   3. A click on the MUTE switch goes back to the host: both outputs carry the input again
#      (out/in = 1, the levels measured over the same frames), the switch is drawn off, and jalv's
#      own state, saved through its File menu, holds mute 0.
#   4. On SIGTERM jalv.gtk3 closes cleanly, status 0.
# Needs the Debian packages jalv, jackd2, xvfb, xdotool and imagemagick (import, convert).
# Usage: jalv-window.sh LV2_FOLDER URI TONE_PLAYER METER
set -euo pipefail

# JACK keeps one registry of servers for the whole machine in /dev/shm, where killed servers keep
# their place: where it may (as root), the test runs in a mount namespace of its own with a
# private /dev/shm, which goes with it.
if [ -z "${TOVRIN_PRIVATE_SHM:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
    export TOVRIN_PRIVATE_SHM=1
    exec unshare --mount --propagation private \
        bash -c 'mount -t tmpfs -o mode=1777 tovrin-shm /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi

# LV2_PATH replaces the default search path: only the bundle under test is seen.
export LV2_PATH="$(cd "$1" && pwd)"
uri="$2"
tone="$3"
meter="$4"

testName=jalv-window
source "$(dirname "${BASH_SOURCE[0]}")/jalv-lib.sh"

startJack

# A virtual display of our own, with no window manager: windows open at 0,0; Xvfb picks a free
# number and tells it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
waitFor 30 "the virtual display" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"

# jalv.gtk3 with a home folder of its own (GTK keeps its settings there), in the work folder (where
# its save dialog opens). Its stdout is a file: stdbuf makes it line-buffered. jalv echoes each -c
# value it takes as "SYMBOL = VALUE".
export HOME="$work/home"
mkdir -p "$HOME"
(cd "$work" && exec stdbuf -oL jalv.gtk3 --jack-name tg -x -c mute=1 "$uri") >"$work/jalv.log" 2>&1 &
jalvPid=$!
pids+=("$jalvPid")
waitFor 60 "jalv's JACK ports" portUp tg:audio_out_2
grep -qx 'mute = 1.000000' "$work/jalv.log" || fail "jalv did not take -c mute=1"

windowUp() { xdotool search --name '^Tovrin Grell$' >/dev/null 2>&1; }
waitFor 60 "the plug-in's window" windowUp
win="$(xdotool search --name '^Tovrin Grell$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" -eq 532 ] && [ "$HEIGHT" -gt 726 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 532 wide over 726 high and a menu bar"
menuBar=$(( HEIGHT - 726 ))

playToneThrough "$tone" "$meter"

# The screen, as the window shows it. The header's switches, in window coordinates (the menu bar
# included): ON at 260, MUTE at 330, STEADY at 420, all at 115. litPixels X: how many pixels of the
# 16x16 square around the switch at X are lit (the switch's bright green mark: green above 200,
# blue below 100); an unlit switch has none.
screenshot() { import -window root "$work/screen.png"; }
litPixels() {
    convert "$work/screen.png" -crop "16x16+$(( X + $1 - 8 ))+$(( Y + 115 - 8 ))" +repage txt:- |
        awk 'NR > 1 { gsub(/[()]/, "", $2); split($2, c, ","); if (c[2] > 200 && c[3] < 100) ++n } END { print n + 0 }'
}
# colours: how many colours the plug-in's part of the window has (below jalv's menu bar).
colours() {
    convert "$work/screen.png" -crop "532x726+${X}+$(( Y + menuBar ))" +repage -format '%k' info:
}
# drawn: the plug-in has drawn its window (a blank one has a colour or two) and its ON switch is lit
# (the tuner is on by default), STEADY not.
drawn() { screenshot && [ "$(colours)" -gt 500 ] && [ "$(litPixels 260)" -gt 40 ] && [ "$(litPixels 420)" -eq 0 ]; }
muteOn() { screenshot && [ "$(litPixels 330)" -gt 40 ]; }
muteOff() { screenshot && [ "$(litPixels 330)" -eq 0 ]; }

# 1. The window is drawn.
waitFor 30 "the plug-in to draw its window" drawn
echo "jalv-window: the window is drawn ($(colours) colours)"

# 2. It follows the host's mute: the switch is on, the outputs silent.
waitFor 10 "the MUTE switch to be drawn on" muteOn
waitFor 30 "silence on both outputs with -c mute=1" windowAfter -1 silent
echo "jalv-window: with -c mute=1 the MUTE switch is drawn on ($(litPixels 330) lit pixels) and both outputs are silent"

# 3. A click on the switch unmutes, through the host.
mark="$(lastWindow)"
xdotool mousemove --window "$win" 330 115 click 1
waitFor 30 "the tone through both outputs after the click on MUTE" windowAfter "$mark" passes
waitFor 10 "the MUTE switch to be drawn off" muteOff
echo "jalv-window: a click on MUTE lets the tone through both outputs and draws the switch off"

# jalv's own record of the value: its File > Save (Ctrl+S, the pointer over its menu bar, as the
# plug-in's window takes the keys under the pointer) writes every port value it holds. The dialog
# opens in jalv's folder, the work folder, and is given a plain name. It acts on Return only once it
# is ready (about a second after it opens; nothing tells when from outside), so Return is pressed
# again every half second while the dialog is open, and the whole step is tried up to five times.
dialogUp() { xdotool search --name '^Save State$' >/dev/null 2>&1; }
savedMute() { awk '$1 == "lv2:symbol" && $2 == "\"mute\"" { found = 1; next }
                   found && $1 == "pset:value" { print $2; exit }' "$work/preset/state.ttl" 2>/dev/null; }
saved() { [ -n "$(savedMute)" ]; }
# within TENTHS COMMAND...: polls COMMAND for that many tenths of a second; succeeds if it did.
within() {
    local limit="$1" i
    shift
    for (( i = 0; i < limit; ++i )); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
for (( attempt = 1; attempt <= 5; ++attempt )); do
    if ! dialogUp; then
        xdotool mousemove --window "$win" 300 12
        xdotool windowfocus --sync "$win" || true
        xdotool key ctrl+s
        within 50 dialogUp || continue
    fi
    dialog="$(xdotool search --name '^Save State$' | head -n 1)"
    xdotool windowfocus --sync "$dialog" || true
    xdotool key ctrl+a
    xdotool type --delay 10 preset
    for (( press = 0; press < 20; ++press )); do
        dialogUp || break
        xdotool key Return
        within 5 saved && break
    done
    within 50 saved && break
done
saved || fail "jalv did not save its state through File > Save"
[ "$(savedMute)" = "0.0" ] || fail "jalv's saved state holds mute $(savedMute), not 0.0"
echo "jalv-window: jalv's saved state holds mute $(savedMute)"

# 4. SIGTERM: jalv.gtk3 closes cleanly.
kill -TERM "$jalvPid"
waitFor 30 "jalv to close" hasEnded "$jalvPid"
status=0
wait "$jalvPid" || status=$?
[ "$status" -eq 0 ] || fail "jalv.gtk3 exited with status $status"

echo "jalv-window: PASS"
