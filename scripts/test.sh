#!/usr/bin/env bash
# Every test on a fresh Debian 12 machine: set up, build, and run the whole suite through ctest in
# three builds: the Release build (unit tests, the real bundle in a host, Steinberg's validator),
# an address and undefined-behaviour sanitizer build, and a thread sanitizer build of the
# two-thread hand-over tests.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/bootstrap.sh
validator="$(bash scripts/build-validator.sh)"
source scripts/lib-build.sh
jobs="$CMAKE_BUILD_PARALLEL_LEVEL"

echo "== Release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOVRIN_VST3_VALIDATOR="$validator" "${cacheArgs[@]}" >/dev/null
cmake --build build
(cd build && ctest --output-on-failure -j "$jobs")

echo "== Address and undefined-behaviour sanitizer build"
# -O1 with line tables only: stack traces stay readable and the sanitized JUCE builds in half the time.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_SANITIZE=address \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DTOVRIN_BUILD_BENCHMARKS=OFF -DTOVRIN_VST3_VALIDATOR="$validator" "${cacheArgs[@]}" >/dev/null
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs" -E vst3_validator)

echo "== Thread sanitizer build"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_SANITIZE=thread "${cacheArgs[@]}" >/dev/null
cmake --build build-tsan
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs")
