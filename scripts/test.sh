#!/usr/bin/env bash
# Every test on a fresh Debian 12 machine: set up, build, and run the whole suite through ctest in
# three builds: the Release build (unit tests, the real bundle in a host, Steinberg's validator),
# an address and undefined-behaviour sanitizer build, and a thread sanitizer build of the
# two-thread hand-over tests. Each build runs even when an earlier one failed; a summary line per
# build closes the output, and the exit status is non-zero when any of them failed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/bootstrap.sh
validator="$(bash scripts/build-validator.sh)"
source scripts/lib-build.sh
jobs="$CMAKE_BUILD_PARALLEL_LEVEL"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

summaries=()
failed=0

# runBuild NAME DIR CTEST-ENV... -- CMAKE-ARGS... [-- CTEST-ARGS...]: configures and builds DIR,
# runs its tests and records one summary line, whatever happened.
runBuild() {
    local name="$1" dir="$2"
    shift 2
    local envs=() configure=() ctestArgs=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do configure+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    ctestArgs=("$@")

    echo "== $name"
    local log="$logs/$dir.log" summary
    if ! cmake -S . -B "$dir" "${configure[@]}" "${cacheArgs[@]}" >/dev/null; then
        summary="configure failed"
    elif ! cmake --build "$dir"; then
        summary="build failed"
    elif (cd "$dir" && env "${envs[@]}" ctest --output-on-failure -j "$jobs" "${ctestArgs[@]}") 2>&1 | tee "$log"; then
        summary="$(grep -E 'tests passed, [0-9]+ tests failed' "$log" | tail -n 1)"
    else
        summary="$(grep -E 'tests passed, [0-9]+ tests failed' "$log" | tail -n 1)"
        summary="FAILED: ${summary:-ctest did not finish}"
    fi
    case "$summary" in
        *"100% tests passed"*) ;;
        *) failed=1 ;;
    esac
    summaries+=("$(printf '%-44s %s' "$name:" "$summary")")
}

runBuild "Release" build -- \
    -DCMAKE_BUILD_TYPE=Release -DTOVRIN_VST3_VALIDATOR="$validator"

# -O1 with line tables only: stack traces stay readable and the sanitized JUCE builds in half the time.
# The host tests are the Release build's own, run on this build's bundle.
runBuild "Address and undefined-behaviour sanitizer" build-asan \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 -- \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_SANITIZE=address \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DTOVRIN_HOST_TESTS="$root/build/tests/tovrin_host_tests_artefacts/Release/tovrin_host_tests" \
    -DTOVRIN_BUILD_BENCHMARKS=OFF -DTOVRIN_VST3_VALIDATOR="$validator" -- \
    -E vst3_validator

runBuild "Thread sanitizer" build-tsan TSAN_OPTIONS=halt_on_error=1 -- \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_SANITIZE=thread

echo
echo "== Summary"
printf '%s\n' "${summaries[@]}"
exit "$failed"
