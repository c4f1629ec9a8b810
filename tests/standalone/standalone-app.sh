#!/usr/bin/env bash
# The standalone app against a real audio server, and without one.
#   1. A JACK server of its own (the dummy driver: no hardware; a name of its own, so nothing else
#      is disturbed), the app on a virtual X display connected to it, a plucked A2 played into
#      its input through JACK: the app must show A2. Then the server quits: the app must say so,
#      and when the server is back, open it again by itself and show the A2 again. It must close
#      cleanly on SIGTERM, keep its settings, and open JACK on its next run without being told.
#   2. No audio server at all: the app must still open its window, say in its title that it has
#      no audio input (when the machine has no sound card to fall back on), and close cleanly.
# Usage: standalone-app.sh APP TONE_PLAYER
set -euo pipefail

# JACK keeps one registry of servers for the whole machine in /dev/shm, with room for eight, and a
# server that was killed keeps its place there: leftovers of earlier runs (this test's own, or
# anything else's) would in time refuse every new server ("Too many servers already active").
# Where it may (as root), the test runs in a mount namespace of its own with a private /dev/shm,
# which goes with it.
if [ -z "${TOVRIN_PRIVATE_SHM:-}" ] && unshare --mount --propagation private true 2>/dev/null; then
    export TOVRIN_PRIVATE_SHM=1
    exec unshare --mount --propagation private \
        bash -c 'mount -t tmpfs -o mode=1777 tovrin-shm /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi

app="$1"
tone="$2"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # A helper that does not end on SIGTERM within five seconds (a wedged server) is killed, so
    # the wait below cannot hang the test after it has passed.
    local i
    for (( i = 0; i < 50; ++i )); do
        local alive=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    printf 'standalone: %s\n' "$*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && { printf -- '--- %s\n' "$(basename "$log")" >&2; tail -n 30 "$log" >&2; }
    done
    exit 1
}

# waitFor SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds, or fails the test.
waitFor() {
    local limit=$(( $1 * 10 )) what="$2" i
    shift 2
    for (( i = 0; i < limit; ++i )); do
        "$@" && return 0
        sleep 0.1
    done
    fail "gave up waiting for $what"
}

# A virtual display of our own; Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
waitFor 30 "the virtual display" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"

# startApp NAME ARGS...: starts the app with a home folder of its own (or that of the run named by
# HOME_OF); sets appPid.
startApp() {
    local name="$1"
    shift
    local home="$work/home-${HOME_OF:-$name}"
    mkdir -p "$home"
    HOME="$home" "$app" "$@" >"$work/$name.log" 2>&1 &
    appPid=$!
    pids+=("$appPid")
}

# closeApp NAME: SIGTERM, then the app must exit by itself with status 0 and say it closed.
closeApp() {
    local name="$1" status=0
    kill -TERM "$appPid"
    waitFor 30 "the app to close" hasEnded "$appPid"
    wait "$appPid" || status=$?
    [ "$status" -eq 0 ] || fail "$name: the app exited with status $status"
    grep -q '^closed$' "$work/$name.log" || fail "$name: the app did not close through its own shutdown"
}

# hasEnded PID: the child has exited (gone, or a zombie waiting for `wait`).
hasEnded() {
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null || true)"
    [ -z "$state" ] || [[ "$state" == Z* ]]
}

windowTitled() { xdotool search --name "$1" >/dev/null 2>&1; }
logHas() { grep -qE "$2" "$work/$1.log"; }

# 1. With JACK.
server="tovrin-test-$$"
export JACK_DEFAULT_SERVER="$server"
export JACK_NO_AUDIO_RESERVATION=1
# startServer: starts the JACK server; sets serverPid.
startServer() {
    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >>"$work/jackd.log" 2>&1 &
    serverPid=$!
    pids+=("$serverPid")
    waitFor 30 "the JACK server" serverUp
}
serverUp() { jack_lsp -s "$server" >/dev/null 2>&1; }
appPortUp() { jack_lsp -s "$server" 2>/dev/null | grep -qx 'Tovrin Grell:in_1'; }
startServer

startApp jack --audio-system JACK --print-readings
waitFor 60 "the app's window" windowTitled '^Tovrin Grell$'
waitFor 60 "the app's JACK input" appPortUp
waitFor 30 "the app to report JACK" logHas jack '^audio: JACK ' 

# playTone: plays the plucked A2 into the app's input; sets tonePid.
playTone() {
    "$tone" 110 "Tovrin Grell:in_1" >>"$work/tone.log" 2>&1 &
    tonePid=$!
    pids+=("$tonePid")
}
playTone
waitFor 60 "the app to show A2" logHas jack '^reading: A2 '

# Every reading of the tone names A2, within a few cents once the first pluck has settled.
readings="$(grep '^reading: ' "$work/jack.log" | grep -v 'no pitch' || true)"
if grep -v '^reading: A2 ' <<<"$readings" | grep -q .; then
    fail "the app showed another note than A2: $(grep -v '^reading: A2 ' <<<"$readings" | head -n 3)"
fi

echo "standalone: with JACK it showed $(grep -m1 '^reading: A2 ' "$work/jack.log" | cut -d' ' -f2-)"

# The server quits and comes back: the app says it is gone, registers its port again by itself
# and reads the string again, with nobody touching its options.
kill -TERM "$tonePid" "$serverPid"
waitFor 30 "the JACK server to quit" hasEnded "$serverPid"
waitFor 10 "the app to say the server is gone" logHas jack '^audio: JACK server gone: waiting for it$'
waitFor 10 "the window's server-gone title" windowTitled 'JACK server gone: waiting for it'
hasEnded "$appPid" && fail "the app did not keep running without its server"

startServer
waitFor 30 "the app's JACK input after the server came back" appPortUp
waitFor 10 "the window's title after the server came back" windowTitled '^Tovrin Grell$'
playTone
# In order: the server gone, JACK open again, then the A2 read again.
readAgain() {
    awk '/^audio: JACK server gone/ { gone = 1 }
         gone && /^audio: JACK / && !/gone/ { back = 1 }
         back && /^reading: A2 / { found = 1 }
         END { exit !found }' "$work/jack.log"
}
waitFor 60 "the app to show A2 after the server came back" readAgain
echo "standalone: after the JACK server restarted it showed A2 again"

closeApp jack
settings="$work/home-jack/.config/Tovrin Grell.settings"
[ -f "$settings" ] || fail "the app kept no settings"
grep -q 'name="filterState" val="[0-9]' "$settings" || fail "the app did not keep its parameters"
grep -q 'name="shouldMuteInput" val="0"' "$settings" || fail "the app's input was muted"
grep -q 'deviceType="JACK"' "$settings" || fail "the app did not keep the JACK device it ran on"

# The next run, with no --audio-system, opens the device the last one ended with.
HOME_OF=jack startApp rerun --print-readings
waitFor 60 "the rerun to open JACK" logHas rerun '^audio: JACK '
closeApp rerun

# 2. With no audio server: JACK's server name points nowhere; ALSA finds whatever cards there are.
export JACK_DEFAULT_SERVER="tovrin-none-$$"
startApp none --print-readings
waitFor 60 "the app's window without audio" windowTitled '^Tovrin Grell'
waitFor 30 "the app to report its audio" logHas none '^audio: '
if ! compgen -G '/dev/snd/pcmC*c' >/dev/null; then
    logHas none '^audio: no audio input device$' || fail "the app did not report the missing input"
    waitFor 30 "the window's no-input title" windowTitled 'no audio input device'
fi
hasEnded "$appPid" && fail "the app did not keep running without audio"
closeApp none
echo "standalone: without an audio server it opened its window ($(grep -m1 '^audio: ' "$work/none.log"))"
