// What hosts put in front of the tuner besides a clean string: rates that are not a multiple of the
// analysis rate, streams that stop and start again, and values that are not numbers.
#include "common/HostRates.h"
#include "common/Parallel.h"
#include "common/RecordedNotes.h"
#include "support/ProcessorHelpers.h"
#include "support/SteppedProcessor.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using testing_helpers::setRaw;
using testing_helpers::SteppedProcessor;

namespace
{
/** A steady, in-tune tone of six harmonics of equal strength, the brightest a string gives; those
    above the host rate's Nyquist frequency are left out, as a converter would. */
std::vector<float> brightTone (double hz, double rate, double seconds)
{
    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::bright;
    tone.frequencyHz = hz;
    return tonesynth::render (tone, rate, static_cast<int> (seconds * rate));
}

double hopsPerSecond (double hostRate)
{
    return testing_helpers::analysisRateFor (hostRate) / Decimator::hopSize;
}
} // namespace

TEST (HostRates, BrightInTuneNotesHoldSteadyAtEveryRate)
{
    // Every semitone from E2 to E6 at every rate a host may run at. Once settled (from 1 s on), each
    // hop shows the note, steady, and the hop-to-hop readings spread by at most 0.05 cents; no hop
    // ever shows another note (a bright E6 never starts on E5 through a partial folded back).
    struct Case
    {
        double rate;
        int note;
        std::string failure;
    };
    std::vector<Case> cases;
    for (const auto rate : everyHostRate)
        for (int note = 40; note <= 88; ++note)
            cases.push_back ({ rate, note, {} });

    forEachInParallel (cases.size(), [&] (size_t i)
                       {
        auto& c = cases[i];
        const auto snapshots = recorded::analyse (brightTone (recorded::noteHz (c.note), c.rate, 2.0), c.rate, 500.0f);
        const auto settled = static_cast<size_t> (std::ceil (1.0 * hopsPerSecond (c.rate)));
        std::ostringstream failure;
        double sum = 0.0, sumSquares = 0.0;
        int counted = 0;

        for (size_t h = 0; h < snapshots.size(); ++h)
        {
            const auto& s = snapshots[h];
            if (s.noteNumber >= 0 && s.noteNumber != c.note)
                failure << "hop " << h << " shows note " << s.noteNumber << "; ";
            if (h < settled)
                continue;
            if (s.noteNumber != c.note || ! s.valid || ! s.steady)
                failure << "hop " << h << " not steady on the note; ";
            sum += s.cents;
            sumSquares += static_cast<double> (s.cents) * s.cents;
            ++counted;
        }

        const auto mean = sum / std::max (1, counted);
        const auto spread = std::sqrt (std::max (0.0, sumSquares / std::max (1, counted) - mean * mean));
        if (counted < 30 || spread > 0.05)
            failure << counted << " settled hops, spread " << spread << " cents";
        c.failure = failure.str(); });

    for (const auto& c : cases)
        EXPECT_TRUE (c.failure.empty()) << c.rate << " Hz, note " << c.note << ": " << c.failure.substr (0, 300);
}

TEST (NonFiniteSamples, ANaNEveryHalfSecondLeavesTheNoteRead)
{
    // One sample in every half second is not a number; the frame around it is still measured.
    for (const auto rate : everyHostRate)
    {
        SCOPED_TRACE ("host rate " + std::to_string (rate));
        tonesynth::Tone a2;
        a2.kind = tonesynth::Kind::plucked;
        a2.frequencyHz = recorded::noteHz (45);
        auto samples = tonesynth::render (a2, rate, static_cast<int> (4.0 * rate));
        const auto every = static_cast<size_t> (0.5 * rate);
        for (size_t i = every / 3; i < samples.size(); i += every)
            samples[i] = std::numeric_limits<float>::quiet_NaN();

        const auto snapshots = recorded::analyse (samples, rate, 500.0f);
        const auto from = static_cast<size_t> (std::ceil (0.5 * hopsPerSecond (rate)));
        ASSERT_GT (snapshots.size(), from + 100);
        size_t right = 0;
        for (size_t h = from; h < snapshots.size(); ++h)
            right += snapshots[h].noteNumber == 45 && snapshots[h].valid ? 1 : 0;
        EXPECT_GE (static_cast<double> (right), 0.95 * static_cast<double> (snapshots.size() - from));
    }
}

TEST (NonFiniteParameters, StandForTheLastFiniteValue)
{
    // A host may hand over a parameter value that is not a number. The analysis goes on with the
    // value before it (the default if there was none), so an A3 0.3 cents sharp reads as it did.
    const double hostRate = 48000.0;
    const auto a3 = testing_helpers::sine (tonesynth::noteFrequency (57, 0.3), hostRate, static_cast<int> (2.0 * hostRate));
    const char* ids[] = { "a4ref", "transpose", "response", "gate" };
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    for (const auto* id : ids)
    {
        for (const auto value : values)
        {
            for (const auto fromTheStart : { true, false })
            {
                SCOPED_TRACE (std::string (id) + " = " + std::to_string (value) + (fromTheStart ? ", from the start" : ", after a second"));
                SteppedProcessor rig (hostRate, 1);
                auto& raw = *rig.processor.apvts.getRawParameterValue (id);
                if (fromTheStart)
                    raw.store (value);
                else
                    rig.play (a3);
                raw.store (value);

                const auto snapshots = rig.play (a3);
                ASSERT_FALSE (snapshots.empty());
                const auto& last = snapshots.back();
                EXPECT_EQ (last.noteNumber, 57);
                EXPECT_TRUE (last.valid && last.steady);
                EXPECT_NEAR (last.cents, 0.3, 0.05);
                EXPECT_NEAR (last.frequencyHz, tonesynth::noteFrequency (57, 0.3), 0.03);
            }
        }
    }
}

TEST (ResumedStream, NothingMeasuredBeforeAGapIsShownAfterIt)
{
    // An E2 is read and steady; then for five seconds the analysis hears nothing of the input, in
    // each of the ways a host can bring that about; then an A2 string is played. From the moment
    // capture resumes, no hop shows the E2, and the steady lamp waits for the A2 to be measured.
    const double hostRate = 48000.0;
    constexpr int blockSize = 128;
    const auto e2 = brightTone (recorded::noteHz (40), hostRate, 3.0);
    const auto a2 = brightTone (recorded::noteHz (45), hostRate, 3.0);
    const auto fiveSeconds = static_cast<int> (5.0 * hostRate);

    // Plays five seconds of the E2 going on, one block at a time, through the given call.
    const auto during = [&] (SteppedProcessor& rig, const std::function<void (juce::AudioBuffer<float>&)>& block)
    {
        for (int done = 0; done < fiveSeconds; done += blockSize)
        {
            juce::AudioBuffer<float> buffer (1, blockSize);
            buffer.copyFrom (0, 0, e2.data() + done % (static_cast<int> (e2.size()) - blockSize), blockSize);
            block (buffer);
        }
    };

    struct Gap
    {
        const char* name;
        std::function<void (SteppedProcessor&)> make;
    };
    const Gap gaps[] = {
        { "the tuner switched off", [&] (SteppedProcessor& rig)
          {
              setRaw (rig.processor, "tuner_on", 0.0f);
              during (rig, [&] (auto& buffer)
                      { rig.process (buffer);
                        rig.processor.analysePendingHops(); });
              setRaw (rig.processor, "tuner_on", 1.0f);
          } },
        { "the host's bypass", [&] (SteppedProcessor& rig)
          {
              during (rig, [&] (auto& buffer)
                      { juce::MidiBuffer midi;
                        rig.processor.processBlockBypassed (buffer, midi); });
          } },
        { "the host stopping processing", [&] (SteppedProcessor& rig)
          { rig.processor.reset(); } },
        { "an offline render", [&] (SteppedProcessor& rig)
          {
              rig.processor.setNonRealtime (true);
              during (rig, [&] (auto& buffer)
                      { rig.process (buffer); });
              rig.processor.setNonRealtime (false);
          } },
        { "a stalled analysis", [&] (SteppedProcessor& rig)
          {
              during (rig, [&] (auto& buffer)
                      { rig.process (buffer); });
              // The backlog (the E2, from before the ring filled) is analysed in order.
              EXPECT_EQ (rig.processor.analysePendingHops(), 127);
          } },
    };

    for (const auto& gap : gaps)
    {
        SCOPED_TRACE (gap.name);
        SteppedProcessor rig (hostRate, 1);
        const auto before = rig.play (e2, blockSize);
        ASSERT_FALSE (before.empty());
        ASSERT_EQ (before.back().noteNumber, 40);
        ASSERT_TRUE (before.back().steady);

        gap.make (rig);

        std::vector<TuningSnapshot> after;
        for (size_t start = 0; start < a2.size(); start += blockSize)
        {
            const std::vector<float> block (a2.begin() + static_cast<long> (start),
                                            a2.begin() + static_cast<long> (std::min (a2.size(), start + blockSize)));
            rig.play (block, blockSize);
            after.push_back (rig.processor.readSnapshot()); // what the window shows after each block
        }

        for (size_t b = 0; b < after.size(); ++b)
        {
            ASSERT_NE (after[b].noteNumber, 40) << "block " << b;
            ASSERT_FALSE (after[b].steady && b < 20) << "block " << b;
        }
        EXPECT_EQ (after.back().noteNumber, 45);
        EXPECT_TRUE (after.back().steady);
    }
}
