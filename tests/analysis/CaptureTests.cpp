// The capture step of processBlock: mono mix, integrate-and-dump decimation, the capture ring and
// the wake-up of the analysis thread, observed through the ring of a processor whose analysis
// thread is stopped.
#include "support/ProcessorHelpers.h"
#include "support/SteppedProcessor.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using testing_helpers::setRaw;
using testing_helpers::SteppedProcessor;

namespace
{
constexpr int ringCapacity = 32768;

/** Small whole numbers, so that sums are exact and any misplaced sample shows. */
std::vector<float> wholeNumberPattern (int numSamples)
{
    std::vector<float> x (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        x[static_cast<size_t> (i)] = static_cast<float> ((i * 7) % 13 - 6);
    return x;
}

/** Plays the signal in blocks of the given sizes, repeated, through every input channel. */
void playInBlocks (SteppedProcessor& rig, const std::vector<float>& signal, std::initializer_list<int> blockSizes)
{
    size_t start = 0;
    while (start < signal.size())
    {
        for (const auto size : blockSizes)
        {
            const auto n = std::min (static_cast<size_t> (size), signal.size() - start);
            juce::AudioBuffer<float> buffer (rig.numChannels, static_cast<int> (n));
            for (int ch = 0; ch < rig.numChannels; ++ch)
                buffer.copyFrom (ch, 0, signal.data() + start, static_cast<int> (n));
            rig.process (buffer);
            start += n;
            if (start >= signal.size())
                break;
        }
    }
}

bool wokeUp (TovrinStrobeAudioProcessor& p)
{
    return p.analysisWakeEvent.wait (0); // consumes the signal: the event resets itself
}
} // namespace

TEST (Capture, EachDecimatedSampleIsTheMeanOfItsSpan)
{
    // Decimated sample k (from 1) closes after input sample ceil (k * hostRate / analysisRate), so
    // the samples fall hostRate / 11025 inputs apart: exactly 4 at 44.1 kHz, 4.354 (4 or 5 inputs)
    // at 48 kHz. Below 11025 Hz every input sample passes unchanged.
    struct RateCase
    {
        std::int64_t hostRate;
        std::int64_t analysisRate;
    };
    const RateCase rates[] = { { 44100, 11025 }, { 48000, 11025 }, { 96000, 11025 }, { 192000, 11025 }, { 8000, 8000 } };

    for (const auto& r : rates)
    {
        SCOPED_TRACE ("host rate " + std::to_string (r.hostRate));
        SteppedProcessor rig (static_cast<double> (r.hostRate), 1);
        EXPECT_EQ (rig.processor.analysis.analysisRate, static_cast<double> (r.analysisRate));
        EXPECT_EQ (rig.processor.analysis.analyser.sampleRate, static_cast<double> (r.analysisRate));

        const auto input = wholeNumberPattern (20000);
        playInBlocks (rig, input, { 37, 1, 500, 3, 128 }); // spans cross block boundaries
        const auto output = rig.drainRing();

        const auto boundary = [&] (std::int64_t k)
        { return (k * r.hostRate + r.analysisRate - 1) / r.analysisRate; };
        // Where a decimated sample falls exactly on an input sample (every 147 samples at 48 kHz),
        // rounding in the fractional position decides which span that input joins; either is right.
        // With a whole-number step (44.1 kHz, 8 kHz) the position is exact.
        const auto exactHit = [&] (std::int64_t k)
        { return r.hostRate % r.analysisRate != 0 && (k * r.hostRate) % r.analysisRate == 0; };

        const auto meanOf = [&] (std::int64_t from, std::int64_t to)
        {
            double sum = 0.0;
            for (auto i = from; i < to; ++i)
                sum += input[static_cast<size_t> (i)];
            return static_cast<float> (sum / static_cast<double> (to - from));
        };
        const auto close = [] (float a, float b)
        { return std::abs (a - b) <= 1.0e-6f; };

        const auto expectedCount = static_cast<std::int64_t> (input.size()) * r.analysisRate / r.hostRate;
        ASSERT_NEAR (static_cast<double> (output.size()), static_cast<double> (expectedCount), 1.0);

        const auto shortestSpan = r.hostRate / r.analysisRate;
        const auto longestSpan = (r.hostRate + r.analysisRate - 1) / r.analysisRate;

        for (std::int64_t k = 1; k <= static_cast<std::int64_t> (output.size()) && boundary (k) < static_cast<std::int64_t> (input.size()); ++k)
        {
            const auto from = boundary (k - 1);
            const auto to = boundary (k);
            const auto actual = output[static_cast<size_t> (k - 1)];
            ASSERT_GE (to - from, shortestSpan);
            ASSERT_LE (to - from, longestSpan);

            if (exactHit (k - 1) || exactHit (k))
            {
                const auto shifted = meanOf (from + (exactHit (k - 1) ? 1 : 0), to + (exactHit (k) ? 1 : 0));
                ASSERT_TRUE (close (actual, meanOf (from, to)) || close (actual, shifted)) << "sample " << k;
            }
            else
            {
                ASSERT_TRUE (close (actual, meanOf (from, to))) << "sample " << k << ": " << actual << " vs " << meanOf (from, to);
            }
        }
    }
}

TEST (Capture, StereoIsMixedToMono)
{
    const auto signal = testing_helpers::sine (196.0, 48000.0, 24000, 0.6);
    std::vector<float> negated (signal.size());
    std::transform (signal.begin(), signal.end(), negated.begin(), [] (float v)
                    { return -v; });

    SteppedProcessor mono (48000.0, 1);
    playInBlocks (mono, signal, { 480 });
    const auto monoStream = mono.drainRing();
    ASSERT_GT (monoStream.size(), 5000u);

    SteppedProcessor sameInBoth (48000.0, 2);
    playInBlocks (sameInBoth, signal, { 480 });
    EXPECT_EQ (sameInBoth.drainRing(), monoStream);

    SteppedProcessor opposite (48000.0, 2);
    for (size_t start = 0; start < signal.size(); start += 480)
    {
        juce::AudioBuffer<float> buffer (2, 480);
        buffer.copyFrom (0, 0, signal.data() + start, 480);
        buffer.copyFrom (1, 0, negated.data() + start, 480);
        opposite.process (buffer);
    }
    const auto cancelled = opposite.drainRing();
    ASSERT_EQ (cancelled.size(), monoStream.size());
    for (const auto v : cancelled)
        ASSERT_EQ (v, 0.0f);
}

TEST (Capture, NothingIsCapturedBeforePrepare)
{
    TovrinStrobeAudioProcessor processor; // never prepared
    juce::AudioBuffer<float> buffer (2, 4096);
    for (int i = 0; i < 4096; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.captureRing.getNumReady(), 0);
    EXPECT_FALSE (wokeUp (processor));
}

TEST (Capture, FullRingKeepsTheOldestAndDropsTheRest)
{
    SteppedProcessor rig (44100.0, 1);

    // Input held for four samples at a time, so decimated sample k carries the value k (mod 4096).
    const auto outputs = ringCapacity + 5000;
    std::vector<float> input (static_cast<size_t> (outputs) * 4);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> ((i / 4) % 4096);

    playInBlocks (rig, input, { 512 });
    EXPECT_EQ (rig.processor.captureRing.getNumReady(), ringCapacity - 1);
    EXPECT_TRUE (wokeUp (rig.processor));

    // A block that finds the ring full writes nothing and wakes nobody.
    playInBlocks (rig, std::vector<float> (512, 1.0f), { 512 });
    EXPECT_FALSE (wokeUp (rig.processor));

    const auto kept = rig.drainRing();
    ASSERT_EQ (kept.size(), static_cast<size_t> (ringCapacity - 1));
    for (size_t k = 0; k < kept.size(); ++k)
        ASSERT_EQ (kept[k], static_cast<float> (k % 4096)) << k;

    // Once there is room again, capture goes on with the input as it now arrives, after a gap
    // marked in the ring (here with nothing left before it).
    playInBlocks (rig, std::vector<float> (8, 0.25f), { 8 });
    EXPECT_EQ (rig.processor.captureRing.takeGap(), 0);
    EXPECT_EQ (rig.drainRing(), std::vector<float> (2, 0.25f));
}

TEST (Capture, AfterAFullRingNoFrameMixesTwoMoments)
{
    // At 11025 Hz every input sample is a decimated sample: a ramp shows any splice as a jump.
    SteppedProcessor rig (11025.0, 1);
    std::vector<float> ramp (40000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 1.0f + static_cast<float> (i);

    const auto frameIsOneStretch = [&rig] (const char* when)
    {
        const auto* history = rig.processor.analysis.rawFrame();
        const auto size = static_cast<size_t> (rig.processor.analysis.analysisSize);
        // The frame may start with the zeros of a fresh start; the rest climbs one by one.
        auto i = std::find_if (history, history + size, [] (float v) { return v != 0.0f; }) - history;
        ASSERT_LT (static_cast<size_t> (i), size) << when;
        for (auto j = static_cast<size_t> (i) + 1; j < size; ++j)
            ASSERT_EQ (history[j], history[j - 1] + 1.0f) << when << ": a jump at " << j;
    };

    // The analysis is stalled while the host goes on: the ring fills and then drops.
    playInBlocks (rig, std::vector<float> (ramp.begin(), ramp.begin() + 36000), { 512 });
    EXPECT_EQ (rig.processor.analysePendingHops(), 127);
    frameIsOneStretch ("after the backlog");

    // The analysis catches up, and the samples that come in now are from a later moment.
    playInBlocks (rig, std::vector<float> (ramp.begin() + 36000, ramp.end()), { 512 });
    EXPECT_GT (rig.processor.analysePendingHops(), 10);
    frameIsOneStretch ("after the gap");
    EXPECT_EQ (rig.processor.analysis.rawFrame()[rig.processor.analysis.analysisSize - 1],
               ramp.back() - static_cast<float> ((ramp.size() - 36000) % 256));
}

TEST (Capture, AnOfflineRenderIsNotCapturedAndBreaksTheStream)
{
    SteppedProcessor rig (44100.0, 1);
    wokeUp (rig.processor);
    playInBlocks (rig, std::vector<float> (4 * 100, 0.5f), { 400 });
    ASSERT_EQ (rig.processor.captureRing.getNumReady(), 100);

    // Rendering faster than real time: nothing reaches the ring and nobody is woken.
    rig.processor.setNonRealtime (true);
    playInBlocks (rig, std::vector<float> (44100, 0.75f), { 512 });
    EXPECT_EQ (rig.processor.captureRing.getNumReady(), 100);
    EXPECT_FALSE (wokeUp (rig.processor));

    // Back in real time the stream starts afresh: what stood before is marked as cut off.
    rig.processor.setNonRealtime (false);
    playInBlocks (rig, std::vector<float> (4 * 256, 0.25f), { 512 });
    EXPECT_TRUE (wokeUp (rig.processor));
    EXPECT_EQ (rig.processor.captureRing.takeGap(), 100);
    const auto stream = rig.drainRing();
    ASSERT_EQ (stream.size(), 356u);
    EXPECT_EQ (stream[99], 0.5f);
    EXPECT_EQ (stream[100], 0.25f);
}

TEST (Capture, WakesTheAnalysisOnlyWhenAWholeHopIsWaiting)
{
    // At 48 kHz in blocks of 64 nearly every block writes a decimated sample, but a whole hop of
    // 256 is ready only every 17 or 18 blocks.
    {
        SteppedProcessor rig (48000.0, 1);
        wokeUp (rig.processor); // whatever prepareToPlay left
        auto& ring = rig.processor.captureRing;
        std::vector<float> hop (256);
        int wakes = 0;

        for (int block = 0; block < 48000 / 64; ++block)
        {
            playInBlocks (rig, std::vector<float> (64, 0.5f), { 64 });
            const auto woke = wokeUp (rig.processor);
            ASSERT_EQ (woke, ring.getNumReady() >= 256) << "block " << block;
            if (woke)
            {
                ++wakes;
                ring.read (hop.data(), 256);
            }
        }

        EXPECT_EQ (wakes, 11025 / 256); // a second of audio, 43 hops
    }

    // A block too short to complete a decimated sample writes nothing.
    {
        SteppedProcessor rig (48000.0, 1);
        playInBlocks (rig, { 0.1f, 0.2f, 0.3f }, { 3 });
        EXPECT_EQ (rig.processor.captureRing.getNumReady(), 0);

        playInBlocks (rig, { 0.4f, 0.5f }, { 2 });
        ASSERT_EQ (rig.processor.captureRing.getNumReady(), 1);
        EXPECT_FLOAT_EQ (rig.drainRing()[0], (0.1f + 0.2f + 0.3f + 0.4f + 0.5f) / 5.0f);
    }

    // With "tuner_on" off nothing is accumulated, written or signalled, and the decimator resumes
    // where it stopped: the first span is completed by the samples after the tuner comes back on.
    {
        SteppedProcessor rig (44100.0, 1);
        wokeUp (rig.processor);
        playInBlocks (rig, { 1.0f, 1.0f }, { 2 });

        setRaw (rig.processor, "tuner_on", 0.0f);
        playInBlocks (rig, std::vector<float> (44100, 50.0f), { 512 });
        EXPECT_EQ (rig.processor.captureRing.getNumReady(), 0);
        EXPECT_FALSE (wokeUp (rig.processor));

        setRaw (rig.processor, "tuner_on", 1.0f);
        playInBlocks (rig, { 3.0f, 3.0f }, { 2 });
        EXPECT_FALSE (wokeUp (rig.processor)); // one sample is no hop
        EXPECT_EQ (rig.drainRing(), std::vector<float> (1, 2.0f));
    }
}
