#!/usr/bin/env bash
# Renders real instrument notes for the tests: single notes played from the recorded samples of
# Debian's MuseScore General soundfont (package musescore-general-soundfont) by fluidsynth, dry
# (no reverb, no chorus), as 16-bit WAV files. Nothing here is synthesised: each note is a
# recording of a real instrument played back, so its exact tuning is not known beforehand.
#
# Usage: scripts/render-notes.sh FOLDER
# Writes FOLDER/<name>.wav for each note below and FOLDER/manifest.tsv, one line per note:
#   name  instrument  program  midi_note  sample_rate  attack_cut_ms  level_db
# A note already rendered is kept. Needs only fluidsynth, the soundfont and coreutils.
set -euo pipefail

out="${1:?usage: render-notes.sh FOLDER}"

die() { printf 'render-notes: error: %s\n' "$*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/lib-render.sh"
requireRenderer
mkdir -p "$out"

# Notes rendered one to a run of fluidsynth, whole (release and all), exactly as the tests that
# read them have always had them.
# name, General MIDI program (from 0), MIDI note, sample rate, seconds held
singleNotes=(
    "electric-clean-a2 27 45 44100 3"
    "bass-finger-e1 33 28 48000 3"
)

# The corpus: notes rendered many to a run and cut out of it, each from its onset (or later, when
# its attack is cut off) for as long as it is kept; the note is held to the end of the cut.
# name, program, MIDI note, sample rate, milliseconds kept (the file's length), ms of attack cut
# off before them, level in dB (0, or -30 for a quiet note)
corpusNotes=(
    "nylon-b1 24 35 44100 3000 0 0"
    "nylon-e2 24 40 48000 3000 0 0"
    "nylon-a2 24 45 44100 3000 10 0"
    "nylon-g3 24 55 48000 3000 0 0"
    "nylon-e4 24 64 44100 3000 0 -30"
    "nylon-b4 24 71 48000 2500 0 0"
    "steel-d2 25 38 44100 3500 0 0"
    "steel-e2 25 40 48000 3000 0 -30"
    "steel-a2 25 45 48000 3000 10 0"
    "steel-d3 25 50 44100 3000 0 0"
    "steel-gs3 25 56 44100 3000 0 0"
    "steel-a3 25 57 48000 3000 0 0"
    "steel-b3 25 59 44100 3000 10 0"
    "steel-e4 25 64 48000 3000 0 0"
    "steel-a5 25 81 44100 2500 0 0"
    "steel-e6 25 88 48000 2500 0 0"
    "jazz-e2 26 40 44100 3000 0 0"
    "jazz-a2 26 45 48000 3000 0 0"
    "jazz-d3 26 50 44100 3000 10 0"
    "jazz-g3 26 55 48000 3000 0 -30"
    "jazz-c4 26 60 44100 3000 0 0"
    "jazz-fs4 26 66 48000 3000 0 0"
    "electric-clean-e2 27 40 48000 3000 0 0"
    "electric-clean-d3 27 50 44100 3000 0 0"
    "electric-clean-g3 27 55 48000 3000 10 0"
    "electric-clean-b3 27 59 44100 3000 0 0"
    "electric-clean-e4 27 64 48000 3000 0 -30"
    "electric-clean-a4 27 69 44100 3000 0 0"
    "electric-clean-e5 27 76 48000 2500 0 0"
    "electric-clean-a5 27 81 48000 2500 10 0"
    "electric-clean-e6 27 88 44100 2500 0 0"
    # The palm-muted samples above D3 die away within 0.8 s, too soon to measure: these stay low.
    "electric-muted-e2 28 40 44100 2000 0 0"
    "electric-muted-a2 28 45 48000 2000 0 0"
    "electric-muted-d3 28 50 44100 1600 10 0"
    "electric-muted-b2 28 47 48000 2000 0 0"
    "overdriven-e2 29 40 48000 3000 0 0"
    "overdriven-a2 29 45 44100 3000 10 0"
    "overdriven-e3 29 52 48000 3000 0 0"
    "overdriven-b3 29 59 44100 3000 0 -30"
    "distortion-e2 30 40 44100 3000 0 0"
    "distortion-a2 30 45 48000 3000 0 0"
    "distortion-d3 30 50 44100 3000 0 0"
    "distortion-g3 30 55 48000 3000 10 0"
    "bass-finger-b0 33 23 44100 4000 0 0"
    "bass-finger-a1 33 33 48000 4000 0 0"
    "bass-finger-d2 33 38 44100 3500 10 0"
    "bass-finger-g2 33 43 48000 3500 0 0"
    "bass-finger-c3 33 48 44100 3000 0 -30"
    "bass-finger-g3 33 55 48000 3000 0 0"
    "bass-pick-b0 34 23 48000 4000 0 0"
    "bass-pick-e1 34 28 44100 4000 0 0"
    "bass-pick-a1 34 33 44100 4000 10 0"
    "bass-pick-d2 34 38 48000 3500 0 -30"
    "bass-pick-g2 34 43 44100 3500 0 0"
    "bass-fretless-e1 35 28 48000 4000 0 0"
    "bass-fretless-a1 35 33 44100 4000 0 0"
    "bass-fretless-d2 35 38 48000 3500 10 0"
    "bass-fretless-g2 35 43 44100 3500 0 0"
    "bass-slap-e1 36 28 44100 4000 0 0"
    "bass-slap-a1 36 33 48000 4000 0 -30"
    "bass-slap-d2 36 38 44100 3500 0 0"
    "bass-slap-g2 36 43 48000 3500 10 0"
    "bass-pop-e1 37 28 48000 4000 0 0"
    "bass-pop-a1 37 33 44100 4000 0 0"
)

# A short label for each program.
declare -A instruments=(
    [24]="nylon guitar" [25]="steel guitar" [26]="jazz guitar" [27]="clean guitar" [28]="muted guitar"
    [29]="overdriven guitar" [30]="distortion guitar"
    [33]="finger bass" [34]="pick bass" [35]="fretless bass" [36]="slap bass" [37]="pop bass"
)

# The tempo: 500000 us a quarter at 480 ticks, so 960 ticks a second.
putTempo() { put8 0 0xff 0x51 3 0x07 0xa1 0x20; }

# writeMidi FILE PROGRAM NOTE SECONDS: the program, then the note at velocity 100 held for SECONDS.
writeMidi() {
    bytes=""
    putTempo
    put8 0 0xc0 "$2"                        # program change, channel 1
    put8 0 0x90 "$3" 0x64                   # note on
    putQuantity $(( $4 * 960 ))
    put8 0x80 "$3" 0x40                     # note off
    putEndOfTrack
    writeMidiTrack "$1"
}

# Timing of a corpus run, in ms: the first onset, and after the end of each note's cut the note
# off, all sound off (so that no release rings into the next note) and the next onset.
leadMs=500
noteOffMs=100
silenceMs=400
gapMs=500

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for entry in "${singleNotes[@]}"; do
    read -r name program note rate seconds <<< "$entry"
    wav="$out/$name.wav"
    [ -s "$wav" ] && continue
    writeMidi "$work/single.mid" "$program" "$note" "$seconds"
    fluidsynthRender "$rate" 1.0 "$wav.part" "$work/single.mid" || die "fluidsynth could not render $name"
    [ -s "$wav.part" ] || die "fluidsynth wrote nothing for $name"
    mv "$wav.part" "$wav"
    echo "render-notes: $wav"
done

# One run of fluidsynth for each sample rate and level, holding only the notes still missing.
declare -A runs=()
for entry in "${corpusNotes[@]}"; do
    read -r name program note rate keptMs cutMs levelDb <<< "$entry"
    [ -s "$out/$name.wav" ] && continue
    runs["$rate $levelDb"]+="$entry"$'\n'
done

for key in "${!runs[@]}"; do
    read -r rate levelDb <<< "$key"
    case "$levelDb" in
        0) gain=1.0 ;;
        -30) gain=0.0316228 ;;   # 10^(-30/20): fluidsynth scales its output before it is rounded to 16 bits
        *) die "no gain for $levelDb dB" ;;
    esac

    bytes=""
    putTempo
    onsetMs=$leadMs
    lastTicks=0
    cuts=()
    while read -r name program note _ keptMs cutMs _; do
        [ -n "$name" ] || continue
        # 960 ticks a second: every onset is a multiple of 25 ms, so that it falls on a tick.
        endMs=$(( onsetMs + cutMs + keptMs ))
        onTicks=$(( onsetMs * 24 / 25 ))
        offTicks=$(( (endMs + noteOffMs) * 24 / 25 ))
        silentTicks=$(( (endMs + silenceMs) * 24 / 25 ))
        putQuantity $(( onTicks - lastTicks )); put8 0xc0 "$program"     # program change, channel 1
        put8 0 0x90 "$note" 0x64                                          # note on, velocity 100
        putQuantity $(( offTicks - onTicks )); put8 0x80 "$note" 0x40    # note off
        putQuantity $(( silentTicks - offTicks )); put8 0xb0 0x78 0      # all sound off
        lastTicks=$silentTicks
        cuts+=("$name $(( (onsetMs + cutMs) * rate / 1000 )) $(( keptMs * rate / 1000 ))")
        onsetMs=$(( (endMs + gapMs + 24) / 25 * 25 ))
    done <<< "${runs[$key]}"
    putEndOfTrack

    run="$work/run-$rate$levelDb"
    writeMidiTrack "$run.mid"
    fluidsynthRender "$rate" "$gain" "$run.wav" "$run.mid" || die "fluidsynth could not render the notes at $rate Hz, $levelDb dB"
    [ -s "$run.wav" ] || die "fluidsynth wrote nothing for the notes at $rate Hz, $levelDb dB"
    readRunHeader "$run.wav"

    for cut in "${cuts[@]}"; do
        read -r name first frames <<< "$cut"
        cutPiece "$run.wav" "$out/$name.wav" "$first" "$frames"
        echo "render-notes: $out/$name.wav"
    done
    rm -f "$run.wav"
done

{
    printf 'name\tinstrument\tprogram\tmidi_note\tsample_rate\tattack_cut_ms\tlevel_db\n'
    for entry in "${singleNotes[@]}"; do
        read -r name program note rate _ <<< "$entry"
        printf '%s\t%s\t%s\t%s\t%s\t0\t0\n' "$name" "${instruments[$program]}" "$program" "$note" "$rate"
    done
    for entry in "${corpusNotes[@]}"; do
        read -r name program note rate _ cutMs levelDb <<< "$entry"
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${instruments[$program]}" "$program" "$note" "$rate" "$cutMs" "$levelDb"
    done
} > "$out/manifest.tsv.part"
mv "$out/manifest.tsv.part" "$out/manifest.tsv"
