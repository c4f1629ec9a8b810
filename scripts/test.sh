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

jobs="$(nproc)"

echo "== Release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOVRIN_VST3_VALIDATOR="$validator" >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== Address and undefined-behaviour sanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_SANITIZE=address \
      -DTOVRIN_BUILD_BENCHMARKS=OFF -DTOVRIN_VST3_VALIDATOR="$validator" >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs" -E vst3_validator)

echo "== Thread sanitizer build"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRIN_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs")
