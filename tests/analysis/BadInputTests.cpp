// Hostile input through the whole capture and analysis path: bursts of non-finite, denormal, DC and
// full-scale samples inside a steady tone, and blocks of no length or of a million samples. Nothing
// may crash or stick, every published value stays in range, and the tone's reading comes back
// within one frame of the burst's end.
#include "support/ProcessorHelpers.h"
#include "support/SteppedProcessor.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using testing_helpers::centsBetween;
using testing_helpers::setRaw;
using testing_helpers::SteppedProcessor;

namespace
{
constexpr double hostRate = 48000.0;
constexpr double analysisRate = 11025.0;
constexpr int hopSize = 256;
constexpr int frameSize = 4096;
constexpr int noteChangeHops = 3;

const double toneCents = 0.3;
const double toneHz = tonesynth::noteFrequency (57, toneCents); // A3, 0.3 cents sharp

/** Hop index (from 0) whose frame is the first to lie wholly after the given input sample. */
size_t firstCleanHop (size_t inputSample)
{
    const auto decimated = static_cast<double> (inputSample) * analysisRate / hostRate;
    return static_cast<size_t> (std::ceil ((decimated + frameSize) / hopSize));
}

void expectSane (const std::vector<TuningSnapshot>& snapshots)
{
    for (size_t h = 0; h < snapshots.size(); ++h)
    {
        const auto& s = snapshots[h];
        SCOPED_TRACE ("hop " + std::to_string (h));
        ASSERT_TRUE (std::isfinite (s.frequencyHz) && std::isfinite (s.cents) && std::isfinite (s.clarity) && std::isfinite (s.offsetHz));
        ASSERT_GE (s.frequencyHz, 0.0f);
        ASSERT_LE (std::abs (s.cents), 50.0f);
        ASSERT_GE (s.clarity, 0.0f);
        ASSERT_LE (s.clarity, 1.0f);
        ASSERT_GE (s.noteNumber, -1);
        ASSERT_LE (s.noteNumber, 127);
    }
}

struct Burst
{
    const char* name;
    std::function<float (int)> sample; ///< sample i of the burst
};
} // namespace

TEST (BadInput, ReadingReturnsWithinOneFrameOfABurst)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const Burst bursts[] = {
        { "NaN", [] (int)
          { return std::numeric_limits<float>::quiet_NaN(); } },
        { "+Inf", [] (int)
          { return inf; } },
        { "alternating +-Inf", [] (int i)
          { return i % 2 == 0 ? inf : -inf; } },
        { "denormals", [] (int i)
          { return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * static_cast<float> (1 + i % 1000); } },
        { "full-scale DC", [] (int)
          { return 1.0f; } },
        { "full-scale 100 Hz square", [] (int i)
          { return (i / 240) % 2 == 0 ? 1.0f : -1.0f; } },
        { "full-scale 1.6 kHz square", [] (int i)
          { return (i / 15) % 2 == 0 ? 1.0f : -1.0f; } },
        // Finite, but its power spectrum is beyond what a float holds.
        { "1e17 220 Hz square", [] (int i)
          { return (i / 109) % 2 == 0 ? 1.0e17f : -1.0e17f; } },
        { "largest float", [] (int i)
          { return (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); } },
    };

    const auto before = static_cast<size_t> (1.0 * hostRate);
    const auto burstLength = static_cast<size_t> (0.25 * hostRate);
    const auto after = static_cast<size_t> (2.0 * hostRate);
    const auto tone = testing_helpers::sine (toneHz, hostRate, static_cast<int> (before + burstLength + after));

    for (const auto& burst : bursts)
    {
        SCOPED_TRACE (burst.name);
        SteppedProcessor rig (hostRate, 2);
        setRaw (rig.processor, "response", 100.0f);

        auto signal = tone;
        for (size_t i = 0; i < burstLength; ++i)
            signal[before + i] = burst.sample (static_cast<int> (i));

        const auto snapshots = rig.play (signal);
        expectSane (snapshots);

        // The tone was read before the burst...
        const auto burstStartHop = static_cast<size_t> (before * analysisRate / hostRate / hopSize);
        ASSERT_GT (burstStartHop, 10u);
        EXPECT_EQ (snapshots[burstStartHop - 1].noteNumber, 57);

        // ...and within one frame of its end, plus the three hops a note change needs, it is read
        // again on every hop.
        const auto backBy = firstCleanHop (before + burstLength) + noteChangeHops;
        ASSERT_LT (backBy, snapshots.size());
        for (size_t h = backBy; h < snapshots.size(); ++h)
        {
            ASSERT_TRUE (snapshots[h].valid) << "hop " << h;
            ASSERT_EQ (snapshots[h].noteNumber, 57) << "hop " << h;
        }

        // Once the 100 ms smoothing has settled, the cents are right again and the steady flag is
        // back: nothing is left stuck.
        const auto settled = backBy + static_cast<size_t> (1.0 * analysisRate / hopSize);
        ASSERT_LT (settled, snapshots.size());
        for (size_t h = settled; h < snapshots.size(); ++h)
        {
            ASSERT_NEAR (snapshots[h].cents, toneCents, 0.1) << "hop " << h;
            ASSERT_LT (std::abs (centsBetween (snapshots[h].frequencyHz, toneHz)), 10.0) << "hop " << h;
        }
        EXPECT_TRUE (snapshots.back().steady);
    }
}

TEST (BadInput, EmptyAndHugeBlocks)
{
    SteppedProcessor rig (hostRate, 2);
    setRaw (rig.processor, "response", 100.0f);
    auto& ring = rig.processor.captureRing;

    // A block of no samples changes nothing and wakes nobody.
    rig.processor.analysisWakeEvent.wait (0);
    juce::AudioBuffer<float> empty (2, 0);
    rig.process (empty);
    EXPECT_EQ (ring.getNumReady(), 0);
    EXPECT_FALSE (rig.processor.analysisWakeEvent.wait (0));

    // A million samples in one block: the ring takes what it holds (32767 decimated samples) and
    // the rest is dropped without harm.
    const auto tone = testing_helpers::sine (toneHz, hostRate, 1000000 + 3 * 48000);
    juce::AudioBuffer<float> huge (2, 1000000);
    for (int ch = 0; ch < 2; ++ch)
        huge.copyFrom (ch, 0, tone.data(), 1000000);
    rig.process (huge);
    EXPECT_EQ (ring.getNumReady(), 32767);
    EXPECT_TRUE (rig.processor.analysisWakeEvent.wait (0));

    // The backlog is analysed hop by hop: 127 complete hops, the remainder waits for more.
    EXPECT_EQ (rig.processor.analysePendingHops(), 127);
    EXPECT_EQ (ring.getNumReady(), 32767 - 127 * hopSize);
    const auto afterBacklog = rig.processor.readSnapshot();
    EXPECT_TRUE (afterBacklog.valid);
    EXPECT_EQ (afterBacklog.noteNumber, 57);

    // Ordinary blocks go on from there, across the jump in the stream, and the reading settles.
    const std::vector<float> rest (tone.begin() + 1000000, tone.end());
    const auto snapshots = rig.play (rest);
    expectSane (snapshots);
    ASSERT_GT (snapshots.size(), 100u);
    for (size_t h = snapshots.size() - 20; h < snapshots.size(); ++h)
    {
        ASSERT_EQ (snapshots[h].noteNumber, 57);
        ASSERT_NEAR (snapshots[h].cents, toneCents, 0.1);
    }
}
