#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine to build and test the plug-in:
#   1. installs the Debian packages the build and the tests need (only those missing);
#   2. fetches JUCE 8.0.6 as Debian's source package from the trixie suite through a
#      private apt configuration (the system's own apt sources stay untouched) and
#      unpacks it with dpkg-source so that Debian's patches are applied.
# Everything downloaded lives in the git-ignored folder third_party/. A second run only checks.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/third_party"
juceVersion="8.0.6+ds-2"
juceDir="$deps/juce"

say() { printf 'bootstrap: %s\n' "$*"; }
die() { printf 'bootstrap: error: %s\n' "$*" >&2; exit 1; }

source "$root/scripts/lib-apt.sh"

packages=(
    build-essential cmake pkg-config git ca-certificates xz-utils dpkg-dev debian-archive-keyring
    zlib1g-dev libpng-dev libjpeg-dev libflac-dev libogg-dev libvorbis-dev libfftw3-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core ccache
    fluidsynth musescore-general-soundfont
    lv2-dev liblilv-dev lilv-utils libjack-jackd2-dev jackd2 xdotool sox
    ardour jalv imagemagick
)

installMissing "${packages[@]}"

if [ -f "$juceDir/.unpacked" ]; then
    say "JUCE $juceVersion present in third_party/juce"
else
    dsc="$deps/download/juce_${juceVersion}.dsc"
    fetchSource juce "$juceVersion" "$deps/download" "juce_${juceVersion}.dsc" \
        || die "could not download the juce $juceVersion source package"
    rm -rf "$juceDir"
    say "unpacking JUCE with Debian's patches"
    dpkg-source --no-check -x "$dsc" "$juceDir" >/dev/null || die "dpkg-source could not unpack $dsc"
    [ -f "$juceDir/CMakeLists.txt" ] || die "unpacked JUCE has no CMakeLists.txt"
    touch "$juceDir/.unpacked"
fi

say "ready"
