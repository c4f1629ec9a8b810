#!/usr/bin/env bash
# Renders real instrument notes for the tests: single notes played from the recorded samples of
# Debian's MuseScore General soundfont (package musescore-general-soundfont) by fluidsynth, dry
# (no reverb, no chorus), as 16-bit WAV files. Nothing here is synthesised: each note is a
# recording of a real instrument played back, so its exact tuning is not known beforehand.
#
# Usage: scripts/render-notes.sh FOLDER
# Writes FOLDER/<name>.wav for each note below; a note already rendered is kept.
set -euo pipefail

out="${1:?usage: render-notes.sh FOLDER}"
soundfont="/usr/share/sounds/sf3/MuseScore_General_Full.sf3"

die() { printf 'render-notes: error: %s\n' "$*" >&2; exit 1; }

command -v fluidsynth >/dev/null 2>&1 || die "fluidsynth is not installed (scripts/bootstrap.sh installs it)"
[ -f "$soundfont" ] || die "no soundfont at $soundfont (scripts/bootstrap.sh installs musescore-general-soundfont)"
mkdir -p "$out"

# name, General MIDI program (from 0), MIDI note, sample rate, seconds held
notes=(
    "electric-clean-a2 27 45 44100 3"
    "bass-finger-e1 33 28 48000 3"
)

# One byte as a printf escape.
byte() { printf '\\x%02x' "$(( $1 & 255 ))"; }

# A MIDI variable-length quantity as printf escapes.
quantity() {
    local v=$1 s
    s="$(byte $(( v & 0x7f )))"
    v=$(( v >> 7 ))
    while [ "$v" -gt 0 ]; do
        s="$(byte $(( (v & 0x7f) | 0x80 )))$s"
        v=$(( v >> 7 ))
    done
    printf '%s' "$s"
}

# writeMidi FILE PROGRAM NOTE SECONDS: a format-0 file, 480 ticks a quarter at 120 bpm (960 ticks
# a second): the program, then the note at velocity 100 held for SECONDS.
writeMidi() {
    local file=$1 program=$2 note=$3 seconds=$4 track length
    track="\x00\xff\x51\x03\x07\xa1\x20"                               # tempo: 500000 us a quarter
    track+="\x00\xc0$(byte "$program")"                                 # program change, channel 1
    track+="\x00\x90$(byte "$note")\x64"                                # note on
    track+="$(quantity $(( seconds * 960 )))\x80$(byte "$note")\x40"    # note off
    track+="\x00\xff\x2f\x00"                                           # end of track
    length=$(printf "$track" | wc -c)
    {
        printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk'
        printf "$(byte $(( length >> 24 )))$(byte $(( length >> 16 )))$(byte $(( length >> 8 )))$(byte "$length")"
        printf "$track"
    } > "$file"
}

midi="$(mktemp --suffix=.mid)"
trap 'rm -f "$midi"' EXIT

for entry in "${notes[@]}"; do
    read -r name program note rate seconds <<< "$entry"
    wav="$out/$name.wav"
    [ -s "$wav" ] && continue
    writeMidi "$midi" "$program" "$note" "$seconds"
    fluidsynth -ni -q -R 0 -C 0 -g 1.0 -r "$rate" -O s16 -T wav -F "$wav.part" "$soundfont" "$midi" >/dev/null 2>&1 \
        || die "fluidsynth could not render $name"
    [ -s "$wav.part" ] || die "fluidsynth wrote nothing for $name"
    mv "$wav.part" "$wav"
    echo "render-notes: $wav"
done
