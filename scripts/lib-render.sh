# shellcheck shell=bash
# MIDI and WAV files written by hand, and fluidsynth run on Debian's MuseScore General soundfont,
# for the scripts that render notes and strums. Source it after defining die; the helpers build a
# file's bytes up in the variable bytes.

soundfont="/usr/share/sounds/sf3/MuseScore_General_Full.sf3"

# requireRenderer: fluidsynth and the soundfont are there, or die says how to get them.
requireRenderer() {
    command -v fluidsynth >/dev/null 2>&1 || die "fluidsynth is not installed (scripts/bootstrap.sh installs it)"
    [ -f "$soundfont" ] || die "no soundfont at $soundfont (scripts/bootstrap.sh installs musescore-general-soundfont)"
}

# fluidsynthRender RATE GAIN WAV MIDI: dry, at RATE, scaled by GAIN. Each run reads the 86 MB
# soundfont; with dynamic sample loading it decodes only the samples of the programs played
# (about 2 s a run, against 11 s for all of them), with the same output.
fluidsynthRender() {
    fluidsynth -ni -q -R 0 -C 0 -g "$2" -r "$1" -o synth.dynamic-sample-loading=1 -O s16 -T wav -F "$3" "$soundfont" "$4" \
        >/dev/null 2>&1
}

putEndOfTrack() { put8 0 0xff 0x2f 0; }

# Binary files are built up in $bytes as printf escapes, four characters a byte. The helpers set
# variables rather than print, so that no subshell is started for every byte.
# put8 VALUE...: one byte each.
put8() {
    local v esc
    for v in "$@"; do
        printf -v esc '\\x%02x' $(( v & 255 ))
        bytes+=$esc
    done
}
# put16 VALUE, put32 VALUE: little-endian integers.
put16() { put8 $(( $1 )) $(( $1 >> 8 )); }
put32() { put8 $(( $1 )) $(( $1 >> 8 )) $(( $1 >> 16 )) $(( $1 >> 24 )); }
# putQuantity VALUE: a MIDI variable-length quantity.
putQuantity() {
    local v=$1 s esc
    printf -v s '\\x%02x' $(( v & 0x7f ))
    v=$(( v >> 7 ))
    while [ "$v" -gt 0 ]; do
        printf -v esc '\\x%02x' $(( (v & 0x7f) | 0x80 ))
        s=$esc$s
        v=$(( v >> 7 ))
    done
    bytes+=$s
}

# writeMidiTrack FILE: a format-0 file, 480 ticks a quarter, whose one track is $bytes.
writeMidiTrack() {
    local track=$bytes
    bytes=""
    put8 0x4d 0x54 0x68 0x64 0 0 0 6 0 0 0 1 0x01 0xe0 0x4d 0x54 0x72 0x6b   # MThd ... MTrk
    put8 $(( ${#track} / 4 >> 24 )) $(( ${#track} / 4 >> 16 )) $(( ${#track} / 4 >> 8 )) $(( ${#track} / 4 ))
    printf '%b' "$bytes$track" > "$1"
}

# readRunHeader RUN.wav: the layout of a 16-bit WAV file from fluidsynth, which has a plain
# 44-byte header, into runChannels, runRate, runBlockAlign and runDataBytes.
readRunHeader() {
    local h
    read -r -a h <<< "$(od -An -v -tu1 -N44 "$1" | tr '\n' ' ')"
    if [ "${#h[@]}" -ne 44 ] || [ "${h[*]:0:4}" != "82 73 70 70" ] || [ "${h[*]:36:4}" != "100 97 116 97" ]; then
        die "$1 is not a WAV file with its samples at byte 44"
    fi
    runChannels=$(( h[22] | h[23] << 8 ))
    runRate=$(( h[24] | h[25] << 8 | h[26] << 16 | h[27] << 24 ))
    runBlockAlign=$(( h[32] | h[33] << 8 ))
    runDataBytes=$(( h[40] | h[41] << 8 | h[42] << 16 | h[43] << 24 ))
}

# cutPiece RUN.wav OUT.wav FIRST_FRAME FRAMES: copies those frames of the run (its header read by
# readRunHeader) into a WAV file of their own.
cutPiece() {
    local run=$1 wav=$2 first=$3 frames=$4 size
    size=$(( frames * runBlockAlign ))
    [ $(( (first + frames) * runBlockAlign )) -le "$runDataBytes" ] || die "$run ends before $wav"
    bytes=""
    put8 0x52 0x49 0x46 0x46; put32 $(( 36 + size ))              # RIFF
    put8 0x57 0x41 0x56 0x45 0x66 0x6d 0x74 0x20; put32 16        # WAVEfmt
    put16 1; put16 "$runChannels"; put32 "$runRate"; put32 $(( runRate * runBlockAlign )); put16 "$runBlockAlign"; put16 16
    put8 0x64 0x61 0x74 0x61; put32 "$size"                       # data
    {
        printf '%b' "$bytes"
        dd if="$run" iflag=skip_bytes,count_bytes skip=$(( 44 + first * runBlockAlign )) count="$size" bs=1M status=none
    } > "$wav.part"
    mv "$wav.part" "$wav"
}
