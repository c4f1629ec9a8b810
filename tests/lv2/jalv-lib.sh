# shellcheck shell=bash
# What the jalv tests share: a work folder and the helpers they start (stopped in the reverse
# order of their start when the test ends), bounded waits, a JACK server of the test's own, and
# the tone played into the plug-in with the meter on its outputs.
# Source it after setting testName (the prefix of failure messages); start the host as the JACK
# client "$client" after startJack, and once its ports are up call playToneThrough TONE METER.

work="$(mktemp -d)"
pids=()
client=tg
# stop PID: SIGTERM, and SIGKILL if it has not ended within five seconds (a wedged server).
stop() {
    kill "$1" 2>/dev/null || return 0
    local i
    for (( i = 0; i < 50; ++i )); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
}
# cleanup: stops the helpers in the reverse order of their start: the JACK clients before their
# server (a client and a server stopped together wait for each other for seconds).
cleanup() {
    local i
    for (( i = ${#pids[@]} - 1; i >= 0; --i )); do stop "${pids[i]}"; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    printf '%s: %s\n' "$testName" "$*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && { printf -- '--- %s\n' "$(basename "$log")" >&2; grep -v dconf "$log" | tail -n 20 >&2; }
    done
    exit 1
}

# waitFor SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds, or fails the test once
# that many seconds have gone by (wall clock: some commands take a while themselves).
waitFor() {
    local deadline=$(( SECONDS + $1 )) what="$2"
    shift 2
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "gave up waiting for $what"
        sleep 0.1
    done
}

# hasEnded PID: the child has exited (gone, or a zombie waiting for `wait`).
hasEnded() {
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null || true)"
    [ -z "$state" ] || [[ "$state" == Z* ]]
}

# startJack: a JACK server of the test's own (dummy driver), the default for every client after.
startJack() {
    local server="tovrin-test-$$"
    export JACK_DEFAULT_SERVER="$server"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
    pids+=($!)
    waitFor 30 "the JACK server" serverUp
}

serverUp() { jack_lsp >/dev/null 2>&1; }

# portUp PORT: the JACK port exists.
portUp() { jack_lsp 2>/dev/null | grep -qxF "$1"; }

# playToneThrough TONE_PLAYER METER: a plucked A2 (110 Hz) into both of the host's inputs, and the
# meter on the tone and both of its outputs, over the same frames.
playToneThrough() {
    local tone="$1" meter="$2"
    "$tone" 110 "$client:audio_in_1" >"$work/tone.log" 2>&1 &
    pids+=($!)
    waitFor 30 "the tone player" grep -q '^jack-tone: playing' "$work/tone.log"
    jack_connect tovrin-tone:out "$client:audio_in_2"
    "$meter" tovrin-tone:out "$client:audio_out_1" "$client:audio_out_2" >"$work/meter.log" 2>&1 &
    pids+=($!)
    waitFor 30 "the meter" grep -q '^jack-meter: listening' "$work/meter.log"
}

# lastWindow: the newest complete window (-1 before the first).
lastWindow() { awk '$1 == "level" { n = $2 } END { print (n == "" ? -1 : n) }' "$work/meter.log"; }
# windowAfter WINDOW passes|silent: a window after WINDOW, with the tone in it, where both outputs
# equal the input within 0.1 % (passes), or are zero in every sample (silent). A window during a
# change has a level in between; the ones after it have the new one.
windowAfter() {
    awk -v after="$1" -v want="$2" -v client="$client" '
        $1 == "level" && $2 > after { rms[$2, $3] = $4; peak[$2, $3] = $5; seen[$2] = 1 }
        END {
            for (w in seen) {
                input = rms[w, "tovrin-tone:out"]
                if (input < 0.01) continue
                ok = 1
                for (o = 1; o <= 2; ++o) {
                    out = client ":audio_out_" o
                    if (want == "passes" && (rms[w, out] / input < 0.999 || rms[w, out] / input > 1.001)) ok = 0
                    if (want == "silent" && (rms[w, out] != 0 || peak[w, out] != 0)) ok = 0
                }
                if (ok) found = 1
            }
            exit !found
        }' "$work/meter.log"
}
