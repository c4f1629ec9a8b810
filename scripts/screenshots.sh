#!/usr/bin/env bash
# Renders the README's pictures of the window with the command-line tuner: the plug-in's own
# processor, analysis and editor, fed a synthesised plucked string, drawn into PNGs in docs/images.
# Builds tovrin-tune first (Release); extra arguments go to every tovrin-tune call (e.g. --scale 2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

source scripts/lib-build.sh
configureRelease
cmake --build "$build" --target tovrin-tune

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
