#!/usr/bin/env bash
# Renders the README's pictures of the window with the command-line tuner: the plug-in's own
# processor, analysis and editor, fed a synthesised plucked string, drawn into PNGs in docs/images.
# Builds tovrin-tune first (Release); extra arguments go to every tovrin-tune call (e.g. --scale 2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

source scripts/lib-build.sh
configureRelease
cmake --build "$build" --target tovrin-tune tovrin_tune_testfiles

tune="$build/tools/tovrin-tune"
images="$root/docs/images"
mkdir -p "$images"

# Before the pluck has a pitch: "--" and a dark strobe.
"$tune" --demo --at 0 --summary-only --png "$images/window-no-signal.png" "$@"
# An A2 in tune: the bands stand still, the reading and the lamp turn lime.
"$tune" --demo --demo-note A2 --demo-cents 0 --summary-only --png "$images/window-a2-steady.png" "$@"
# A low E 12 cents flat: the bands drift left in the flat tint.
"$tune" --demo --demo-note E2 --demo-cents -12 --summary-only --png "$images/window-e2-flat.png" "$@"
# A D3 20 cents sharp with the strobe holding one colour.
"$tune" --demo --demo-note D3 --demo-cents 20 --steady-colour on --summary-only --png "$images/window-d3-sharp-one-colour.png" "$@"

# A guitar in drop D played string by string, the A string sweetened 1.5 cents sharp: the B string
# is measured against its own target, the strip shows each string's settled reading.
recordings="$(mktemp -d)"
trap 'rm -rf "$recordings"' EXIT
"$build/tools/tovrin_tune_testfiles" "$recordings"
"$tune" --tuning drop-d --offsets 0,1.5,0,0,0,0 --at 9.5 --summary-only --png "$images/window-drop-d-strings.png" \
    "$recordings/drop_d_strings.wav" "$@"
# ...and the editor of its strings and offsets, opened from the tuning's name.
"$tune" --tuning drop-d --offsets 0,1.5,0,0,0,0 --at 9.5 --summary-only --strings-editor \
    --png "$images/window-strings-editor.png" "$recordings/drop_d_strings.wav" "$@"

# Strums of standard tuning: every string measured at once, the strip showing each one live.
"$tune" --tuning standard --demo-strum 0,0,0,0,0,0 --at 2 --summary-only --png "$images/window-strum-in-tune.png" "$@"
"$tune" --tuning standard --demo-strum 0,4,0,0,-7.5,0 --at 2 --summary-only --png "$images/window-strum-two-off.png" "$@"
