// Note mapping, note tracking, the strobe demodulator, smoothing and the steady flag, driven hop by
// hop: the test plays the detector's part (it says which pitch each hop has) and supplies the hop's
// raw samples, a sine of known frequency.
#include "analysis/StrobeTracker.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using testing_helpers::centsBetween;

namespace
{
constexpr int hopSize = 256;
constexpr int frameSize = 4096;
constexpr double twoPi = 6.283185307179586;

HopParameters withResponse (float responseMs)
{
    HopParameters p;
    p.responseMs = responseMs;
    return p;
}

/** A StrobeTracker fed with hops of a phase-continuous sine, slid into a frame as the analysis
    does it, the detector reporting its frequency. */
class TrackerRig
{
public:
    explicit TrackerRig (double rate = 11025.0)
        : sampleRate (rate), hopSeconds (static_cast<float> (hopSize / rate)), frame (frameSize)
    {
        tracker.prepare (rate);
    }

    /** One hop of a sine at toneHz; the detector reports detectedHz (toneHz when not given). */
    TuningSnapshot play (double toneHz, const HopParameters& params = HopParameters(), double detectedHz = 0.0)
    {
        render (toneHz);
        PitchEstimate estimate;
        estimate.hasPitch = true;
        estimate.frequencyHz = static_cast<float> (detectedHz > 0.0 ? detectedHz : toneHz);
        estimate.clarity = 0.95f;
        return tracker.process (estimate, frame.data(), frameSize, hopSize, hopSeconds, params);
    }

    /** One hop in which the detector finds no pitch (the tone goes on meanwhile). */
    TuningSnapshot noPitch (double toneHz, const HopParameters& params = HopParameters())
    {
        render (toneHz);
        return tracker.process (PitchEstimate {}, frame.data(), frameSize, hopSize, hopSeconds, params);
    }

    /** Plays n hops and returns the last snapshot. */
    TuningSnapshot playFor (int n, double toneHz, const HopParameters& params = HopParameters())
    {
        TuningSnapshot s;
        for (int i = 0; i < n; ++i)
            s = play (toneHz, params);
        return s;
    }

    StrobeTracker tracker;

private:
    void render (double toneHz)
    {
        std::copy (frame.begin() + hopSize, frame.end(), frame.begin());
        for (auto it = frame.end() - hopSize; it != frame.end(); ++it)
        {
            auto& sample = *it;
            sample = static_cast<float> (0.5 * std::sin (phase));
            phase = std::fmod (phase + twoPi * toneHz / sampleRate, twoPi);
        }
    }

    double sampleRate;
    float hopSeconds;
    std::vector<float> frame;
    double phase = 0.0;
};

const double a4 = 440.0;
const double aSharp4 = tonesynth::noteFrequency (70);
double centsAbove (double hz, double cents) { return hz * std::pow (2.0, cents / 1200.0); }
} // namespace

TEST (StrobeTracker, MapsTheNearestNoteAgainstReferenceAndTransposition)
{
    struct MappingCase
    {
        double toneHz;
        double a4Hz;
        int transpose;
        int note;
        double targetHz; ///< worked out by hand
    };
    const MappingCase cases[] = {
        { 440.0, 440.0, 0, 69, 440.0 },
        { 440.0, 440.0, 2, 67, 440.0 }, // played A4 shows as G4 two semitones down, against 440 Hz
        { 440.0, 440.0, -12, 81, 440.0 },
        { 110.0, 440.0, 0, 45, 110.0 },
        { 30.8677, 440.0, 0, 23, 30.8677 },
        { 1318.51, 440.0, 0, 88, 1318.51 },
        { 466.1638, 440.0, 0, 70, 466.1638 },
        { 415.3, 415.0, 0, 69, 415.0 },
        { 440.0, 466.0, 0, 68, 439.8461 }, // 466 / 2^(1/12)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.toneHz) + " Hz, A4 " + std::to_string (c.a4Hz) + ", transpose " + std::to_string (c.transpose));
        TrackerRig rig;
        HopParameters params;
        params.a4Hz = c.a4Hz;
        params.transpose = c.transpose;

        const auto first = rig.play (c.toneHz, params);
        EXPECT_TRUE (first.valid);
        EXPECT_EQ (first.noteNumber, c.note);
        EXPECT_NEAR (rig.tracker.targetFrequency, c.targetHz, 1.0e-3);

        // A hop without pitch shows the note's target frequency.
        const auto gap = rig.noPitch (c.toneHz, params);
        EXPECT_EQ (gap.noteNumber, c.note);
        EXPECT_NEAR (gap.frequencyHz, c.targetHz, 1.0e-3);
    }

    // A frequency that maps below note 0 counts as no pitch.
    TrackerRig rig;
    const auto low = rig.play (5.0);
    EXPECT_FALSE (low.valid);
    EXPECT_EQ (low.noteNumber, -1);
}

TEST (StrobeTracker, InTuneToneTurnsSteadyAfter200Milliseconds)
{
    // Hops of 23.2 ms at 11025 Hz: 8 hops make 186 ms, the ninth 209 ms. At 8 kHz hops last 32 ms:
    // the seventh (224 ms).
    const std::pair<double, int> cases[] = { { 11025.0, 9 }, { 8000.0, 7 } };

    for (const auto& [rate, steadyHop] : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (rate));
        TrackerRig rig (rate);
        for (int hop = 1; hop <= 20; ++hop)
        {
            const auto s = rig.play (a4);
            ASSERT_EQ (s.noteNumber, 69);
            ASSERT_EQ (s.steady, hop >= steadyHop) << "hop " << hop;
            ASSERT_LT (std::abs (s.cents), 0.05f);
            // The sum-frequency term at 880 Hz ripples the mixed phase a little: +-0.04 Hz per hop.
            ASSERT_LT (std::abs (s.offsetHz), 0.1f);
        }
    }
}

TEST (StrobeTracker, SteadyNeverLightsForAToneACentOrMoreOff)
{
    // After a note is taken the smoothed cents glide in from 0; a tone a cent or more off must not
    // count the glide's first hops as steady. Fresh notes, and a note change away from a steady one.
    const double offsets[] = { 1.0, -1.0, 1.2, -1.4, 2.0 };
    const double notes[] = { 110.0, 329.6276, 1318.51 };

    for (const auto responseMs : { 100.0f, 500.0f, 1000.0f })
        for (const auto noteHz : notes)
            for (const auto cents : offsets)
            {
                SCOPED_TRACE (std::to_string (noteHz) + " Hz, " + std::to_string (cents) + " cents, " + std::to_string (responseMs) + " ms");
                const auto params = withResponse (responseMs);
                {
                    TrackerRig rig;
                    for (int hop = 0; hop < 130; ++hop)
                        ASSERT_FALSE (rig.play (centsAbove (noteHz, cents), params).steady) << "hop " << hop;
                }
                {
                    TrackerRig rig;
                    ASSERT_TRUE (rig.playFor (30, noteHz * std::pow (2.0, -5.0 / 12.0), params).steady); // a fourth below, in tune
                    const auto note = static_cast<int> (std::lround (12.0 * std::log2 (noteHz / a4) + 69.0));
                    for (int hop = 0; hop < 130; ++hop)
                    {
                        const auto s = rig.play (centsAbove (noteHz, cents), params);
                        ASSERT_FALSE (s.steady && s.noteNumber == note) << "hop " << hop;
                        ASSERT_TRUE (hop < 3 || s.noteNumber == note) << "hop " << hop;
                    }
                }
            }
}

TEST (StrobeTracker, OffsetComesFromThePhaseDriftAgainstTheNote)
{
    struct DriftCase
    {
        double cents;
        double offsetHz; ///< 440 (2^(cents / 1200) - 1), worked out by hand
    };
    const DriftCase cases[] = { { 3.0, 0.7631 }, { -3.0, -0.7618 }, { -13.7, -3.4682 }, { 21.0, 5.3697 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.cents) + " cents");
        TrackerRig rig;
        const auto params = withResponse (100.0f);
        // The 2 Hz low-pass of the demodulator and the 100 ms smoothing settle within a second.
        rig.playFor (40, centsAbove (a4, c.cents), params);

        double sumOffsetHz = 0.0;
        for (int hop = 0; hop < 20; ++hop)
        {
            const auto s = rig.play (centsAbove (a4, c.cents), params);
            ASSERT_EQ (s.noteNumber, 69);
            // Each hop ripples a little (the sum-frequency term at 880 Hz, relatively stronger the
            // further the difference term is from the 2 Hz low-pass); over many hops it averages out.
            ASSERT_NEAR (s.offsetHz, c.offsetHz, 0.12);
            ASSERT_NEAR (s.cents, c.cents, 0.08);
            sumOffsetHz += s.offsetHz;
        }
        EXPECT_NEAR (sumOffsetHz / 20.0, c.offsetHz, 0.02);
    }
}

TEST (StrobeTracker, OffsetsBeyondHalfATurnPerHopFoldBack)
{
    // The phase is compared once per hop (23.2 ms), so only offsets within +-21.53 Hz are told
    // apart; 25 Hz sharp turns the phase as far as 25 - 43.07 = -18.07 Hz does. At E6 25 Hz is
    // 32.5 cents, still E6.
    const auto e6 = tonesynth::noteFrequency (88);
    const std::pair<double, double> cases[] = { { 20.0, 20.0 }, { -20.0, -20.0 }, { 25.0, 25.0 - 11025.0 / hopSize } };

    for (const auto& [offsetHz, measuredHz] : cases)
    {
        SCOPED_TRACE ("offset " + std::to_string (offsetHz));
        TrackerRig rig;
        rig.playFor (25, e6 + offsetHz);
        const auto s = rig.play (e6 + offsetHz);
        EXPECT_EQ (s.noteNumber, 88);
        EXPECT_NEAR (s.offsetHz, measuredHz, 0.2);
    }
}

TEST (StrobeTracker, ANoteWithin68CentsNeverTakesOver)
{
    const auto params = withResponse (100.0f);

    // 60 cents above A4: nearest A#4 at -40 cents, 60 cents from A4 as shown. A4 stays, and the
    // offset of +60 cents reads as +50, the end of the scale.
    {
        TrackerRig rig;
        ASSERT_EQ (rig.playFor (20, a4, params).noteNumber, 69);
        for (int hop = 0; hop < 60; ++hop)
            ASSERT_EQ (rig.play (centsAbove (a4, 60.0), params).noteNumber, 69) << "hop " << hop;
        EXPECT_NEAR (rig.play (centsAbove (a4, 60.0), params).cents, 50.0f, 0.05f);
    }

    // 70 cents above: 70 > 68, and A#4 takes over on the third consecutive hop. The cents of the new
    // note start from 0 and glide to -30; the frequency starts at the detected one.
    {
        TrackerRig rig;
        ASSERT_EQ (rig.playFor (20, a4, params).noteNumber, 69);
        const auto played = centsAbove (a4, 70.0);
        EXPECT_EQ (rig.play (played, params).noteNumber, 69);
        EXPECT_EQ (rig.play (played, params).noteNumber, 69);
        const auto taken = rig.play (played, params);
        EXPECT_EQ (taken.noteNumber, 70);
        EXPECT_EQ (taken.cents, 0.0f);
        EXPECT_FLOAT_EQ (taken.frequencyHz, static_cast<float> (played));
        EXPECT_NEAR (rig.playFor (40, played, params).cents, -30.0f, 0.05f);
    }
}

TEST (StrobeTracker, ChallengeCountsAcrossHopsWithoutPitchButNotAcrossTheShownNote)
{
    // Three hops on A#4 interrupted by a hop without pitch still count as consecutive...
    {
        TrackerRig rig;
        ASSERT_EQ (rig.playFor (10, a4).noteNumber, 69);
        EXPECT_EQ (rig.play (aSharp4).noteNumber, 69);
        EXPECT_EQ (rig.noPitch (aSharp4).noteNumber, 69);
        EXPECT_EQ (rig.play (aSharp4).noteNumber, 69);
        EXPECT_EQ (rig.play (aSharp4).noteNumber, 70);
    }

    // ...a hop back on A4 starts the count again.
    {
        TrackerRig rig;
        ASSERT_EQ (rig.playFor (10, a4).noteNumber, 69);
        EXPECT_EQ (rig.play (aSharp4).noteNumber, 69);
        EXPECT_EQ (rig.play (a4).noteNumber, 69);
        EXPECT_EQ (rig.play (aSharp4).noteNumber, 69);
        EXPECT_EQ (rig.play (aSharp4).noteNumber, 69);
        EXPECT_EQ (rig.play (aSharp4).noteNumber, 70);
    }
}

TEST (StrobeTracker, DistanceUsesTheUpperMiddleOfAnEvenHistory)
{
    // From a fresh start: A4 in tune, then pitches 80, 60 and 60 cents above A4 (A#4 at -20, -40
    // and -40). On the fourth hop the history holds 0, -20, -40, -40; its upper middle value, -20,
    // puts the pitch 80 cents from A4, the third challenge in a row, and A#4 is taken. (The lower
    // middle value, -40, would have put it 60 cents away and kept A4.)
    TrackerRig rig;
    EXPECT_EQ (rig.play (a4).noteNumber, 69);
    EXPECT_EQ (rig.play (centsAbove (a4, 80.0)).noteNumber, 69);
    EXPECT_EQ (rig.play (centsAbove (a4, 60.0)).noteNumber, 69);
    EXPECT_EQ (rig.play (centsAbove (a4, 60.0)).noteNumber, 70);
}

TEST (StrobeTracker, HopWithoutPitchShowsTheNoteButNotSteady)
{
    TrackerRig rig;
    const auto params = withResponse (100.0f);
    const auto tone = centsAbove (a4, 0.2);
    const auto last = rig.playFor (30, tone, params);
    ASSERT_TRUE (last.steady);

    const auto steadyTimeMs = rig.tracker.steadyTimeMs;
    const auto gap = rig.noPitch (tone, params);
    EXPECT_FALSE (gap.valid);
    EXPECT_FALSE (gap.steady);
    EXPECT_EQ (gap.noteNumber, 69);
    EXPECT_EQ (gap.clarity, 0.0f);
    EXPECT_EQ (gap.offsetHz, 0.0f);
    EXPECT_EQ (gap.cents, last.cents);
    EXPECT_FLOAT_EQ (gap.frequencyHz, 440.0f);

    // The steady state itself is kept for the hops that follow.
    EXPECT_TRUE (rig.tracker.steadyState);
    EXPECT_EQ (rig.tracker.steadyTimeMs, steadyTimeMs);
}

TEST (StrobeTracker, SteadyHoldsUntilACentAndAHalf)
{
    const auto params = withResponse (100.0f);
    TrackerRig rig;
    ASSERT_TRUE (rig.playFor (20, a4, params).steady);

    // Once steady, a drift to one cent keeps it...
    for (int hop = 0; hop < 40; ++hop)
        ASSERT_TRUE (rig.play (centsAbove (a4, 1.0), params).steady) << "hop " << hop;

    // ...two cents ends it as soon as the smoothed reading passes 1.5.
    int hopsAtTwoCents = 0;
    for (TuningSnapshot s; hopsAtTwoCents < 40; ++hopsAtTwoCents)
    {
        s = rig.play (centsAbove (a4, 2.0), params);
        if (! s.steady)
        {
            EXPECT_GT (s.cents, 1.5f);
            break;
        }
        ASSERT_LE (s.cents, 1.5f);
    }
    ASSERT_LT (hopsAtTwoCents, 40);

    // Back in tune it takes another 200 ms within half a cent.
    int hopsBelowHalf = 0;
    for (int hop = 0; hop < 60; ++hop)
    {
        const auto s = rig.play (a4, params);
        hopsBelowHalf = std::abs (s.cents) < 0.5f ? hopsBelowHalf + 1 : 0;
        ASSERT_EQ (s.steady, hopsBelowHalf >= 9) << "hop " << hop;
    }
}

TEST (StrobeTracker, ReferenceChangeRetunesWithoutStartingOver)
{
    // 440 Hz against A4 = 442 Hz is 7.85 cents flat of the same note: the reading glides there
    // from 0 instead of starting afresh.
    TrackerRig rig;
    const auto params = withResponse (100.0f);
    ASSERT_NEAR (rig.playFor (30, a4, params).cents, 0.0f, 0.02f);

    auto retuned = params;
    retuned.a4Hz = 442.0;
    const auto first = rig.play (a4, retuned);
    EXPECT_EQ (first.noteNumber, 69);
    EXPECT_NEAR (rig.tracker.targetFrequency, 442.0, 1.0e-9);
    EXPECT_LT (first.cents, 0.0f);
    EXPECT_GT (first.cents, -7.85f * 0.5f); // one hop moves a fifth of the way, not all of it
    EXPECT_NEAR (rig.playFor (40, a4, retuned).cents, -7.85f, 0.05f);
}

TEST (StrobeTracker, AReferenceChangeJustAfterAHopWithoutPitchDoesNotJolt)
{
    // The last angle was taken against the old reference two hops ago; it cannot be measured
    // again (that window has left the frame), so the strobe starts afresh instead of reading the
    // change of reference as detune. 440 Hz against A4 = 441 Hz is 3.93 cents flat.
    TrackerRig rig;
    const auto params = withResponse (100.0f);
    ASSERT_NEAR (rig.playFor (30, a4, params).cents, 0.0f, 0.02f);
    rig.noPitch (a4, params);

    auto retuned = params;
    retuned.a4Hz = 441.0;
    for (int hop = 0; hop < 40; ++hop)
    {
        const auto s = rig.play (a4, retuned);
        ASSERT_TRUE (rig.tracker.rawCents == 0.0f || std::abs (rig.tracker.rawCents + 3.93f) < 0.1f) << "hop " << hop << ": " << rig.tracker.rawCents;
        ASSERT_LE (s.cents, 0.02f);
        ASSERT_GE (s.cents, -3.95f);
    }
    EXPECT_NEAR (rig.play (a4, retuned).cents, -3.93f, 0.05f);
}

TEST (OnePoleSmoother, MovesByOneMinusExpOfStepOverTimeConstant)
{
    OnePoleSmoother s;
    EXPECT_EQ (s.process (3.0f, 0.1f, 0.1f), 3.0f); // the first input primes it

    s = { 0.0f, true };
    EXPECT_NEAR (s.process (1.0f, 0.1f, 0.1f), 0.632121f, 1.0e-6f);   // 1 - e^-1
    EXPECT_NEAR (s.process (1.0f, 0.1f, 0.1f), 0.864665f, 1.0e-6f);   // 1 - e^-2
    EXPECT_NEAR (s.process (-1.0f, 0.1f, 0.1f), -0.314028f, 1.0e-6f); // 0.8647 - 1.8647 (1 - e^-1)

    // A hop of 256 samples at 11025 Hz against 100 ms: 20.7 % of the way.
    s = { 0.0f, true };
    EXPECT_NEAR (s.process (1.0f, 256.0f / 11025.0f, 0.1f), 0.2072f, 1.0e-4f);

    // No time constant: the input at once.
    s = { 5.0f, true };
    EXPECT_EQ (s.process (-2.0f, 0.02f, 0.0f), -2.0f);
}

TEST (StrobeTracker, ADropoutDoesNotJoltASteadyReading)
{
    // The string rings on through a hop in which the detector finds nothing; the reference must
    // turn on with it, or the next hop reads the missed turn as detune.
    for (const auto toneHz : { 82.41, 196.0, 440.0 })
    {
        SCOPED_TRACE (toneHz);
        TrackerRig rig;
        const auto tone = toneHz * std::pow (2.0, 0.1 / 1200.0);
        const auto before = rig.playFor (60, tone);
        ASSERT_TRUE (before.steady);

        rig.noPitch (tone);

        for (int hop = 0; hop < 30; ++hop)
        {
            const auto s = rig.play (tone);
            ASSERT_NEAR (s.cents, before.cents, 0.3) << "hop " << hop;
            ASSERT_TRUE (s.steady) << "hop " << hop;
        }
    }
}
