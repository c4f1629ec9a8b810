#!/usr/bin/env bash
# Debian's lv2apply, a host that knows nothing but audio and control ports and offers no features,
# runs the plug-in over a recording of a plucked A2: with the defaults every sample comes out as it
# went in, and with "-c mute 1" everything after the fade is silent.
# Usage: lv2apply.sh LV2_FOLDER URI
set -euo pipefail

export LV2_PATH="$1"
uri="$2"

fail() { printf 'lv2apply: %s\n' "$*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Two seconds of a plucked A2 in 32-bit float stereo at 44.1 kHz.
sox -n -r 44100 -c 2 -b 32 -e floating-point "$work/a2.wav" synth 2 pluck 110 2>/dev/null

lv2apply -i "$work/a2.wav" -o "$work/through.wav" "$uri" || fail "lv2apply could not run $uri"
lv2apply -i "$work/a2.wav" -o "$work/muted.wav" -c mute 1 "$uri" || fail "lv2apply could not run $uri with mute on"

samples() { sox "$1" -t f32 - 2>/dev/null; }

cmp -s <(samples "$work/a2.wav") <(samples "$work/through.wav") \
    || fail "the audio did not pass through bit-exact"

# Every sample after the first block's fade (lv2apply's blocks are far shorter than 1024 frames)
# is zero, where the input is not.
nonZero() { sox "$1" -t f32 - trim 1024s 2>/dev/null | od -An -v -t f4 | awk '{ for (i = 1; i <= NF; ++i) if ($i != 0) ++n } END { print n + 0 }'; }
[ "$(nonZero "$work/a2.wav")" -gt 0 ] || fail "the input is silent after its first frames"
left="$(nonZero "$work/muted.wav")"
[ "$left" -eq 0 ] || fail "$left samples sound after the fade with mute on"

# The mono form, on a mono recording.
sox "$work/a2.wav" -c 1 "$work/a2-mono.wav" remix 1 2>/dev/null
lv2apply -i "$work/a2-mono.wav" -o "$work/mono-through.wav" "$uri#mono" || fail "lv2apply could not run $uri#mono"
cmp -s <(samples "$work/a2-mono.wav") <(samples "$work/mono-through.wav") \
    || fail "the mono form did not pass the audio through bit-exact"

echo "lv2apply: bit-exact with the defaults (stereo and mono forms), silent with mute on"
