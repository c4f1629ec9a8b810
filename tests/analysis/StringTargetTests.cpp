// Every string of every tuning played as synthesised plucks: at its target, a little off, at its
// sweetened target, slack by a semitone or two, and (held) slack by up to an octave. The string is
// named, the cents are its distance from target plus offset, and the lamp lights only there.
#include "analysis/TunerAnalysis.h"
#include "support/AnalysisRun.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace testing_helpers;

namespace
{
constexpr double rate = 11025.0; // the analysis rate itself: the host's resampling is tested elsewhere
constexpr double seconds = 1.5;
constexpr double countFrom = 0.25;

/** One pluck through the analysis, hop by hop, measured against a set of strings. */
std::vector<TuningSnapshot> play (double frequencyHz, const tunings::StringSet& strings)
{
    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::plucked;
    tone.frequencyHz = frequencyHz;
    const auto samples = tonesynth::render (tone, rate, static_cast<int> (seconds * rate));

    // The quickest response: the reading has long settled by the end of the pluck.
    return analyseHops (samples, rate, 100.0f, strings);
}

/** What a case must show. */
struct Expected
{
    int string = -1;
    int semitonesAway = 0;
    double cents = 0.0;      ///< from target plus offset, when semitonesAway is 0
    bool steadyAllowed = false;
    bool steadyRequired = false;
};

testing::AssertionResult showsAsExpected (const std::vector<TuningSnapshot>& snapshots, const Expected& e)
{
    const auto hopSeconds = TunerAnalysis::defaultHopSize / rate;
    bool everSteady = false;
    std::vector<float> settled;

    for (size_t h = 0; h < snapshots.size(); ++h)
    {
        const auto& s = snapshots[h];
        const auto t = static_cast<double> (h + 1) * hopSeconds;
        everSteady = everSteady || s.steady;
        if (s.steady && ! e.steadyAllowed)
            return testing::AssertionFailure() << "steady at " << t << " s, reading " << s.cents;
        if (t < countFrom)
            continue;
        if (s.stringIndex != e.string || s.semitonesAway != e.semitonesAway)
            return testing::AssertionFailure() << "at " << t << " s: string " << s.stringIndex << ", " << s.semitonesAway
                                               << " semitones away (note " << s.noteNumber << ")";
        if (t > seconds - 0.5)
            settled.push_back (s.cents);
    }

    if (e.steadyRequired && ! everSteady)
        return testing::AssertionFailure() << "never steady";

    if (e.semitonesAway == 0 && ! settled.empty())
    {
        std::sort (settled.begin(), settled.end());
        const auto median = settled[settled.size() / 2];
        // As close as the chromatic reading of the same plucks (the tone table's tolerance).
        if (std::abs (median - e.cents) > 0.15)
            return testing::AssertionFailure() << "reads " << median << " c, expected " << e.cents;
    }
    else if (e.semitonesAway != 0)
    {
        for (const auto c : settled)
            if (c != (e.semitonesAway < 0 ? -50.0f : 50.0f))
                return testing::AssertionFailure() << "beyond reach, reads " << c;
    }

    return testing::AssertionSuccess();
}

tunings::StringSet stringsOf (const tunings::Tuning& tuning)
{
    tunings::StringSet set;
    set.numStrings = tuning.numStrings;
    set.notes = tuning.notes;
    return set;
}

/** Sweetening for the cases that use it: small and large, either way. */
constexpr double sweetening[tunings::maxStrings] = { 1.2, -2.5, 0.7, -0.6, 12.0, -30.0, 45.0, -45.0 };

/** A stiff string's first partial lies this far above its nominal pitch (the synthesiser's B). */
const double stiffnessCents = centsBetween (std::sqrt (1.0 + 1.0e-4), 1.0);
} // namespace

TEST (StringTargets, EveryStringOfEveryTuningIsNamedAndMeasuredAgainstItsTarget)
{
    for (const auto& tuning : tunings::fixedTunings)
    {
        for (int s = 0; s < tuning.numStrings; ++s)
        {
            const auto index = static_cast<size_t> (s);
            const auto note = tuning.notes[index];
            SCOPED_TRACE (std::string (tuning.name) + (tuning.family == tunings::Family::bass ? " (bass)" : "") + ", string "
                          + std::to_string (tuning.numStrings - s));
            const auto nominal = tonesynth::noteFrequency (note);
            auto strings = stringsOf (tuning);

            // In tune, and 3 cents either way: the lamp only in tune.
            for (const auto cents : { 0.0, 3.0, -3.0 })
            {
                const auto inTune = cents == 0.0;
                EXPECT_TRUE (showsAsExpected (play (tonesynth::noteFrequency (note, cents), strings),
                                              { s, 0, cents + stiffnessCents, inTune, inTune }))
                    << cents << " c";
            }

            // Sweetened: the target moves, and so do the lamp and the reading.
            auto sweet = strings;
            for (int i = 0; i < tuning.numStrings; ++i)
                sweet.offsetsCents[static_cast<size_t> (i)] = sweetening[i];
            const auto offset = sweetening[s];
            EXPECT_TRUE (showsAsExpected (play (tonesynth::noteFrequency (note, offset), sweet), { s, 0, stiffnessCents, true, true }))
                << "at the sweetened target";
            EXPECT_TRUE (showsAsExpected (play (nominal, sweet), { s, 0, std::clamp (stiffnessCents - offset, -50.0, 50.0), false, false }))
                << "at the unsweetened pitch";

            // Slack by a semitone or two: still this string while it lies no further from it than
            // from the string below (a tie goes to the higher string).
            const auto below = s > 0 ? note - tuning.notes[index - 1] : 24;
            for (const auto slack : { 1, 2 })
                if (2 * slack <= below)
                    EXPECT_TRUE (showsAsExpected (play (tonesynth::noteFrequency (note - slack), strings), { s, -slack }))
                        << slack << " semitones slack";

            // Held, for restringing: the string whatever is played, up to an octave under it.
            auto held = strings;
            held.heldString = s;
            for (const auto slack : { 3, 5, 8, 12 })
            {
                if (tonesynth::noteFrequency (note - slack) < PitchAnalyser::minFrequencyHz * 1.06)
                    continue;
                EXPECT_TRUE (showsAsExpected (play (tonesynth::noteFrequency (note - slack), held), { s, -slack }))
                    << slack << " semitones slack, held";
            }
        }
    }
}

TEST (StringTargets, ChromaticShowsNoStringAndTheSameReadingAsWithoutTunings)
{
    // A string set of no strings is the chromatic scale: the snapshots are those of the tuner as
    // it reads notes, field by field.
    const auto tone = tonesynth::noteFrequency (45, 2.3);
    const auto chromatic = play (tone, tunings::StringSet {});
    auto standard = stringsOf (tunings::fixedTunings[0]);
    const auto inStandard = play (tone, standard);

    ASSERT_EQ (chromatic.size(), inStandard.size());
    for (size_t h = 0; h < chromatic.size(); ++h)
    {
        EXPECT_EQ (chromatic[h].stringIndex, -1);
        EXPECT_EQ (chromatic[h].targetNote, -1);
        EXPECT_EQ (chromatic[h].semitonesAway, 0);
        // In tune with the string, the tuning reads what the chromatic scale reads.
        EXPECT_EQ (chromatic[h].noteNumber, inStandard[h].noteNumber);
        EXPECT_FLOAT_EQ (chromatic[h].cents, inStandard[h].cents);
    }
    EXPECT_EQ (inStandard.back().stringIndex, 1);
    EXPECT_EQ (inStandard.back().targetNote, 45);
    EXPECT_NEAR (inStandard.back().targetHz, 110.0, 1.0e-3);
}
