// A distorted string: its partials 2 and up hold the string's pitch, its partial 1 (a beating
// cluster of the products of the partials) wanders by many cents. Synthesised from known
// frequencies and read by the analysis exactly as the plug-in runs it: the reading must follow the
// string, not its wandering first partial; and a clean string whose partial 1 holds a few cents
// off its upper partials must still be read at partial 1, as before.
#include "common/RecordedNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double sampleRate = 48000.0;
constexpr double seconds = 3.0;

/** A held, bright stiff string: partials k = 2..maxPartial at k f0 sqrt (1 + B k^2), of amplitude
    1 / sqrt (k), decaying slowly; partial 1 (amplitude 1) at f0 sqrt (1 + B) moved by
    firstPartialCents (t), and, where beatShare > 0, a second component beside it, beatCents away,
    of that share of its amplitude. */
struct StringTone
{
    double f0 = 110.0;
    double inharmonicity = 1.0e-4;
    int maxPartial = 10;
    double beatShare = 0.0;
    double beatCents = 0.0;
    std::uint32_t seed = 1;

    double partialHz (int k) const { return k * f0 * std::sqrt (1.0 + inharmonicity * k * k); }

    template <typename FirstPartialCents>
    std::vector<float> render (FirstPartialCents firstPartialCents) const
    {
        const auto count = static_cast<size_t> (seconds * sampleRate);
        std::vector<double> out (count, 0.0);
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> phaseDist (0.0, twoPi);

        for (int k = 2; k <= maxPartial; ++k)
        {
            const auto w = twoPi * partialHz (k) / sampleRate;
            const auto phase = phaseDist (rng);
            const auto amplitude = 0.05 / std::sqrt (static_cast<double> (k));
            for (size_t i = 0; i < count; ++i)
                out[i] += amplitude * std::exp (-static_cast<double> (i) / sampleRate / 4.0) * std::sin (w * static_cast<double> (i) + phase);
        }

        // Partial 1 turns at its own, moving frequency (the phase summed sample by sample).
        auto phase = phaseDist (rng), beatPhase = phaseDist (rng);
        for (size_t i = 0; i < count; ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            const auto hz = partialHz (1) * std::exp2 (firstPartialCents (t) / 1200.0);
            phase += twoPi * hz / sampleRate;
            beatPhase += twoPi * hz * std::exp2 (beatCents / 1200.0) / sampleRate;
            out[i] += 0.05 * std::exp (-t / 4.0) * (std::sin (phase) + beatShare * std::sin (beatPhase));
        }

        return std::vector<float> (out.begin(), out.end());
    }
};

/** |cents - truth| of every hop with a pitch on the expected note from fromSeconds on; a hop on
    another note or without a pitch counts as 100 cents off. */
std::vector<double> errorsFrom (const std::vector<TuningSnapshot>& snapshots, double hopSeconds, int midiNote,
                                double truthCents, double fromSeconds)
{
    std::vector<double> errors;
    for (size_t h = 0; h < snapshots.size(); ++h)
    {
        if (static_cast<double> (h + 1) * hopSeconds < fromSeconds)
            continue;
        const auto& s = snapshots[h];
        errors.push_back (s.valid && s.noteNumber == midiNote ? std::abs (s.cents - truthCents) : 100.0);
    }
    return errors;
}

double centsOf (double hz, int midiNote)
{
    return 1200.0 * std::log2 (hz / recorded::noteHz (midiNote));
}

struct StringCase
{
    const char* name;
    int midiNote;
    double detuneCents;     ///< of the string's first partial f0 sqrt (1 + B) from the note
    double inharmonicity;
    double wanderCents;     ///< how far partial 1 swings either way
    double wanderHz;        ///< ...and how often
};

const StringCase distortedCases[] = {
    { "E2 flat, partial 1 swinging 15 cents", 40, -6.0, 1.5e-4, 15.0, 2.2 },
    { "A2 sharp, partial 1 swinging 20 cents", 45, 4.0, 1.0e-4, 20.0, 1.7 },
    { "D3 in tune, partial 1 swinging 12 cents", 50, 0.0, 5.0e-5, 12.0, 2.5 },
    { "G3 sharp, partial 1 swinging 25 cents", 55, 9.0, 3.0e-5, 25.0, 1.9 },
};

StringTone stringFor (const StringCase& c)
{
    StringTone tone;
    tone.inharmonicity = c.inharmonicity;
    tone.f0 = recorded::noteHz (c.midiNote) * std::exp2 (c.detuneCents / 1200.0) / std::sqrt (1.0 + c.inharmonicity);
    tone.maxPartial = std::min (12, static_cast<int> (4000.0 / tone.f0));
    return tone;
}
} // namespace

TEST (DistortedString, TheReadingFollowsTheStringNotItsWanderingFirstPartial)
{
    for (const auto& c : distortedCases)
    {
        SCOPED_TRACE (c.name);
        const auto tone = stringFor (c);
        // Partial 1 swings around the string's first partial, and beats against a weaker
        // component beside it.
        auto beating = tone;
        beating.beatShare = 0.4;
        beating.beatCents = 9.0;
        const auto samples = beating.render ([&] (double t)
                                             { return c.wanderCents * std::sin (twoPi * c.wanderHz * t) + 0.4 * c.wanderCents * std::sin (twoPi * 2.7 * c.wanderHz * t + 1.0); });
        const auto truth = centsOf (tone.partialHz (1), c.midiNote);
        ASSERT_NEAR (truth, c.detuneCents, 1.0e-9);

        for (const auto responseMs : { 500.0f, 100.0f })
        {
            SCOPED_TRACE (responseMs);
            double hopSeconds = 0.0;
            const auto snapshots = recorded::analyse (samples, sampleRate, responseMs, &hopSeconds);
            // From a second and a half on: partial 1 has been seen to wander by then.
            const auto errors = errorsFrom (snapshots, hopSeconds, c.midiNote, truth, 1.5);
            ASSERT_FALSE (errors.empty());
            EXPECT_LE (recorded::percentile (errors, 0.5), 1.0);
            EXPECT_LE (recorded::percentile (errors, 0.9), responseMs > 300.0f ? 1.5 : 3.0);
            EXPECT_LE (recorded::percentile (errors, 1.0), responseMs > 300.0f ? 3.0 : 6.0);
        }
    }
}

TEST (DistortedString, ACleanStringWhosePartialOneHoldsOffTheOthersIsReadAtPartialOne)
{
    // A clean string's partial 1 may lie cents off the law its upper partials follow (a fretless
    // bass's E1 lies 7 cents above): it holds there, so the strobe reads it, bright as the string is.
    for (const auto& c : distortedCases)
    {
        SCOPED_TRACE (c.name);
        const auto tone = stringFor (c);
        constexpr double offLaw = 6.0;
        const auto samples = tone.render ([] (double) { return offLaw; });
        const auto partialOne = centsOf (tone.partialHz (1), c.midiNote) + offLaw;

        for (const auto responseMs : { 500.0f, 100.0f })
        {
            SCOPED_TRACE (responseMs);
            double hopSeconds = 0.0;
            const auto snapshots = recorded::analyse (samples, sampleRate, responseMs, &hopSeconds);
            // From two seconds on: the slower response's glide from the note's start has run out.
            const auto errors = errorsFrom (snapshots, hopSeconds, c.midiNote, partialOne, 2.0);
            ASSERT_FALSE (errors.empty());
            EXPECT_LE (recorded::percentile (errors, 1.0), 0.5);
        }
    }
}
