// Strums: every open string of a tuning struck at once, each detuned at random, and every string
// measured on its own against the synthesiser's exact pitch of that string. Also what must never
// count as a strum: one string, two strings, chords of fretted notes.
#include "analysis/TunerAnalysis.h"
#include "support/AnalysisRun.h"
#include "support/Tones.h"

#include "common/StrumSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 11025.0;
constexpr double strumSeconds = 3.0;

tunings::StringSet stringsOf (const tunings::Tuning& tuning)
{
    tunings::StringSet set;
    set.numStrings = tuning.numStrings;
    set.notes = tuning.notes;
    return set;
}

/** Plays audio through the analysis hop by hop in the given strings; one snapshot a hop. */
std::vector<TuningSnapshot> play (const std::vector<float>& audio, const tunings::StringSet& strings, double analysisRate = rate)
{
    return testing_helpers::analyseHops (audio, analysisRate, 500.0f, strings);
}

double percentile (std::vector<double> v, double q)
{
    if (v.empty())
        return 1.0e9;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, static_cast<size_t> (std::floor (q * static_cast<double> (v.size() - 1) + 0.5)))];
}

struct StrumCase
{
    const char* slug;
    tunings::Family family;
    double snrDb;
    /** Of the strings struck: the share whose 90th percentile error from 1 s on lies within
        0.5 c, and whose every shown reading from 0.3 s on lies within 2 c. */
    double minWithinHalfCent;
    double minShownWithinTwoCents;
};

void PrintTo (const StrumCase& c, std::ostream* os)
{
    *os << c.slug << (c.snrDb < 100.0 ? " with noise" : " clean");
}

std::string caseName (const testing::TestParamInfo<StrumCase>& info)
{
    auto name = std::string (info.param.family == tunings::Family::bass ? "bass_" : "guitar_") + info.param.slug
                + (info.param.snrDb < 100.0 ? "_noise" : "_clean");
    std::replace (name.begin(), name.end(), '-', '_');
    return name;
}

class SynthesisedStrums : public testing::TestWithParam<StrumCase>
{
};
} // namespace

TEST_P (SynthesisedStrums, EveryStringReadsItsOwnPitchAndAStringLeftOutIsNeverMeasured)
{
    const auto& c = GetParam();
    const auto* found = tunings::findFixedTuning (c.family, c.slug);
    ASSERT_NE (found, nullptr) << c.slug;
    const auto& tuning = *found;
    const auto strings = stringsOf (tuning);
    double targets[tunings::maxStrings];
    for (int s = 0; s < tuning.numStrings; ++s)
        targets[s] = tonesynth::noteFrequency (tuning.notes[static_cast<size_t> (s)]);

    constexpr int strums = 8;
    int struckRuns = 0, withinHalfCent = 0, shownWithinTwoCents = 0;
    const auto hopSeconds = TunerAnalysis::defaultHopSize / rate;

    for (int r = 0; r < strums; ++r)
    {
        // Every other strum leaves one string out.
        const auto seed = static_cast<std::uint32_t> (100 * (tuning.numStrings + tuning.notes[0]) + r + 1);
        const auto leftOut = r % 2 == 1 ? static_cast<int> (seed % static_cast<std::uint32_t> (tuning.numStrings)) : -1;
        const auto strum = strumsynth::randomStrum (targets, tuning.numStrings, seed, c.snrDb, leftOut);
        const auto snapshots = play (strumsynth::render (strum, rate, strumSeconds), strings);

        for (int s = 0; s < tuning.numStrings; ++s)
        {
            const auto& truth = strum.strings[static_cast<size_t> (s)];
            SCOPED_TRACE ("strum " + std::to_string (r) + ", string " + std::to_string (tuning.numStrings - s) + ", detuned "
                          + std::to_string (truth.detuneCents));
            std::vector<double> late;
            auto shownOk = true;
            int strumHops = 0;

            for (size_t h = 0; h < snapshots.size(); ++h)
            {
                const auto& snap = snapshots[h];
                const auto t = static_cast<double> (h + 1) * hopSeconds - strum.startSeconds;
                const auto measured = snap.strum && snap.isStringMeasured (s);

                if (! truth.struck)
                {
                    EXPECT_FALSE (measured) << "a string left out of the strum measured at " << t << " s";
                    continue;
                }

                const auto error = std::abs (snap.stringCents[static_cast<size_t> (s)] - truth.detuneCents);
                strumHops += snap.strum ? 1 : 0;
                if (t >= 0.3 && measured && error > 2.0)
                    shownOk = false;
                if (t >= 1.0)
                    late.push_back (measured ? error : 1.0e9);
            }

            if (! truth.struck)
                continue;
            // From half a second on the strum is shown as one, all the way to the end.
            EXPECT_GT (strumHops, static_cast<int> ((strumSeconds - strum.startSeconds - 0.5) / hopSeconds));
            ++struckRuns;
            withinHalfCent += percentile (late, 0.9) <= 0.5 ? 1 : 0;
            shownWithinTwoCents += shownOk ? 1 : 0;
        }
    }

    std::printf ("%s%s: %d strings struck, 90th pct within 0.5 c from 1 s: %d, shown within 2 c from 0.3 s: %d\n", c.slug,
                 c.snrDb < 100.0 ? " with noise" : "", struckRuns, withinHalfCent, shownWithinTwoCents);
    EXPECT_GE (withinHalfCent, c.minWithinHalfCent * struckRuns) << withinHalfCent << " of " << struckRuns;
    EXPECT_GE (shownWithinTwoCents, c.minShownWithinTwoCents * struckRuns) << shownWithinTwoCents << " of " << struckRuns;
}

INSTANTIATE_TEST_SUITE_P (Table, SynthesisedStrums,
                          testing::Values (StrumCase { "standard", tunings::Family::guitar, 200.0, 1.0, 1.0 },
                                           StrumCase { "standard", tunings::Family::guitar, 20.0, 0.95, 0.95 },
                                           StrumCase { "drop-d", tunings::Family::guitar, 200.0, 1.0, 1.0 },
                                           StrumCase { "drop-d", tunings::Family::guitar, 20.0, 0.95, 0.95 },
                                           StrumCase { "open-g", tunings::Family::guitar, 200.0, 1.0, 1.0 },
                                           StrumCase { "open-g", tunings::Family::guitar, 20.0, 0.9, 0.95 },
                                           StrumCase { "four-string", tunings::Family::bass, 200.0, 1.0, 1.0 },
                                           StrumCase { "four-string", tunings::Family::bass, 20.0, 0.95, 0.95 },
                                           StrumCase { "five-string", tunings::Family::bass, 200.0, 1.0, 0.9 },
                                           StrumCase { "five-string", tunings::Family::bass, 20.0, 0.95, 0.9 }),
                          caseName);

TEST (Strum, TheReadingShowsTheStringFurthestOutOfTuneAndIsSteadyOnlyWhenAllAreIn)
{
    const auto& tuning = tunings::fixedTunings[0];
    double targets[6];
    for (int s = 0; s < 6; ++s)
        targets[s] = tonesynth::noteFrequency (tuning.notes[static_cast<size_t> (s)]);

    for (const auto offB : { 0.0, -7.5 })
    {
        SCOPED_TRACE ("B string at " + std::to_string (offB) + " c");
        auto strum = strumsynth::randomStrum (targets, 6, 77, 200.0);
        const double detunes[6] = { 0.0, 0.2, 4.0 * (offB != 0.0), -0.1, offB, 0.0 };
        for (int s = 0; s < 6; ++s)
            strum.strings[static_cast<size_t> (s)].detuneCents = detunes[s];

        const auto snapshots = play (strumsynth::render (strum, rate, strumSeconds), stringsOf (tuning));
        const auto& last = snapshots.back();
        ASSERT_TRUE (last.strum);
        EXPECT_EQ (last.measuredStrings, 0x3fu);

        if (offB == 0.0)
        {
            EXPECT_TRUE (last.steady);
            // ...but only once every string has held within half a cent for 0.2 s, as the lamp
            // asks of a single string.
            size_t firstAllIn = snapshots.size(), firstSteady = snapshots.size();
            for (size_t h = 0; h < snapshots.size(); ++h)
            {
                const auto& snap = snapshots[h];
                auto allIn = snap.strum;
                for (int s = 0; s < 6; ++s)
                    allIn = allIn && (! snap.isStringMeasured (s) || std::abs (snap.stringCents[static_cast<size_t> (s)]) <= 0.5f);
                if (allIn && firstAllIn == snapshots.size())
                    firstAllIn = h;
                if (snap.steady && firstSteady == snapshots.size())
                    firstSteady = h;
            }
            ASSERT_LT (firstSteady, snapshots.size());
            EXPECT_GE (static_cast<double> (firstSteady - firstAllIn) * TunerAnalysis::defaultHopSize / rate, 0.18);
            for (int s = 0; s < 6; ++s)
                EXPECT_NEAR (last.stringCents[static_cast<size_t> (s)], detunes[s], 0.3) << "string index " << s;
        }
        else
        {
            // The B string (index 4) is furthest out: the strobe, the note and the cents are its.
            EXPECT_FALSE (last.steady);
            EXPECT_EQ (last.stringIndex, 4);
            EXPECT_EQ (last.noteNumber, 59);
            EXPECT_EQ (last.targetNote, 59);
            EXPECT_NEAR (last.cents, offB, 0.3);
            EXPECT_NEAR (last.frequencyHz, targets[4] * std::exp2 (offB / 1200.0), 0.1);
            EXPECT_NEAR (last.offsetHz, last.frequencyHz - targets[4], 0.01);
            EXPECT_NEAR (last.stringCents[2], 4.0, 0.3);
        }
    }
}

TEST (Strum, AtAnotherAnalysisRateAndWithSweetenedStringsEveryStringIsMeasuredFromItsOwnTarget)
{
    // A host at 48 kHz analyses at 12 kHz; the A string is sweetened 1.5 c sharp and the tuning
    // transposed down a semitone, so every target moves.
    constexpr double analysisRate = 12000.0;
    auto strings = stringsOf (tunings::fixedTunings[0]);
    strings.offsetsCents[1] = 1.5;
    double targets[6];
    for (int s = 0; s < 6; ++s)
        targets[s] = tonesynth::noteFrequency (strings.notes[static_cast<size_t> (s)] - 1, strings.offsetsCents[static_cast<size_t> (s)]);

    auto strum = strumsynth::randomStrum (targets, 6, 31, 200.0);
    const auto audio = strumsynth::render (strum, analysisRate, strumSeconds);

    TunerAnalysis analysis;
    analysis.prepare (analysisRate);
    analysis.reconfigure();
    auto params = TunerAnalysis::makeHopParameters (440.0f, -1.0f, -90.0f, 500.0f);
    params.strings = strings;
    TuningSnapshot last;
    for (size_t start = 0; start + 256 <= audio.size(); start += 256)
    {
        std::copy_n (audio.begin() + static_cast<long> (start), 256, analysis.hopBuffer.begin());
        last = analysis.processHop (params);
    }

    ASSERT_TRUE (last.strum);
    for (int s = 0; s < 6; ++s)
    {
        ASSERT_TRUE (last.isStringMeasured (s)) << "string index " << s;
        EXPECT_NEAR (last.stringCents[static_cast<size_t> (s)], strum.strings[static_cast<size_t> (s)].detuneCents, 0.3) << "string index " << s;
    }
}

TEST (Strum, NoStringIsMeasuredThatDoesNotRing)
{
    // Chords and single notes in the standard tuning, as struck strings: (MIDI note, struck) for
    // each, and which of the tuning's open strings actually ring among them.
    struct Chord
    {
        const char* name;
        std::vector<int> notes;
        std::vector<int> openStrings; ///< indices (0 for the low E) of the open strings that ring
        bool mayBeStrum;
    };
    const Chord chords[] = {
        { "F major barre", { 41, 48, 53, 57, 60, 65 }, {}, false },
        { "B minor barre", { 47, 54, 59, 62, 66 }, { 4 }, false },
        { "open C major", { 48, 52, 55, 60, 64 }, { 3, 5 }, false },
        { "open G major", { 43, 47, 50, 55, 59, 67 }, { 2, 3, 4 }, true },
        { "low E and A together", { 40, 45 }, { 0, 1 }, false },
        { "the low E alone", { 40 }, { 0 }, false },
        { "the A alone", { 45 }, { 1 }, false },
    };

    const auto strings = stringsOf (tunings::fixedTunings[0]);
    for (const auto& chord : chords)
    {
        SCOPED_TRACE (chord.name);
        double targets[tunings::maxStrings];
        const auto count = static_cast<int> (chord.notes.size());
        for (int i = 0; i < count; ++i)
            targets[i] = tonesynth::noteFrequency (chord.notes[static_cast<size_t> (i)]);

        for (const std::uint32_t seed : { 3u, 4u })
        {
            for (const auto snr : { 200.0, 25.0 })
            {
                auto strum = strumsynth::randomStrum (targets, count, seed, snr, -1, 3.0);
                int strumHops = 0;
                for (const auto& snap : play (strumsynth::render (strum, rate, 2.5), strings))
                {
                    strumHops += snap.strum ? 1 : 0;
                    for (int s = 0; s < 6; ++s)
                    {
                        const auto rings = std::find (chord.openStrings.begin(), chord.openStrings.end(), s) != chord.openStrings.end();
                        if (! rings)
                            ASSERT_FALSE (snap.strum && snap.isStringMeasured (s)) << "string index " << s << ", seed " << seed << ", snr " << snr;
                    }
                }
                if (! chord.mayBeStrum)
                    EXPECT_EQ (strumHops, 0) << "seed " << seed << ", snr " << snr;
            }
        }
    }
}

TEST (Strum, OneBrightNoteUnderTheGateOrAStringThatStopsIsNotShown)
{
    const auto& tuning = tunings::fixedTunings[0];
    const auto strings = stringsOf (tuning);
    double targets[6];
    for (int s = 0; s < 6; ++s)
        targets[s] = tonesynth::noteFrequency (tuning.notes[static_cast<size_t> (s)]);

    // One low E with every harmonic strong (its 3rd and 4th on the B and high E strings), held or
    // plucked: one note, never a strum.
    for (const auto kind : { tonesynth::Kind::bright, tonesynth::Kind::plucked })
    {
        tonesynth::Tone tone;
        tone.kind = kind;
        tone.frequencyHz = targets[0];
        for (const auto& snap : play (tonesynth::render (tone, rate, static_cast<int> (3.0 * rate)), strings))
            ASSERT_FALSE (snap.strum);
    }

    // A strum at -60 dBFS under a gate at -40 dB: nothing, as for one string.
    {
        auto audio = strumsynth::render (strumsynth::randomStrum (targets, 6, 9, 200.0), rate, 2.5);
        for (auto& v : audio)
            v *= 0.002f;
        TunerAnalysis analysis;
        analysis.prepare (rate);
        analysis.reconfigure();
        auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, -40.0f, 500.0f);
        params.strings = strings;
        for (size_t start = 0; start + 256 <= audio.size(); start += 256)
        {
            std::copy_n (audio.begin() + static_cast<long> (start), 256, analysis.hopBuffer.begin());
            ASSERT_FALSE (analysis.processHop (params).strum);
        }
    }

    // The low E damped a quarter second into the strum: no longer measured once the frame (1.5 s)
    // has left it behind, though its partials' places are still taken by the B and high E strings'.
    {
        auto strum = strumsynth::randomStrum (targets, 6, 12, 200.0);
        auto damped = strum;
        for (int s = 1; s < 6; ++s)
            damped.strings[static_cast<size_t> (s)].struck = false;
        strum.strings[0].struck = false;
        auto audio = strumsynth::render (strum, rate, strumSeconds);
        const auto low = strumsynth::render (damped, rate, strumSeconds);
        const auto cut = static_cast<size_t> ((strum.startSeconds + 0.25) * rate);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] += i < cut ? low[i] : 0.0f;

        const auto snapshots = play (audio, strings);
        const auto hopSeconds = TunerAnalysis::defaultHopSize / rate;
        int strumHops = 0;
        for (size_t h = 0; h < snapshots.size(); ++h)
        {
            const auto t = static_cast<double> (h + 1) * hopSeconds - strum.startSeconds;
            strumHops += snapshots[h].strum ? 1 : 0;
            if (t > 2.2)
                ASSERT_FALSE (snapshots[h].isStringMeasured (0)) << "at " << t << " s";
        }
        EXPECT_GT (strumHops, 60);
    }
}

TEST (Strum, AHeldStringIsTheOneShown)
{
    const auto& tuning = tunings::fixedTunings[0];
    double targets[6];
    for (int s = 0; s < 6; ++s)
        targets[s] = tonesynth::noteFrequency (tuning.notes[static_cast<size_t> (s)]);
    auto strum = strumsynth::randomStrum (targets, 6, 21, 200.0);
    const double detunes[6] = { 0.0, 0.0, 9.0, 0.0, 0.0, 1.5 };
    for (int s = 0; s < 6; ++s)
        strum.strings[static_cast<size_t> (s)].detuneCents = detunes[s];

    auto strings = stringsOf (tuning);
    strings.heldString = 5;
    const auto last = play (strumsynth::render (strum, rate, strumSeconds), strings).back();
    ASSERT_TRUE (last.strum);
    EXPECT_EQ (last.stringIndex, 5);
    EXPECT_NEAR (last.cents, 1.5, 0.3);
    EXPECT_NEAR (last.stringCents[2], 9.0, 0.3);
}

// A bass strum's partials lie near the mains harmonics and die away slowly: without any hum, it
// must never be taken for hum (the hum's model would then be taken out of the strings' partials).
TEST (Strum, ABassStrumWithoutHumIsNeverTakenForHum)
{
    for (const char* slug : { "four-string", "five-string" })
    {
        const auto* tuning = tunings::findFixedTuning (tunings::Family::bass, slug);
        ASSERT_NE (tuning, nullptr) << slug;
        double targets[tunings::maxStrings] {};
        for (int s = 0; s < tuning->numStrings; ++s)
            targets[s] = tunings::targetHz (tuning->notes[static_cast<size_t> (s)], 0.0, 440.0, 0);

        int strumsTakenForHum = 0;
        for (unsigned seed = 1; seed <= 20; ++seed)
            for (const double snr : { 200.0, 20.0 })
            {
                const auto strum = strumsynth::randomStrum (targets, tuning->numStrings, 1100 + seed, snr, -1);
                auto takenForHum = false;
                testing_helpers::analyseHops (strumsynth::render (strum, rate, strumSeconds), rate, 500.0f, stringsOf (*tuning),
                                              [&] (const TunerAnalysis& analysis)
                                              { takenForHum = takenForHum || analysis.humCanceller.humPresent(); });
                strumsTakenForHum += takenForHum ? 1 : 0;
            }
        EXPECT_EQ (strumsTakenForHum, 0) << slug << ": of 40 strums";
    }
}

// While a string that has not been found yet lends a partial to another string's fit, that string's
// reading jumps from hop to hop though the fit's own spread is small: such a string is shown only
// once its reading holds. Five-string bass strums whose first readings were several cents off.
TEST (Strum, AStringIsFirstShownOnceItsReadingHolds)
{
    const auto* tuning = tunings::findFixedTuning (tunings::Family::bass, "five-string");
    ASSERT_NE (tuning, nullptr);
    double targets[tunings::maxStrings] {};
    for (int s = 0; s < tuning->numStrings; ++s)
        targets[s] = tonesynth::noteFrequency (tuning->notes[static_cast<size_t> (s)]);
    const auto hopSeconds = TunerAnalysis::defaultHopSize / rate;

    for (const std::uint32_t seed : { 5003u, 5009u, 5016u })
    {
        const auto strum = strumsynth::randomStrum (targets, tuning->numStrings, seed, 200.0, -1);
        const auto snapshots = play (strumsynth::render (strum, rate, strumSeconds), stringsOf (*tuning));
        for (int s = 0; s < tuning->numStrings; ++s)
        {
            double worst = 0.0;
            int shown = 0;
            for (size_t h = 0; h < snapshots.size(); ++h)
            {
                const auto t = static_cast<double> (h + 1) * hopSeconds - strum.startSeconds;
                if (t < 0.3 || ! (snapshots[h].strum && snapshots[h].isStringMeasured (s)))
                    continue;
                ++shown;
                worst = std::max (worst, std::abs (snapshots[h].stringCents[static_cast<size_t> (s)]
                                                   - strum.strings[static_cast<size_t> (s)].detuneCents));
            }
            EXPECT_LE (worst, 2.0) << "strum " << seed << ", string " << tuning->numStrings - s;
            EXPECT_GT (shown, 0) << "strum " << seed << ", string " << tuning->numStrings - s;
        }
    }
}
