#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: set up, build the plug-in in Release, install
# "Tovrin Grell.vst3" into ~/.vst3 and show the tuner at work on a synthesised string.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

source scripts/lib-build.sh
configureRelease
cmake --build "$build" --target TovrinGrell_VST3 tovrin-tune

bundle="$build/TovrinGrell_artefacts/Release/VST3/Tovrin Grell.vst3"
[ -d "$bundle" ] || { echo "run: the build produced no bundle at $bundle" >&2; exit 1; }

dest="$HOME/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Tovrin Grell.vst3"
cp -R "$bundle" "$dest/"
echo "Installed: $dest/Tovrin Grell.vst3"

if [ -x "$build/tools/tovrin-tune" ]; then
    echo
    echo "The tuner on a plucked A2 string, 3 cents sharp:"
    "$build/tools/tovrin-tune" --demo
fi
