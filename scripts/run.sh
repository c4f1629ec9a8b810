#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: set up, build the plug-in in Release, install
# "Tovrin Grell.vst3" into ~/.vst3, "Tovrin Grell.lv2" into ~/.lv2 and the standalone app into
# ~/.local/bin (with a desktop entry), and show the tuner at work on a synthesised string.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

source scripts/lib-build.sh
configureRelease
cmake --build "$build" --target TovrinGrell_VST3 TovrinGrell_LV2 TovrinGrell_Standalone tovrin-tune

artefacts="$build/TovrinGrell_artefacts/Release"
vst3="$artefacts/VST3/Tovrin Grell.vst3"
lv2="$artefacts/LV2/Tovrin Grell.lv2"
app="$artefacts/Standalone/Tovrin Grell"
for built in "$vst3" "$lv2" "$app"; do
    [ -e "$built" ] || { echo "run: the build produced nothing at $built" >&2; exit 1; }
done

# installBundle BUNDLE FOLDER: replaces the bundle of that name in FOLDER.
installBundle() {
    mkdir -p "$2"
    rm -rf "${2:?}/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "Installed: $2/$(basename "$1")"
}

installBundle "$vst3" "$HOME/.vst3"
installBundle "$lv2" "$HOME/.lv2"

# The standalone app, with a desktop entry and the logo as its icon.
bin="$HOME/.local/bin"
share="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$bin" "$share/applications" "$share/icons/hicolor/128x128/apps"
install -m 755 "$app" "$bin/tovrin-grell"
install -m 644 resources/kestrune_logo_small.png "$share/icons/hicolor/128x128/apps/tovrin-grell.png"
cat >"$share/applications/tovrin-grell.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Tovrin Grell
GenericName=Strobe tuner
Comment=A strobe tuner for guitar and bass
Exec=$bin/tovrin-grell
Icon=tovrin-grell
Terminal=false
Categories=AudioVideo;Audio;Music;
Keywords=tuner;guitar;bass;strobe;
EOF
echo "Installed: $bin/tovrin-grell (desktop entry: $share/applications/tovrin-grell.desktop)"

if [ -x "$build/tools/tovrin-tune" ]; then
    echo
    echo "The tuner on a plucked A2 string, 3 cents sharp:"
    "$build/tools/tovrin-tune" --demo
fi
