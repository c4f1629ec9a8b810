/*
 * Runs the plug-in's audio and analysis sides on the calling thread. The constructor picks the
 * layout, prepares the processor and stops its analysis thread; play then alternates process with
 * analysePendingHops, collecting a snapshot per hop. drainRing shares the capture ring with that
 * path, so samples it takes are gone for a later analysis.
 */
#include "SteppedProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testing_helpers
{
namespace
{
    constexpr int threadStopTimeoutMs = 2000;
}

SteppedProcessor::SteppedProcessor (double sampleRate, int channels, int maxBlockSize)
    : numChannels (channels)
{
    // The layout is chosen before prepareToPlay; any count but 1 keeps the processor's default
    // buses.
    if (numChannels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        const auto accepted = processor.setBusesLayout (mono);
        EXPECT_TRUE (accepted);
    }

    processor.prepareToPlay (sampleRate, maxBlockSize);
    // stopThread returns false when the thread outlasts the timeout and has to be killed.
    const auto stopped = processor.stopThread (threadStopTimeoutMs);
    EXPECT_TRUE (stopped);
}

SteppedProcessor::~SteppedProcessor()
{
    processor.releaseResources();
}

void SteppedProcessor::process (juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

std::vector<TuningSnapshot> SteppedProcessor::play (const std::vector<float>& signal, int blockSize)
{
    std::vector<TuningSnapshot> snapshots;
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    const auto total = static_cast<int> (signal.size());

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        // The last block may be shorter: 300 samples in blocks of 128 give 128, 128 and 44.
        buffer.setSize (numChannels, n, false, false, true);

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, signal.data() + start, n);

        process (buffer);

        const auto hops = processor.analysePendingHops();
        EXPECT_LE (hops, 1) << "a block completed more than one hop; use shorter blocks";

        // One read per block: with two hops, the first one's snapshot would be missing from the
        // result.
        if (hops > 0)
            snapshots.push_back (processor.readSnapshot());
    }

    return snapshots;
}

std::vector<float> SteppedProcessor::drainRing()
{
    std::vector<float> samples (static_cast<size_t> (processor.captureRing.getNumReady()));
    const auto read = processor.captureRing.read (samples.data(), static_cast<int> (samples.size()));
    samples.resize (static_cast<size_t> (read));
    return samples;
}
} // namespace testing_helpers
