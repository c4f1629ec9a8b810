/*
 * Counts heap allocations during processBlock while the tuner and the mute are switched on and
 * off, and expects none.
 */
#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using testing_helpers::setRaw;

TEST (RealTime, ProcessBlockAllocatesNothing)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "the sanitizer runtime owns operator new";

    TovrinStrobeAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Each step: tuner on/off and mute on/off, so fades and settled states both run.
    const float steps[][2] = { { 1, 0 }, { 1, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 }, { 0, 1 }, { 0, 0 }, { 1, 0 } };

    for (const auto& step : steps)
    {
        setRaw (processor, "tuner_on", step[0]);
        setRaw (processor, "mute", step[1]);

        // The first block after a mute change carries the fade; the other seven run in the settled
        // state.
        for (int block = 0; block < 8; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.3f * std::sin (0.0576f * static_cast<float> (block * 512 + i)));

            // Starts only after the parameters are set and the buffer is filled, so that what
            // those steps allocate is not counted.
            ScopedAllocationCounter counter;
            processor.processBlock (buffer, midi);
            ASSERT_EQ (counter.getCount(), 0u) << "tuner " << step[0] << " mute " << step[1];
        }
    }

    processor.releaseResources();
}
