// The cost of one analysis hop, the per-hop work of the analysis thread (frame slide, pitch
// detection, note tracking, strobe demodulation, smoothing), on a plucked string, and what it comes
// to per second of audio.

#include "ThreadCpuClock.h"
#include "common/StrumSynth.h"
#include "common/ToneSynth.h"

#include "analysis/DcBlocker.h"
#include "analysis/TunerAnalysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double analysisRate = 11025.0;
constexpr double toneSeconds = 8.0;
constexpr double microsecondsPerSecond = 1.0e6;

/** One hop analysed, timed in this thread's CPU time: the iteration's time, and added to seconds. */
TuningSnapshot timedHop (TunerAnalysis& analysis, const HopParameters& params, benchmark::State& state, double& seconds)
{
    const auto start = threadCpuSeconds();
    const auto snapshot = analysis.processHop (params);
    benchmark::DoNotOptimize (snapshot);
    const auto elapsed = threadCpuSeconds() - start;

    state.SetIterationTime (elapsed);
    seconds += elapsed;
    return snapshot;
}
} // namespace

/** Hops over a decaying plucked A2: every hop finds a pitch, so the detector's octave checks and
    the demodulator run each time, as they do while a string is being tuned. With tuning 1, in the
    guitar's standard tuning with the A string sweetened: measured against the string's target. */
static void AnalysisHopPluckedA2 (benchmark::State& state)
{
    TunerAnalysis analysis;
    analysis.prepare (analysisRate);
    analysis.reconfigure();

    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::plucked;
    tone.frequencyHz = tonesynth::noteFrequency (45, 3.0); // A2, 3 cents sharp
    const auto stream = tonesynth::render (tone, analysisRate, static_cast<int> (toneSeconds * analysisRate));

    const auto hop = static_cast<size_t> (analysis.hopSize);
    const auto numHops = stream.size() / hop;
    const auto framesToFill = static_cast<size_t> (analysis.analysisSize / analysis.hopSize);
    auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, -90.0f, 500.0f);
    if (state.range (0) != 0)
    {
        params.strings.numStrings = tunings::fixedTunings[0].numStrings;
        params.strings.notes = tunings::fixedTunings[0].notes;
        params.strings.offsetsCents[1] = 1.5;
    }

    const auto loadHop = [&] (size_t index)
    {
        const auto* source = stream.data() + index * hop;
        std::copy (source, source + hop, analysis.hopBuffer.begin());
    };

    // Fill the frame before timing, so every timed hop sees a full frame of the string.
    for (size_t i = 0; i < framesToFill; ++i)
    {
        loadHop (i);
        analysis.processHop (params);
    }

    auto next = framesToFill;
    int pitched = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        loadHop (next);
        const auto snapshot = timedHop (analysis, params, state, seconds);
        pitched += snapshot.valid ? 1 : 0;

        if (++next == numHops)
            next = framesToFill;
    }

    const auto hops = static_cast<double> (state.iterations());
    const auto hopsPerAudioSecond = analysisRate / analysis.hopSize;
    const auto secondsPerHop = seconds / hops;
    state.counters["us_per_hop"] = secondsPerHop * microsecondsPerSecond;
    state.counters["hops_per_audio_s"] = hopsPerAudioSecond;
    // Analysis time per second of audio: the share of one core the analysis thread needs.
    state.counters["core_pct"] = 100.0 * secondsPerHop * hopsPerAudioSecond;
    state.counters["pitched_share"] = pitched / hops;
}

BENCHMARK (AnalysisHopPluckedA2)->UseManualTime()->Arg (0)->Arg (1)->ArgNames ({ "tuning" });

/** Hops over a strum of the six open strings in the standard tuning (each detuned at random), from
    the attack on, where every string is measured at once: the whole hop, the single-string
    analysis and the strum's, as the analysis thread runs it while a strum rings. Against
    AnalysisHopPluckedA2/tuning:1, the single string in the same tuning. */
static void AnalysisHopStrum (benchmark::State& state)
{
    TunerAnalysis analysis;
    analysis.prepare (analysisRate);
    analysis.reconfigure();

    const auto& tuning = tunings::fixedTunings[0];
    double targets[6];
    for (int s = 0; s < 6; ++s)
        targets[s] = tonesynth::noteFrequency (tuning.notes[static_cast<size_t> (s)]);
    const auto stream = strumsynth::render (strumsynth::randomStrum (targets, 6, 7, 40.0), analysisRate, 3.3);

    auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, -90.0f, 500.0f);
    params.strings.numStrings = tuning.numStrings;
    params.strings.notes = tuning.notes;

    const auto hop = static_cast<size_t> (analysis.hopSize);
    const auto numHops = stream.size() / hop;
    size_t next = 0;
    int strumHops = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        // Each pass over the strum starts from silence, so that its attack is heard afresh.
        if (next == 0)
            analysis.restartFrame();
        std::copy_n (stream.data() + next * hop, hop, analysis.hopBuffer.begin());
        strumHops += timedHop (analysis, params, state, seconds).strum ? 1 : 0;
        next = (next + 1) % numHops;
    }

    const auto hops = static_cast<double> (state.iterations());
    const auto secondsPerHop = seconds / hops;
    state.counters["us_per_hop"] = secondsPerHop * microsecondsPerSecond;
    state.counters["core_pct"] = 100.0 * secondsPerHop * analysisRate / analysis.hopSize;
    state.counters["strum_share"] = strumHops / hops;
}

BENCHMARK (AnalysisHopStrum)->UseManualTime();

/** Hops of digital silence with the gate off, and of a quiet string under a closed gate (-40 dB):
    what the analysis costs when there is nothing to tune. */
static void AnalysisHopNothingToTune (benchmark::State& state)
{
    const auto gated = state.range (0) == 1;
    TunerAnalysis analysis;
    analysis.prepare (analysisRate);
    analysis.reconfigure();

    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::plucked;
    tone.frequencyHz = tonesynth::noteFrequency (45);
    tone.amplitude = 0.003; // about -55 dB
    const auto quiet = tonesynth::render (tone, analysisRate, static_cast<int> (toneSeconds * analysisRate));
    const auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, gated ? -40.0f : -90.0f, 500.0f);
    const auto hop = static_cast<size_t> (analysis.hopSize);
    size_t next = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        if (gated)
            std::copy (quiet.begin() + static_cast<long> (next * hop), quiet.begin() + static_cast<long> ((next + 1) * hop), analysis.hopBuffer.begin());
        else
            std::fill (analysis.hopBuffer.begin(), analysis.hopBuffer.end(), 0.0f);
        next = (next + 1) % (quiet.size() / hop);
        timedHop (analysis, params, state, seconds);
    }

    state.counters["us_per_hop"] = seconds / static_cast<double> (state.iterations()) * microsecondsPerSecond;
}

BENCHMARK (AnalysisHopNothingToTune)->UseManualTime()->Arg (0)->Arg (1)->ArgNames ({ "gated" });

/** The offset filter's share of a hop: one hop of the plucked A2 through it. */
static void OffsetFilterOneHop (benchmark::State& state)
{
    DcBlocker filter;
    filter.prepare (analysisRate);

    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::plucked;
    tone.frequencyHz = tonesynth::noteFrequency (45, 3.0);
    const auto stream = tonesynth::render (tone, analysisRate, TunerAnalysis::defaultHopSize * 64);
    std::vector<float> hop (static_cast<size_t> (TunerAnalysis::defaultHopSize));
    size_t next = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        std::copy (stream.begin() + static_cast<long> (next), stream.begin() + static_cast<long> (next + hop.size()), hop.begin());
        next = (next + hop.size()) % stream.size();

        const auto start = threadCpuSeconds();
        filter.process (hop.data(), static_cast<int> (hop.size()));
        benchmark::DoNotOptimize (hop.data());
        const auto elapsed = threadCpuSeconds() - start;

        state.SetIterationTime (elapsed);
        seconds += elapsed;
    }

    state.counters["us_per_hop"] = seconds / static_cast<double> (state.iterations()) * microsecondsPerSecond;
}

BENCHMARK (OffsetFilterOneHop)->UseManualTime();

