#!/usr/bin/env bash
# Renders real instrument strums for the tests: every open string of a tuning struck low to high
# within a few tens of milliseconds, played from the recorded samples of Debian's MuseScore General
# soundfont (package musescore-general-soundfont) by fluidsynth, dry (no reverb, no chorus), as
# 16-bit WAV files. Each string sounds on a MIDI channel of its own, so that a pitch bend can put it
# a few cents off; and each string is rendered once more alone, on the same channel with the same
# program, bend, velocity and timing, so that its true pitch in the strum can be measured without
# the other strings (the soundfont's samples lie a few cents off their nominal notes, so the
# bends alone do not tell it).
#
# Usage: scripts/render-strums.sh FOLDER
# Writes FOLDER/<strum>.wav, FOLDER/<strum>-string<i>.wav (string i alone, 0 for the lowest) and
# FOLDER/strums.tsv, one line per strum:
#   name  instrument  program  family  tuning  sample_rate  lead_ms  held_ms  strings
# then for each string, lowest first:
#   note  bend_cents  onset_ms  velocity  alone
# The strum's first string sounds lead_ms into its file (onset_ms counts from there) and every
# string is held to the file's end, held_ms after that. bend_cents is the bend as sent (the
# nearest step of a 2-semitone wheel). A strum already rendered is kept. Needs only fluidsynth,
# the soundfont and coreutils.
set -euo pipefail

out="${1:?usage: render-strums.sh FOLDER}"

die() { printf 'render-strums: error: %s\n' "$*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/lib-render.sh"
requireRenderer
mkdir -p "$out"

# The tunings' notes, lowest string first (as source/analysis/Tunings.h has them).
declare -A tuningNotes=(
    [guitar/standard]="40 45 50 55 59 64"
    [guitar/drop-d]="38 45 50 55 59 64"
    [guitar/open-g]="38 43 50 55 59 62"
    [bass/four-string]="28 33 38 43"
    [bass/five-string]="23 28 33 38 43"
)

# The strums: name, General MIDI program (from 0), family/tuning, sample rate, spread (ms from the
# first string's onset to the last's), the bends in cents per string (comma-separated, lowest
# first; "0" alone for none), the velocities (one for all, or one per string).
# Half of them have every string as the soundfont gives it; the rest put some strings off, from
# 3.5 to 20 cents either way, so that a string out of tune by a few cents is among strings in tune.
strums=(
    "nylon-standard 24 guitar/standard 44100 24 0 100"
    "nylon-open-g-off 24 guitar/open-g 48000 12 0,-7,0,12,0,-3.5 100"
    "nylon-drop-d 24 guitar/drop-d 48000 30 0 110,105,100,95,90,85"
    "steel-standard 25 guitar/standard 48000 30 0 100"
    "steel-standard-off 25 guitar/standard 44100 18 -7,0,3.5,0,12,-20 100"
    "steel-drop-d-off 25 guitar/drop-d 48000 0 5,0,-12,0,0,3.5 100"
    "jazz-standard 26 guitar/standard 44100 6 0 100"
    "jazz-open-g-off 26 guitar/open-g 44100 27 0,20,0,-5,3.5,0 95"
    "clean-drop-d 27 guitar/drop-d 44100 15 0 100"
    "clean-standard-off 27 guitar/standard 48000 21 0,0,-15,7,0,-3.5 100"
    "clean-open-g 27 guitar/open-g 48000 9 0 90,95,100,100,105,110"
    "overdriven-standard-off 29 guitar/standard 44100 20 10,0,0,-6,0,0 100"
    "bass-finger-four 33 bass/four-string 48000 20 0 100"
    "bass-finger-five-off 33 bass/five-string 44100 25 0,-7,0,12,-3.5 100"
    "bass-pick-four-off 34 bass/four-string 44100 10 3.5,0,-20,0 100"
    "bass-pick-five 34 bass/five-string 48000 30 0 105,100,100,95,90"
    "bass-fretless-four-off 35 bass/four-string 48000 16 0,7,0,-12 100"
    "bass-fretless-five 35 bass/five-string 44100 5 0 100"
)

# A short label for each program.
declare -A instruments=(
    [24]="nylon guitar" [25]="steel guitar" [26]="jazz guitar" [27]="clean guitar" [29]="overdriven guitar"
    [33]="finger bass" [34]="pick bass" [35]="fretless bass"
)

# The tempo: 480000 us a quarter at 480 ticks, so a tick is a millisecond.
putTempo() { put8 0 0xff 0x51 3 0x07 0x53 0x00; }

# bendOf CENTS: the pitch wheel's value for a bend in cents (decimal, signed) on a wheel of +-2
# semitones, into bendValue, and the bend it gives, in cents to three places, into bendCents.
bendOf() {
    local c=$1 sign=1 whole frac milli steps m
    [[ $c == -* ]] && sign=-1
    c=${c#[+-]}
    whole=${c%%.*}
    frac=000
    [[ $c == *.* ]] && frac="${c#*.}000"
    milli=$(( sign * (10#${whole:-0} * 1000 + 10#${frac:0:3}) ))
    # 8192 steps to 200 cents, rounded half away from zero.
    steps=$(( (milli * 8192 + (milli < 0 ? -100000 : 100000)) / 200000 ))
    bendValue=$(( 8192 + steps ))
    (( bendValue >= 0 && bendValue <= 16383 )) || die "a bend of $1 cents is beyond the wheel"
    m=$(( (steps * 3125000 + (steps < 0 ? -64000 : 64000)) / 128000 ))   # steps * 200000 / 8192, rounded
    if (( m < 0 )); then bendCents=-; m=$(( -m )); else bendCents=""; fi
    printf -v bendCents '%s%d.%03d' "$bendCents" $(( m / 1000 )) $(( m % 1000 ))
}

# Timing of a run, in ms. Every piece (a strum, or one of its strings alone) has a slot of its own,
# a whole number of 3.2 s from the run's start: fluidsynth plays its events at the start of a
# 64-sample block, and 3.2 s is a whole number of blocks at 44100 and at 48000 Hz, so that a
# string alone starts on the very sample it starts on in the strum. In its slot: the lead, the
# strum held for heldMs, the note off, all sound off, silence to the next slot.
leadMs=200
guitarHeldMs=4000
bassHeldMs=5000
noteOffMs=100
silenceMs=400
slotUnitMs=3200

# Six strings at velocity 110 stay below full scale at this gain (the strums peak near half of it).
gain=0.5

# describeStrum ENTRY: the strum's fields into name, program, family, tuning, rate, heldMs,
# notes[], bendValues[], bendsSent[], onsets[] and velocities[].
describeStrum() {
    local spread bendList velocityList key i n
    read -r name program key rate spread bendList velocityList <<< "$1"
    family=${key%%/*}
    tuning=${key#*/}
    [ -n "${tuningNotes[$key]:-}" ] || die "no tuning $key for $name"
    [ -n "${instruments[$program]:-}" ] || die "no label for program $program"
    read -r -a notes <<< "${tuningNotes[$key]}"
    n=${#notes[@]}
    [ "$family" = bass ] && heldMs=$bassHeldMs || heldMs=$guitarHeldMs

    local bends=() velocitiesGiven=()
    IFS=, read -r -a bends <<< "$bendList"
    IFS=, read -r -a velocitiesGiven <<< "$velocityList"
    [ "${#bends[@]}" -eq 1 ] || [ "${#bends[@]}" -eq "$n" ] || die "$name: ${#bends[@]} bends for $n strings"
    [ "${#velocitiesGiven[@]}" -eq 1 ] || [ "${#velocitiesGiven[@]}" -eq "$n" ] || die "$name: ${#velocitiesGiven[@]} velocities for $n strings"

    bendValues=(); bendsSent=(); onsets=(); velocities=()
    for (( i = 0; i < n; i++ )); do
        bendOf "${bends[$(( ${#bends[@]} == 1 ? 0 : i ))]}"
        bendValues+=("$bendValue")
        bendsSent+=("$bendCents")
        # Evenly spread, low to high, to the nearest ms.
        onsets+=($(( (i * spread * 2 + n - 1) / (2 * (n - 1)) )))
        velocities+=("${velocitiesGiven[$(( ${#velocitiesGiven[@]} == 1 ? 0 : i ))]}")
    done
}

# isComplete NAME STRINGS: whether the strum and every one of its strings alone are on disk.
isComplete() {
    local i
    [ -s "$out/$1.wav" ] || return 1
    for (( i = 0; i < $2; i++ )); do
        [ -s "$out/$1-string$i.wav" ] || return 1
    done
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run of fluidsynth for each sample rate, holding only the strums still missing.
declare -A runs=()
for entry in "${strums[@]}"; do
    describeStrum "$entry"
    isComplete "$name" "${#notes[@]}" && continue
    runs["$rate"]+="$entry"$'\n'
done

for rate in "${!runs[@]}"; do
    bytes=""
    putTempo
    slotMs=0
    lastTicks=0
    cuts=()

    # putPiece STRINGS...: the strings given (indices) of the strum described, in the slot at
    # slotMs, onto the track; the slot after it into slotMs.
    putPiece() {
        local i c at endMs
        # Each string's channel: its program, a wheel of +-2 semitones (RPN 0, then the null RPN),
        # its bend. Channel 10 (the drums) is never used: there are at most six strings.
        putQuantity $(( slotMs - lastTicks ))
        for i in "$@"; do
            [ "$i" != "$1" ] && putQuantity 0
            put8 $(( 0xc0 | i )) "$program"
            put8 0 $(( 0xb0 | i )) 101 0 0 $(( 0xb0 | i )) 100 0 0 $(( 0xb0 | i )) 6 2 0 $(( 0xb0 | i )) 38 0
            put8 0 $(( 0xb0 | i )) 101 127 0 $(( 0xb0 | i )) 100 127
            put8 0 $(( 0xe0 | i )) $(( bendValues[i] & 0x7f )) $(( bendValues[i] >> 7 ))
        done
        lastTicks=$slotMs
        for i in "$@"; do
            at=$(( slotMs + leadMs + onsets[i] ))
            putQuantity $(( at - lastTicks )); put8 $(( 0x90 | i )) "${notes[$i]}" "${velocities[$i]}"
            lastTicks=$at
        done
        endMs=$(( slotMs + leadMs + heldMs ))
        for i in "$@"; do
            putQuantity $(( i == $1 ? endMs + noteOffMs - lastTicks : 0 )); put8 $(( 0x80 | i )) "${notes[$i]}" 0x40
        done
        lastTicks=$(( endMs + noteOffMs ))
        for i in "$@"; do
            putQuantity $(( i == $1 ? silenceMs - noteOffMs : 0 )); put8 $(( 0xb0 | i )) 120 0   # all sound off
            putQuantity 0; put8 $(( 0xb0 | i )) 121 0                                            # reset all controllers
        done
        lastTicks=$(( endMs + silenceMs ))
        c=$(( (lastTicks + slotUnitMs) / slotUnitMs * slotUnitMs ))
        cutFrom=$(( slotMs * rate / 1000 ))
        slotMs=$c
    }

    while read -r entry; do
        [ -n "$entry" ] || continue
        describeStrum "$entry"
        strings=()
        for (( s = 0; s < ${#notes[@]}; s++ )); do strings+=("$s"); done
        frames=$(( (leadMs + heldMs) * rate / 1000 ))
        putPiece "${strings[@]}"
        cuts+=("$name $cutFrom $frames")
        for s in "${strings[@]}"; do
            putPiece "$s"
            cuts+=("$name-string$s $cutFrom $frames")
        done
    done <<< "${runs[$rate]}"
    putEndOfTrack

    run="$work/run-$rate"
    writeMidiTrack "$run.mid"
    fluidsynthRender "$rate" "$gain" "$run.wav" "$run.mid" || die "fluidsynth could not render the strums at $rate Hz"
    [ -s "$run.wav" ] || die "fluidsynth wrote nothing for the strums at $rate Hz"
    readRunHeader "$run.wav"
    [ "$runRate" -eq "$rate" ] || die "fluidsynth rendered at $runRate Hz, not $rate"

    for cut in "${cuts[@]}"; do
        read -r piece first frames <<< "$cut"
        cutPiece "$run.wav" "$out/$piece.wav" "$first" "$frames"
    done
    echo "render-strums: ${#cuts[@]} files at $rate Hz in $out"
    rm -f "$run.wav"
done

{
    printf 'name\tinstrument\tprogram\tfamily\ttuning\tsample_rate\tlead_ms\theld_ms\tstrings'
    printf '\tnote\tbend_cents\tonset_ms\tvelocity\talone%.0s' 1 2 3 4 5 6
    printf '\n'
    for entry in "${strums[@]}"; do
        describeStrum "$entry"
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s' "$name" "${instruments[$program]}" "$program" "$family" "$tuning" "$rate" \
            "$leadMs" "$heldMs" "${#notes[@]}"
        for (( s = 0; s < ${#notes[@]}; s++ )); do
            printf '\t%s\t%s\t%s\t%s\t%s' "${notes[$s]}" "${bendsSent[$s]}" "${onsets[$s]}" "${velocities[$s]}" "$name-string$s.wav"
        done
        printf '\n'
    done
} > "$out/strums.tsv.part"
mv "$out/strums.tsv.part" "$out/strums.tsv"
