#pragma once

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <vector>

namespace testing_helpers
{
/** A prepared processor whose analysis thread has been stopped again, so that a test can play both
    parts on its own thread: the host (processBlock) and the analysis thread (analysePendingHops).
    Everything runs in a fixed order, so results do not depend on thread timing. */
class SteppedProcessor
{
public:
    /** numChannels 1 selects the mono layout, 2 the stereo one. */
    explicit SteppedProcessor (double sampleRate, int numChannels = 2, int maxBlockSize = 512);
    ~SteppedProcessor();

    /** One processBlock call, as the host's audio thread makes it. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Plays the signal on every input channel in blocks of blockSize samples and, after each
        block, analyses the hops that are ready. Returns the snapshot of every hop, in order.
        Blocks are short enough that no block completes more than one hop. */
    std::vector<TuningSnapshot> play (const std::vector<float>& signal, int blockSize = 128);

    /** Takes everything waiting in the capture ring, without analysing it. */
    std::vector<float> drainRing();

    TovrinStrobeAudioProcessor processor;
    const int numChannels;
};
} // namespace testing_helpers
