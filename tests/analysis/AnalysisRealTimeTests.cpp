// The real-time rules of the capture and analysis: nothing is allocated per block or per hop once
// prepared, the analysis thread starts and stops within its time-outs, and a backlog of hops is
// analysed hop by hop with one published snapshot each.
#include "support/AllocationCounter.h"
#include "support/ProcessorHelpers.h"
#include "support/SteppedProcessor.h"
#include "support/Tones.h"

#include "common/StrumSynth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>
#include <vector>

using testing_helpers::eventually;
using testing_helpers::setRaw;
using testing_helpers::SteppedProcessor;

namespace
{
constexpr int hopSize = 256;

/** Input that drives every branch of the analysis: a note taken, a note change, a missing
    fundamental (the Goertzel check), noise, silence and non-finite samples (hops without pitch). */
std::vector<float> everyBranch (double rate)
{
    std::vector<float> signal;
    const auto append = [&] (const std::vector<float>& part)
    { signal.insert (signal.end(), part.begin(), part.end()); };
    const auto n = [rate] (double seconds)
    { return static_cast<int> (seconds * rate); };

    append (testing_helpers::sine (440.0, rate, n (0.6)));
    append (testing_helpers::sine (tonesynth::noteFrequency (70), rate, n (0.6)));
    append (tonesynth::render ({ tonesynth::Kind::missingFundamental, 110.0 }, rate, n (0.6)));
    append (tonesynth::render ({ tonesynth::Kind::plucked, 82.4, 0.5, 3.0 }, rate, n (0.6)));
    append (std::vector<float> (static_cast<size_t> (n (0.5)), 0.0f));
    append (std::vector<float> (static_cast<size_t> (n (0.05)), std::numeric_limits<float>::quiet_NaN()));
    append (testing_helpers::sine (196.0, rate, n (0.6)));
    return signal;
}

} // namespace

TEST (AnalysisRealTime, CaptureAndAnalysisAllocateNothingOncePrepared)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "the sanitizer runtime owns operator new";

    for (const auto rate : { 8000.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        SteppedProcessor rig (rate, 2);
        const auto signal = everyBranch (rate);
        constexpr int block = 128;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        int hops = 0;
        int hopsWithPitch = 0;

        ScopedAllocationCounter counter;

        for (size_t start = 0; start + block <= signal.size(); start += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, signal.data() + start, block);

            rig.processor.processBlock (buffer, midi);
            const auto done = rig.processor.analysePendingHops();
            if (done > 0 && rig.processor.readSnapshot().valid)
                ++hopsWithPitch;
            hops += done;
        }

        EXPECT_EQ (counter.getCount(), 0u);
        // The run really went through the analysis, with and without pitch.
        EXPECT_GT (hops, 100);
        EXPECT_GT (hopsWithPitch, 30);
        EXPECT_LT (hopsWithPitch, hops);
    }
}

TEST (AnalysisRealTime, TunerAnalysisHopAllocatesNothing)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "the sanitizer runtime owns operator new";

    TunerAnalysis analysis;
    analysis.prepare (11025.0);
    analysis.reconfigure();
    auto signal = everyBranch (11025.0);
    // ...and a strum of the standard tuning's open strings, which in a tuning is measured string
    // by string.
    double targets[6];
    for (int s = 0; s < 6; ++s)
        targets[s] = tonesynth::noteFrequency (tunings::fixedTunings[0].notes[static_cast<size_t> (s)]);
    const auto strum = strumsynth::render (strumsynth::randomStrum (targets, 6, 5, 30.0), 11025.0, 2.5);
    signal.insert (signal.end(), strum.begin(), strum.end());
    auto chromatic = TunerAnalysis::makeHopParameters (440.0f, 0.0f, -90.0f, 500.0f);
    // In a tuning too, sweetened, and with a string held.
    auto inTuning = chromatic;
    inTuning.strings.numStrings = 6;
    inTuning.strings.notes = tunings::fixedTunings[0].notes;
    inTuning.strings.offsetsCents = { 0.0, -1.5, 0.0, 2.0, 0.0, 0.0 };
    auto held = inTuning;
    held.strings.heldString = 0;

    {
        // The counter sees the C library's allocations as well, such as the FFT library's own.
        ScopedAllocationCounter control;
        const auto buffer = RealFft::allocateReal (64);
        ASSERT_GE (control.getCount(), 1u);
    }

    for (const auto* params : { &chromatic, &inTuning, &held })
    {
        analysis.restartFrame();
        int strumHops = 0;
        ScopedAllocationCounter counter;
        for (size_t start = 0; start + hopSize <= signal.size(); start += hopSize)
        {
            std::copy_n (signal.begin() + static_cast<long> (start), hopSize, analysis.hopBuffer.begin());
            strumHops += analysis.processHop (*params).strum ? 1 : 0;
        }
        EXPECT_EQ (counter.getCount(), 0u);
        // The strum was measured as one in a tuning, and only there.
        if (params == &chromatic)
            EXPECT_EQ (strumHops, 0);
        else
            EXPECT_GT (strumHops, 40);
    }
}

TEST (AnalysisRealTime, AnalysisThreadStopsWithinItsTimeOut)
{
    TovrinStrobeAudioProcessor processor;
    const auto tone = testing_helpers::sine (220.0, 48000.0, 48000);

    for (int cycle = 0; cycle < 6; ++cycle)
    {
        const auto rate = cycle % 2 == 0 ? 48000.0 : 44100.0;
        processor.prepareToPlay (rate, 480);
        ASSERT_TRUE (processor.isThreadRunning());

        // Audio keeps the thread busy while the stop request comes.
        juce::AudioBuffer<float> buffer (2, 480);
        juce::MidiBuffer midi;
        for (int start = 0; start + 480 <= static_cast<int> (tone.size()); start += 480)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, tone.data() + start, 480);
            processor.processBlock (buffer, midi);
        }

        // stopThread reports whether the thread left by itself before the time-out.
        EXPECT_TRUE (processor.stopThread (2000)) << "cycle " << cycle;
        EXPECT_FALSE (processor.isThreadRunning());
    }

    // Hops waiting when the thread starts do not hold up a stop request beyond the time-out: the
    // thread finishes the drain it has begun, if any, and leaves.
    // At 11025 Hz every input sample is a stream sample.
    SteppedProcessor rig (11025.0, 1);
    constexpr int waitingHops = 40;
    const auto backlog = testing_helpers::sine (220.0, 11025.0, waitingHops * hopSize + 100);
    juce::AudioBuffer<float> buffer (1, static_cast<int> (backlog.size()));
    buffer.copyFrom (0, 0, backlog.data(), static_cast<int> (backlog.size()));
    rig.process (buffer);
    ASSERT_EQ (rig.processor.captureRing.getNumReady(), waitingHops * hopSize + 100);

    rig.processor.startThread();
    EXPECT_TRUE (rig.processor.stopThread (2000));
    EXPECT_FALSE (rig.processor.isThreadRunning());
}

TEST (AnalysisRealTime, BacklogOfHopsGivesOneSnapshotEach)
{
    // With the thread stopped: k complete hops waiting give k analyses and k publications; the
    // remainder shorter than a hop waits in the ring.
    for (const auto k : { 1, 5, 127 })
    {
        SCOPED_TRACE ("backlog of " + std::to_string (k));
        SteppedProcessor rig (11025.0, 1); // every input sample a stream sample
        const auto decimated = k * hopSize + 100;
        const auto tone = testing_helpers::sine (220.0, 11025.0, decimated);
        juce::AudioBuffer<float> buffer (1, static_cast<int> (tone.size()));
        buffer.copyFrom (0, 0, tone.data(), static_cast<int> (tone.size()));
        rig.process (buffer);
        ASSERT_EQ (rig.processor.captureRing.getNumReady(), decimated);

        const auto sequenceBefore = rig.processor.snapshots.snapshotSequence.load();
        EXPECT_EQ (rig.processor.analysePendingHops(), k);
        // Every publication moves the sequence counter on by two.
        EXPECT_EQ (rig.processor.snapshots.snapshotSequence.load() - sequenceBefore, 2 * k);
        EXPECT_EQ (rig.processor.captureRing.getNumReady(), 100);
        EXPECT_EQ (rig.processor.analysePendingHops(), 0);
    }

    // The same through the running thread: one wake-up catches up on all of them.
    SteppedProcessor rig (11025.0, 1);
    constexpr int k = 40;
    const auto tone = testing_helpers::sine (220.0, 11025.0, k * hopSize + 100);
    juce::AudioBuffer<float> buffer (1, static_cast<int> (tone.size()));
    buffer.copyFrom (0, 0, tone.data(), static_cast<int> (tone.size()));
    rig.process (buffer);

    auto& sequence = rig.processor.snapshots.snapshotSequence;
    const auto sequenceBefore = sequence.load();
    rig.processor.startThread();
    EXPECT_TRUE (eventually ([&]
                             { return sequence.load() - sequenceBefore >= 2 * k; }));

    // With "tuner_on" off the thread still wakes (every 50 ms at the latest) but finds nothing
    // to publish.
    setRaw (rig.processor, "tuner_on", 0.0f);
    juce::AudioBuffer<float> more (1, 4410);
    more.copyFrom (0, 0, tone.data(), 4410);
    for (int i = 0; i < 10; ++i)
        rig.process (more);

    // A marker in requestedInstrument is replaced at the thread's next pass; two replaced markers
    // prove a whole pass ran after these blocks.
    constexpr int marker = 99;
    for (int pass = 0; pass < 2; ++pass)
    {
        rig.processor.requestedInstrument.store (marker);
        EXPECT_TRUE (eventually ([&]
                                 { return rig.processor.requestedInstrument.load() != marker; }));
    }
    ASSERT_TRUE (rig.processor.stopThread (2000));

    EXPECT_EQ (sequence.load() - sequenceBefore, 2 * k);
    EXPECT_EQ (rig.processor.captureRing.getNumReady(), 100);
}

TEST (AnalysisRealTime, AStopRequestWakesTheWaitingThread)
{
    // The thread waits on the wake-up event for up to 50 ms; asked to exit, it is woken through
    // that event at once, so that a stop never waits out the wait.
    TovrinStrobeAudioProcessor processor;
    processor.analysisWakeEvent.reset();
    processor.signalThreadShouldExit();
    EXPECT_TRUE (processor.analysisWakeEvent.wait (0));

    // Running, it leaves as soon as it is asked.
    processor.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (processor.isThreadRunning());
    processor.releaseResources();
    EXPECT_FALSE (processor.isThreadRunning());
}

