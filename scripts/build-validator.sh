#!/usr/bin/env bash
# Builds Steinberg's VST3 `validator` command-line tool, which loads a .vst3 bundle and runs the
# SDK's conformance tests on it, from Debian's vst3sdk source package of the trixie suite.
#
# The source package's upstream tarballs are fetched through the private apt configuration of
# scripts/lib-apt.sh and unpacked the way dpkg-source lays them out; Debian's own packaging is not
# used. Only the validator target is built (no VSTGUI, no example plug-ins or hosts), so nothing
# beyond a C++ compiler and CMake is needed.
#
# Everything lives in the git-ignored folder third_party/:
#   third_party/vst3sdk/         downloaded tarballs, unpacked sources, build tree and build log
#   third_party/vst3-validator/  the finished binary, `validator`
# A second run only checks that the binary is there. Delete third_party/vst3-validator to rebuild.
#
# Usage: scripts/build-validator.sh
# Progress goes to stderr; on success the one line on stdout is the absolute path of the binary,
# so callers can capture it:  validator="$(scripts/build-validator.sh)"
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$root/third_party"

sdkVersion="3.7.10.14+~4.13.3-4"   # Debian version of the vst3sdk source package
sdkUpstream="${sdkVersion%-*}"     # version of its upstream tarballs
components=(base cmake pluginterfaces public-sdk vstgui4)
jobs=2

sdkDir="$deps/vst3sdk"
downloadDir="$sdkDir/download"
srcDir="$sdkDir/src"
buildDir="$sdkDir/build"
buildLog="$sdkDir/build.log"
outDir="$deps/vst3-validator"
validator="$outDir/validator"
stamp="$outDir/version"

say() { printf 'build-validator: %s\n' "$*" >&2; }
die() { printf 'build-validator: error: %s\n' "$*" >&2; exit 1; }
trap 'die "unexpected failure (line $LINENO)"' ERR

case "${1:-}" in
    "") ;;
    -h|--help) sed -n '2,17s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2; exit 0 ;;
    *) die "unknown argument: $1 (the script takes none)" ;;
esac

isCached() {
    [ -x "$validator" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sdkVersion" ]
}

finish() {
    printf '%s\n' "$validator"
    exit 0
}

if isCached; then
    say "validator from vst3sdk $sdkVersion present"
    finish
fi

# Two callers at once (say, parallel test jobs) must not build into the same tree.
mkdir -p "$sdkDir"
exec 9>"$sdkDir/.lock"
flock 9 || die "could not lock $sdkDir"
if isCached; then
    say "validator from vst3sdk $sdkVersion present"
    finish
fi

source "$root/scripts/lib-apt.sh"

installMissing build-essential cmake debian-archive-keyring tar gzip

# The upstream tarballs: the main one plus one per component. On the archive the .dsc and Debian's
# own tarball of this version may be missing; those are not needed here.
tarballs=("vst3sdk_${sdkUpstream}.orig.tar.gz")
for c in "${components[@]}"; do
    tarballs+=("vst3sdk_${sdkUpstream}.orig-${c}.tar.gz")
done

downloaded="$downloadDir/.complete-$sdkVersion"
if [ -f "$downloaded" ]; then
    say "vst3sdk $sdkVersion tarballs present"
else
    fetchSource vst3sdk "$sdkVersion" "$downloadDir" "${tarballs[@]}" \
        || die "could not download the upstream tarballs of vst3sdk $sdkVersion from the trixie suite"
    touch "$downloaded"
fi

# untar TARBALL DEST: unpacks a tarball into DEST without its single top folder, as dpkg-source does.
untar() {
    local tarball="$downloadDir/$1" dest="$2" tops
    tops="$(tar -tzf "$tarball" | cut -d/ -f1 | sort -u | wc -l)" || die "cannot read $1"
    [ "$tops" -eq 1 ] || die "$1 does not have a single top folder"
    mkdir -p "$dest"
    tar -xzf "$tarball" -C "$dest" --strip-components=1 --no-same-owner || die "could not unpack $1"
}

unpacked="$srcDir/.unpacked-$sdkVersion"
if [ -f "$unpacked" ]; then
    say "vst3sdk $sdkVersion sources present"
else
    say "unpacking vst3sdk $sdkVersion"
    rm -rf "$srcDir" "$srcDir.tmp" "$buildDir"
    untar "${tarballs[0]}" "$srcDir.tmp"
    for c in "${components[@]}"; do
        untar "vst3sdk_${sdkUpstream}.orig-${c}.tar.gz" "$srcDir.tmp/$c"
    done
    # The SDK's CMake adds and includes the public SDK as public.sdk, its folder name upstream.
    ln -s public-sdk "$srcDir.tmp/public.sdk"
    for f in CMakeLists.txt cmake/modules/SMTG_VST3_SDK.cmake pluginterfaces/CMakeLists.txt \
             base/CMakeLists.txt public.sdk/CMakeLists.txt \
             public.sdk/samples/vst-hosting/validator/CMakeLists.txt; do
        [ -f "$srcDir.tmp/$f" ] || die "unpacked vst3sdk has no $f"
    done
    mv "$srcDir.tmp" "$srcDir"
    touch "$unpacked"
fi

# runLogged WHAT COMMAND...: runs a build step with its output in the build log; on failure shows
# the end of the log and stops.
runLogged() {
    local what="$1"
    shift
    if ! "$@" >>"$buildLog" 2>&1; then
        tail -n 25 "$buildLog" >&2
        die "$what failed, see $buildLog"
    fi
}

# The compiler cache, as for the plug-in's own builds: a fresh clone builds it again from the cache.
source "$root/scripts/lib-build.sh"

say "configuring the VST3 SDK (validator only)"
: >"$buildLog"
runLogged "configuring the VST3 SDK" \
    cmake -S "$srcDir" -B "$buildDir" -Wno-dev "${cacheArgs[@]}" \
        -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
        -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
        -DSMTG_RUN_VST_VALIDATOR=OFF \
        -DSMTG_CREATE_PLUGIN_LINK=OFF \
        -DSMTG_CREATE_MODULE_INFO=OFF

say "building the validator with $jobs jobs (log: $buildLog)"
started=$SECONDS
runLogged "building the validator" \
    cmake --build "$buildDir" --target validator --parallel "$jobs"
say "built in $((SECONDS - started)) s"

# With a single-configuration generator the SDK puts executables in bin/<build type>/.
built="$buildDir/bin/Release/validator"
if [ ! -x "$built" ]; then
    built="$(find "$buildDir" -type f -name validator -perm -u+x -print -quit)"
fi
if [ -z "$built" ] || [ ! -x "$built" ]; then
    die "the build finished but left no validator binary in $buildDir"
fi

# The validator checks its own test harness with -selftest; a binary that fails it is not kept.
runLogged "the validator's self test" "$built" -selftest

mkdir -p "$outDir"
cp "$built" "$validator.tmp"
mv -f "$validator.tmp" "$validator"
printf '%s\n' "$sdkVersion" >"$stamp"
say "validator cached in third_party/vst3-validator"
finish
