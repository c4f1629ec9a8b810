# shellcheck shell=bash
# MIDI files written by hand, for the scripts that render notes and strums with fluidsynth. Source
# it; the helpers build the file's bytes up in the variable bytes.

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
