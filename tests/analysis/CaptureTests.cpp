// The capture step of processBlock: mono mix, resampling to the analysis rate, the capture ring and
// the wake-up of the analysis thread, observed through the ring of a processor whose analysis
// thread is stopped.
#include "common/HostRates.h"
#include "support/ProcessorHelpers.h"
#include "support/SteppedProcessor.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

TEST (Capture, ResamplesEveryHostRateToTheAnalysisRate)
{
    // A sine in the pass band comes out as the same sine sampled at the analysis rate: stream
    // sample k is the input at k / analysisRate seconds, made once the input has reached a fixed
    // delay past that moment. One that would fold back into the band is gone. At and below
    // 11025 Hz every input sample passes as it is.
    for (const auto rate : everyHostRate)
    {
        SCOPED_TRACE ("host rate " + std::to_string (rate));
        const auto outRate = testing_helpers::analysisRateFor (rate);
        const auto delay = rate > outRate ? Decimator::kernelHalfWidth : 0;
        const auto numSamples = static_cast<int> (0.25 * rate);

        SteppedProcessor rig (rate, 1);
        EXPECT_EQ (rig.processor.analysis.analysisRate, outRate);
        EXPECT_EQ (rig.processor.analysis.analyser.sampleRate, outRate);

        constexpr double passHz = 1000.0, amplitude = 0.5;
        playInBlocks (rig, testing_helpers::sine (passHz, rate, numSamples, amplitude), { 37, 1, 500, 3, 128 });
        const auto passed = rig.drainRing();
        ASSERT_NEAR (static_cast<double> (passed.size()), numSamples * outRate / rate - delay, 1.0);

        // From where the kernel no longer reaches back before the input's start.
        for (auto k = static_cast<size_t> (delay); k < passed.size(); ++k)
            ASSERT_NEAR (passed[k], amplitude * std::sin (testing_helpers::twoPi * passHz * static_cast<double> (k) / outRate), 1.0e-3)
                << "stream sample " << k;

        constexpr double foldingHz = 7000.0; // would fold to 4025 Hz
        if (rate / 2.0 > foldingHz)
        {
            SteppedProcessor stopRig (rate, 1);
            playInBlocks (stopRig, testing_helpers::sine (foldingHz, rate, numSamples, amplitude), { 512 });
            const auto stopped = stopRig.drainRing();
            ASSERT_GT (stopped.size(), 1000u);
            float peak = 0.0f;
            for (auto k = static_cast<size_t> (delay); k < stopped.size(); ++k)
                peak = std::max (peak, std::abs (stopped[k]));
            EXPECT_LT (20.0 * std::log10 (peak / amplitude), -65.0);
        }
    }
}

TEST (Capture, AnAbsurdHostRateKeepsTheFilterBounded)
{
    // A host rate far beyond any converter still gives the analysis its tone, from a kernel of at
    // most maxHalfTaps input samples on either side of each output.
    constexpr double rate = 3.2e6;
    SteppedProcessor rig (rate, 1);
    EXPECT_LE (rig.processor.decimator.taps, 2 * Decimator::maxHalfTaps + 2);
    playInBlocks (rig, testing_helpers::sine (1000.0, rate, static_cast<int> (0.1 * rate), 0.5), { 4096 });
    const auto stream = rig.drainRing();
    ASSERT_GT (stream.size(), 1000u);
    for (size_t k = Decimator::kernelHalfWidth; k < stream.size(); ++k)
        ASSERT_NEAR (stream[k], 0.5 * std::sin (testing_helpers::twoPi * 1000.0 * static_cast<double> (k) / 11025.0), 2.0e-3) << k;
}

TEST (Capture, NonFiniteSamplesAreReplacedInTheStream)
{
    // A NaN or an infinity takes the place of one input sample; the stream around it stays the
    // tone, finite, with the one sample held.
    for (const auto rate : { 8000.0, 48000.0 })
    {
        SCOPED_TRACE ("host rate " + std::to_string (rate));
        auto signal = testing_helpers::sine (220.0, rate, static_cast<int> (rate), 0.5);
        for (size_t i = 1000; i < signal.size(); i += 997)
            signal[i] = (i / 997) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();

        SteppedProcessor rig (rate, 1);
        playInBlocks (rig, signal, { 512 });
        const auto stream = rig.drainRing();
        ASSERT_GT (stream.size(), 7000u);
        const auto outRate = testing_helpers::analysisRateFor (rate);
        // One held input sample moves the stream by at most the tone's change over one input sample.
        const auto tolerance = 0.5 * testing_helpers::twoPi * 220.0 / rate + 1.0e-3;
        for (size_t k = Decimator::kernelHalfWidth; k < stream.size(); ++k)
            ASSERT_NEAR (stream[k], 0.5 * std::sin (testing_helpers::twoPi * 220.0 * static_cast<double> (k) / outRate), tolerance) << k;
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
    // At 11025 Hz every input sample is a stream sample: sample k carries the value k (mod 4096).
    SteppedProcessor rig (11025.0, 1);
    const auto outputs = ringCapacity + 5000;
    std::vector<float> input (static_cast<size_t> (outputs));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float> (i % 4096);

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
    playInBlocks (rig, std::vector<float> (2, 0.25f), { 2 });
    EXPECT_EQ (rig.processor.captureRing.takeGap(), 0);
    EXPECT_EQ (rig.drainRing(), std::vector<float> (2, 0.25f));
}

TEST (Capture, AfterAFullRingNoFrameMixesTwoMoments)
{
    // At 11025 Hz every input sample is a stream sample: a ramp shows any splice as a jump. Its
    // steps are exact in single precision, and it stays within what the capture takes.
    SteppedProcessor rig (11025.0, 1);
    constexpr float rampStep = 0.25f;
    std::vector<float> ramp (40000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = rampStep * static_cast<float> (1 + i);
    ASSERT_LE (ramp.back(), Decimator::sampleLimit);

    const auto frameIsOneStretch = [&rig] (const char* when)
    {
        const auto* history = rig.processor.analysis.rawFrame();
        const auto size = static_cast<size_t> (rig.processor.analysis.analysisSize);
        // The frame may start with the zeros of a fresh start; the rest climbs one by one.
        auto i = std::find_if (history, history + size, [] (float v) { return v != 0.0f; }) - history;
        ASSERT_LT (static_cast<size_t> (i), size) << when;
        for (auto j = static_cast<size_t> (i) + 1; j < size; ++j)
            ASSERT_EQ (history[j], history[j - 1] + rampStep) << when << ": a jump at " << j;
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
               ramp.back() - rampStep * static_cast<float> ((ramp.size() - 36000) % 256));
}

TEST (Capture, AnOfflineRenderIsNotCapturedAndBreaksTheStream)
{
    SteppedProcessor rig (11025.0, 1);
    wokeUp (rig.processor);
    playInBlocks (rig, std::vector<float> (100, 0.5f), { 100 });
    ASSERT_EQ (rig.processor.captureRing.getNumReady(), 100);

    // Rendering faster than real time: nothing reaches the ring and nobody is woken.
    rig.processor.setNonRealtime (true);
    playInBlocks (rig, std::vector<float> (11025, 0.75f), { 512 });
    EXPECT_EQ (rig.processor.captureRing.getNumReady(), 100);
    EXPECT_FALSE (wokeUp (rig.processor));

    // Back in real time the stream starts afresh: what stood before is marked as cut off.
    rig.processor.setNonRealtime (false);
    playInBlocks (rig, std::vector<float> (256, 0.25f), { 512 });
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

    // With "tuner_on" off nothing is written or signalled, and the stream breaks: what came before
    // is marked as cut off from what comes after the tuner is back on.
    {
        SteppedProcessor rig (11025.0, 1);
        wokeUp (rig.processor);
        playInBlocks (rig, { 1.0f, 1.0f }, { 2 });

        setRaw (rig.processor, "tuner_on", 0.0f);
        playInBlocks (rig, std::vector<float> (11025, 50.0f), { 512 });
        EXPECT_EQ (rig.processor.captureRing.getNumReady(), 2);
        EXPECT_FALSE (wokeUp (rig.processor));

        setRaw (rig.processor, "tuner_on", 1.0f);
        playInBlocks (rig, { 3.0f, 3.0f }, { 2 });
        EXPECT_FALSE (wokeUp (rig.processor)); // four samples are no hop
        EXPECT_EQ (rig.processor.captureRing.takeGap(), 2);
        EXPECT_EQ (rig.drainRing(), std::vector<float> ({ 1.0f, 1.0f, 3.0f, 3.0f }));
    }

    // The resampler's filter keeps nothing of the input from before the break either: after a
    // loud stretch, the tuner off and back on, silence comes out as silence from its first sample.
    {
        SteppedProcessor rig (48000.0, 1);
        playInBlocks (rig, std::vector<float> (4800, 0.9f), { 480 });
        setRaw (rig.processor, "tuner_on", 0.0f);
        playInBlocks (rig, std::vector<float> (480, 0.9f), { 480 });
        rig.drainRing();
        setRaw (rig.processor, "tuner_on", 1.0f);
        playInBlocks (rig, std::vector<float> (4800, 0.0f), { 480 });
        const auto after = rig.drainRing();
        ASSERT_GT (after.size(), 1000u);
        for (const auto v : after)
            ASSERT_EQ (v, 0.0f);
    }
}
