#!/usr/bin/env bash
# Benchmarks on a fresh Debian 12 machine: set up, build the benchmarks in Release and run them.
#   ProcessBlock48kStereo512: processBlock at 48 kHz stereo in blocks of 512, with the tuner's
#     capture on and off (ns per sample frame, their ratio, the capture's share of one core).
#   AnalysisHopPluckedA2: one analysis hop (microseconds) and the analysis's share of one core
#     in real time (43.07 hops per second of audio).
#   AnalysisHopNothingToTune: a hop of digital silence (gate off) and of a quiet string under a
#     closed gate (microseconds).
#   OffsetFilterOneHop: the input-offset filter's share of that hop (microseconds).
#   SixteenInstances48kStereo256: sixteen processors with their analysis threads, fed 48 kHz
#     stereo in blocks of 256 at the pace of real time for 8 s: the process's CPU seconds per
#     second of audio, per instance, the audio thread's share, and blocks the capture dropped.
#   ReleaseResourcesStopsTheAnalysis: how long releaseResources takes to stop the waiting
#     analysis thread (wall-clock time, and the worst of 40).
#   PaintWholeWindow, PaintOneTick, PaintTickInTheWindow, PaintBareTick: the window painted
#     whole; the strobe band and note area a 16 ms display tick repaints; that tick painted as the
#     window does, through the editor and its children, on a sharp A2 and in silence ("no
#     signal"); and the tick's two rectangles merely filled with one colour by the renderer's own
#     fill; at scale 1 and 2 (microseconds of this thread's CPU time).
# Extra arguments go to Google Benchmark, e.g. --benchmark_filter=Analysis.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

source scripts/lib-build.sh
configureRelease -DTOVRIN_BUILD_BENCHMARKS=ON
cmake --build "$build" --target tovrin_benchmarks

"$build/benchmarks/tovrin_benchmarks" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
