#!/usr/bin/env bash
# Regenerates docs/accuracy.md on a fresh Debian 12 machine: set up, build the accuracy tool in
# Release, render the real recorded notes (scripts/render-notes.sh) and measure the tuner on them
# and on synthesised tones. Takes a minute or two.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

source scripts/lib-build.sh
configureRelease
cmake --build "$build" --target tovrin-accuracy

notes="$build/tests/recorded-notes"
bash scripts/render-notes.sh "$notes"
strums="$build/tests/recorded-strums"
bash scripts/render-strums.sh "$strums"
"$build/tools/tovrin-accuracy" "$root/docs/accuracy.md" --recorded "$notes" --strums "$strums"
