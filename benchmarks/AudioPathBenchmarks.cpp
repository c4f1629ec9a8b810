// The cost of processBlock on the audio thread, per sample frame, with the tuner's capture on and
// off: 48 kHz stereo in blocks of 512, as a host would call it.
//
// The analysis thread is stopped throughout, and the capture ring is emptied between timed
// batches as that thread would empty it: a full ring drops samples, which is cheaper and would
// flatter the capture.

#include "ThreadCpuClock.h"
#include "common/ToneSynth.h"

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
/** 128 blocks bring some 15,000 decimated samples: the ring (32,767) never fills within a batch. */
constexpr int blocksPerCaptureBatch = 128;
/** Without the capture a block takes nanoseconds: longer batches keep the clock's own cost small. */
constexpr int blocksPerPassThroughBatch = 16 * blocksPerCaptureBatch;
constexpr int threadStopTimeoutMs = 2000;
constexpr double nanosecondsPerSecond = 1.0e9;

/** A prepared processor with its analysis thread stopped, and a block of a plucked string. */
struct AudioPathRig
{
    TovrinStrobeAudioProcessor processor;
    juce::AudioBuffer<float> block { numChannels, blockSize };
    juce::MidiBuffer midi;
    std::vector<float> drained = std::vector<float> (TovrinStrobeAudioProcessor::ringCapacity);

    AudioPathRig()
    {
        processor.setRateAndBufferSizeDetails (hostRate, blockSize);
        processor.prepareToPlay (hostRate, blockSize);
        processor.stopThread (threadStopTimeoutMs);

        tonesynth::Tone tone;
        tone.kind = tonesynth::Kind::plucked;
        tone.frequencyHz = tonesynth::noteFrequency (45); // A2
        const auto samples = tonesynth::render (tone, hostRate, blockSize);

        for (int channel = 0; channel < numChannels; ++channel)
            block.copyFrom (channel, 0, samples.data(), blockSize);
    }

    void setTunerOn (bool on)
    {
        auto* param = processor.apvts.getParameter (ParameterIds::tunerOn);
        param->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** Runs one batch of blocks and returns the CPU time it took in seconds. The pass-through
        leaves the block as it is, so every call hears the same audio. */
    double timeBatch (int numBlocks)
    {
        const auto start = threadCpuSeconds();

        for (int i = 0; i < numBlocks; ++i)
            processor.processBlock (block, midi);

        const auto end = threadCpuSeconds();
        benchmark::DoNotOptimize (block.getReadPointer (0));
        return end - start;
    }

    /** What the analysis thread would do between batches. */
    void drainRing()
    {
        processor.captureRing.read (drained.data(), processor.captureRing.getNumReady());
    }
};
} // namespace

/** Batches with the capture on and off, interleaved so that both see the same machine state, timed
    in the thread's CPU time. The benchmark's time is that of a batch with the capture on. */
static void ProcessBlock48kStereo512 (benchmark::State& state)
{
    AudioPathRig rig;
    double onSeconds = 0.0, offSeconds = 0.0;
    double onFrames = 0.0, offFrames = 0.0;

    for (auto _ : state)
    {
        rig.setTunerOn (true);
        const auto on = rig.timeBatch (blocksPerCaptureBatch);
        rig.drainRing();

        rig.setTunerOn (false);
        offSeconds += rig.timeBatch (blocksPerPassThroughBatch);

        onSeconds += on;
        onFrames += blocksPerCaptureBatch * blockSize;
        offFrames += blocksPerPassThroughBatch * blockSize;
        state.SetIterationTime (on);
    }

    const auto onNs = onSeconds * nanosecondsPerSecond / onFrames;
    const auto offNs = offSeconds * nanosecondsPerSecond / offFrames;
    state.counters["on_ns_per_frame"] = onNs;
    state.counters["off_ns_per_frame"] = offNs;
    state.counters["on_off_ratio"] = onNs / offNs;
    // The capture's own cost as a share of one core at 48 kHz.
    state.counters["capture_core_pct"] = 100.0 * (onNs - offNs) * hostRate / nanosecondsPerSecond;
}

BENCHMARK (ProcessBlock48kStereo512)->UseManualTime();

/** How long releaseResources takes to stop the analysis thread while it waits for audio, as a host
    stopping its engine sees it (wall-clock time, not CPU: the call mostly waits). */
static void ReleaseResourcesStopsTheAnalysis (benchmark::State& state)
{
    TovrinStrobeAudioProcessor processor;
    double worst = 0.0;

    for (auto _ : state)
    {
        processor.prepareToPlay (hostRate, blockSize);
        // Let the thread reach its wait, as it would between two blocks.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

        const auto start = std::chrono::steady_clock::now();
        processor.releaseResources();
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        state.SetIterationTime (elapsed);
        worst = std::max (worst, elapsed);
    }

    state.counters["worst_ms"] = worst * 1000.0;
}

BENCHMARK (ReleaseResourcesStopsTheAnalysis)->UseManualTime()->Iterations (40);
