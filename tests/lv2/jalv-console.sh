#!/usr/bin/env bash
# Debian's console jalv hosts the plug-in as a JACK client under a JACK server of its own (the
# dummy driver), driven through its stdin, with a plucked A2 (110 Hz) played into both inputs:
#   1. "controls" lists the ten parameters at their declared defaults, and both outputs carry the
#      input as it is (out/in = 1, the levels measured over the same frames).
#   2. "set mute 1" makes both outputs digitally silent after the fade; "set mute 0" lets the
#      tone through again.
#   3. "monitors" reads the tone as note 45 (A2) in tune (within a cent, the tone being exactly
#      110 Hz); with "set a4ref 432" (A2 = 108 Hz) it reads note 45 at +31.8 cents.
#   4. At the end of its input jalv closes by itself with status 0.
# Needs the Debian packages jalv and jackd2.
# Usage: jalv-console.sh LV2_FOLDER URI TONE_PLAYER METER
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
export LV2_PATH="$1"
uri="$2"
tone="$3"
meter="$4"

testName=jalv-console
source "$(dirname "${BASH_SOURCE[0]}")/jalv-lib.sh"

startJack

# jalv reads its commands from a fifo. Its only writer is a holder process: each command opens the
# fifo anew, and when the holder ends jalv reads end of file, which is how it is told to quit. No
# descriptor of the fifo stays open here, so no other child inherits a write end.
# jalv's stdout is a file: stdbuf makes it line-buffered, so each answer arrives when printed.
mkfifo "$work/commands"
stdbuf -oL jalv -n tg -x "$uri" <"$work/commands" >"$work/jalv.log" 2>"$work/jalv-errors.log" &
jalvPid=$!
pids+=("$jalvPid")
sleep 1000000 >"$work/commands" &
holderPid=$!
pids+=("$holderPid")
waitFor 30 "jalv's JACK ports" portUp tg:audio_out_2
# At start jalv lists the controls once by itself (the last is "tuning"): commands come after that.
waitFor 10 "jalv's list of its controls" grep -q '^tuning = ' "$work/jalv.log"

# answer LINES COMMAND: sends a command and prints the first LINES lines jalv prints after it, without
# the "> " prompt it puts before each answer (fewer if they do not come within ten seconds).
# "set" answers one line; "controls" and "monitors" one line per port.
answer() {
    local count="$1" before i
    before="$(wc -l <"$work/jalv.log")"
    printf '%s\n' "$2" >"$work/commands"
    for (( i = 0; i < 100; ++i )); do
        [ "$(wc -l <"$work/jalv.log")" -ge $(( before + count )) ] && break
        sleep 0.1
    done
    tail -n +"$(( before + 1 ))" "$work/jalv.log" | head -n "$count" | sed -E 's/^(> )+//'
}

# setControl SYMBOL VALUE: jalv must answer with the value it stored.
setControl() {
    local expected got
    expected="$(printf '%s = %f' "$1" "$2")"
    got="$(answer 1 "set $1 $2")"
    [ "$got" = "$expected" ] || fail "jalv answered '$got' to 'set $1 $2'"
}

playToneThrough "$tone" "$meter"

# 1. The parameters at their defaults, and the tone through.
expected='a4ref = 440.000000
transpose = 0.000000
response = 500.000000
instrument = 0.000000
gate = -90.000000
notelabel = 0.000000
tuner_on = 1.000000
mute = 0.000000
steady_colour = 0.000000
tuning = 0.000000'
controls="$(answer 10 controls)"
[ "$controls" = "$expected" ] || fail "'controls' listed:
$controls
instead of:
$expected"
waitFor 30 "the tone through both outputs" windowAfter -1 passes
echo "jalv-console: the ten parameters at their defaults; the tone passes through both outputs"

# 2. Mute and back.
mark="$(lastWindow)"
setControl mute 1
waitFor 30 "silence on both outputs after 'set mute 1'" windowAfter "$mark" silent
mark="$(lastWindow)"
setControl mute 0
waitFor 30 "the tone through both outputs after 'set mute 0'" windowAfter "$mark" passes
echo "jalv-console: 'set mute 1' silences both outputs, 'set mute 0' lets the tone through again"

# 3. The reading. readsA2 LOW HIGH: "monitors" shows note 45 with cents within [LOW, HIGH] in five
# answers in a row. Polled: after a start or a change the reading takes a moment to get there, and
# five in a row are not a reading that only passes through on its way elsewhere.
reading=""
inRow=0
readsA2() {
    reading="$(answer 7 monitors)"
    if awk -v lo="$1" -v hi="$2" '
        $1 == "note" { note = $3 }
        $1 == "cents" { cents = $3 }
        END { exit !(note == 45 && cents >= lo && cents <= hi) }' <<<"$reading"; then
        inRow=$(( inRow + 1 ))
    else
        inRow=0
    fi
    [ "$inRow" -ge 5 ]
}
# shown: the reading's note, cents and frequency on one line.
shown() { grep -E '^(note|cents|frequency) = ' <<<"$reading" | tr '\n' ' '; }

waitFor 15 "monitors to show note 45 within a cent" readsA2 -1 1
echo "jalv-console: A2 at 110 Hz reads $(shown)"
# 1200 * log2(110 / 108) = 31.77 cents.
setControl a4ref 432
inRow=0
waitFor 15 "monitors to show note 45 at +31.8 cents with a4ref 432" readsA2 30.77 32.77
echo "jalv-console: with a4ref 432 it reads $(shown)"

# 4. End of input: jalv closes by itself.
kill "$holderPid"
waitFor 30 "jalv to close at the end of its input" hasEnded "$jalvPid"
status=0
wait "$jalvPid" || status=$?
[ "$status" -eq 0 ] || fail "jalv exited with status $status"

echo "jalv-console: PASS"
