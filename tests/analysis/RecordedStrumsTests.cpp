// Real strums, every open string of a tuning struck low to high within 30 ms from the recorded
// samples of a soundfont (some strings bent a few cents off), read hop by hop in their tuning as
// the plug-in reads them. Each string's truth is the offline estimate over its note rendered alone,
// which shares no code with the analysis. Skipped unless TOVRIN_RECORDED_STRUMS names the folder
// of rendered strums (scripts/render-strums.sh; the recorded.strums test sets it).
#include "common/Parallel.h"
#include "common/RecordedStrums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
/** A string's median reading lies this close to its truth. */
constexpr double toleranceCents = 1.5;
/** A reading stands for the string over up to this long before it: it is judged against the truth
    anywhere within that time (a sampled note's pitch may move by several cents as it rings). */
constexpr double readingSeconds = 1.0;
/** A string this far off (through readingSeconds, on one side) is never shown in tune, */
constexpr double clearlyOffCents = 3.0;
/** ... which a reading within this is. */
constexpr double inTuneCents = 0.5;
/** The response the strums are read at: the plug-in's default. */
constexpr float responseMs = 500.0f;

struct Corpus
{
    const char* folder = nullptr;
    std::vector<std::string> missing;
    std::vector<recordedstrums::Strum> strums;
    std::vector<std::vector<recordedstrums::StringTruth>> truths; ///< per strum, per string
    std::vector<std::vector<TuningSnapshot>> snapshots;            ///< per strum, per hop
    std::vector<double> hopSeconds;                                ///< per strum
};

/** The rendered strums, their truths and their readings, made once for all the tests here (the
    truth of a hundred notes takes a while). */
const Corpus& corpus()
{
    static const Corpus loaded = []
    {
        Corpus c;
        c.folder = std::getenv ("TOVRIN_RECORDED_STRUMS");
        if (c.folder == nullptr)
            return c;
        c.strums = recordedstrums::loadStrums (c.folder, &c.missing);
        c.truths.resize (c.strums.size());
        c.snapshots.resize (c.strums.size());

        std::vector<std::pair<size_t, size_t>> strings;
        for (size_t s = 0; s < c.strums.size(); ++s)
        {
            c.truths[s].resize (c.strums[s].strings.size());
            for (size_t i = 0; i < c.strums[s].strings.size(); ++i)
                strings.emplace_back (s, i);
        }
        forEachInParallel (strings.size(), [&] (size_t k)
                           {
            const auto [s, i] = strings[k];
            c.truths[s][i] = recordedstrums::stringTruth (c.strums[s], i); });
        c.hopSeconds.resize (c.strums.size());
        forEachInParallel (c.strums.size(), [&] (size_t s)
                           {
            const auto& strum = c.strums[s];
            c.snapshots[s] = recorded::analyse (strum.samples, strum.sampleRate, responseMs, &c.hopSeconds[s], strum.stringSet()); });
        return c;
    }();
    return loaded;
}

class RecordedStrums : public testing::Test
{
protected:
    void SetUp() override
    {
        if (corpus().folder == nullptr)
            GTEST_SKIP() << "TOVRIN_RECORDED_STRUMS names no folder of rendered strums";
        ASSERT_TRUE (corpus().missing.empty()) << corpus().missing.size() << " strums unreadable, the first " << corpus().missing.front();
        ASSERT_GE (corpus().strums.size(), 12u);
    }
};

std::string noteName (int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[midiNote % 12] + std::to_string (midiNote / 12 - 1);
}

/** A snapshot stands for the frame that ends with its hop; seconds from the start of the file. */
double hopTime (size_t strum, size_t hop)
{
    return static_cast<double> (hop + 1) * corpus().hopSeconds[strum];
}

/** The lowest and highest the string's truth stood through readingSeconds up to t (from where
    the truth is known, once its first stretch is over). */
std::pair<double, double> truthSpanBefore (const recordedstrums::StringTruth& truth, double t)
{
    auto low = truth.lowAt (t), high = truth.highAt (t);
    for (auto then = t; then >= std::max (t - readingSeconds, truth.knownFrom()) - 1.0e-9; then -= 0.05)
    {
        low = std::min (low, truth.lowAt (then));
        high = std::max (high, truth.highAt (then));
    }
    return { low, high };
}

/** How far a reading lies outside the truth's span before it, signed; 0 within. */
double errorOf (const recordedstrums::StringTruth& truth, double t, double reading)
{
    const auto [low, high] = truthSpanBefore (truth, t);
    return reading < low ? reading - low : reading > high ? reading - high : 0.0;
}

/** Whether the string's truth has stood clearlyOffCents or more off target, on one side, all
    through the time a reading stands for. */
bool isClearlyOff (const recordedstrums::StringTruth& truth, double t)
{
    if (t < truth.times.front())
        return false;
    const auto [low, high] = truthSpanBefore (truth, t);
    return low >= clearlyOffCents || high <= -clearlyOffCents;
}

/** How one string of a strum was read. */
struct StringReading
{
    int judgedHops = 0;       ///< hops of the judged stretch
    int measuredHops = 0;     ///< ...in a strum, with the string measured
    std::vector<double> truths, spans; ///< the truth's middle and its span, over the judged hops
    /** The measured hops': cents, how far off the truth's span before them, and how far off the
        truth of their moment. */
    std::vector<double> readings, errors, errorsNow;
    double medianTruth = 0.0, medianSpan = 0.0, medianReading = 0.0, medianError = 0.0, medianErrorNow = 0.0;
    int inTuneWhileOff = 0;   ///< hops anywhere that show it in tune while it is clearly off
    double firstInTuneWhileOff = -1.0;
    double readingThen = 0.0, truthThen = 0.0;
};

StringReading readString (size_t s, size_t i)
{
    const auto& strum = corpus().strums[s];
    const auto& truth = corpus().truths[s][i];
    const auto& snapshots = corpus().snapshots[s];
    const auto index = static_cast<int> (i);
    StringReading r;

    for (size_t h = 0; h < snapshots.size(); ++h)
    {
        const auto& snapshot = snapshots[h];
        const auto t = hopTime (s, h);
        const auto measured = snapshot.strum && snapshot.isStringMeasured (index);
        const auto reading = static_cast<double> (snapshot.stringCents[i]);

        if (measured && std::abs (reading) <= inTuneCents && isClearlyOff (truth, t))
        {
            if (r.inTuneWhileOff++ == 0)
            {
                r.firstInTuneWhileOff = t - strum.leadMs / 1000.0;
                r.readingThen = reading;
                r.truthThen = truth.middleAt (t);
            }
        }

        if (t < strum.judgedFrom())
            continue;
        ++r.judgedHops;
        const auto [low, high] = truthSpanBefore (truth, t);
        r.truths.push_back (truth.middleAt (t));
        r.spans.push_back (high - low);
        if (! measured)
            continue;
        ++r.measuredHops;
        r.readings.push_back (reading);
        r.errors.push_back (errorOf (truth, t, reading));
        r.errorsNow.push_back (truth.errorAt (t, reading));
    }

    r.medianTruth = recorded::percentile (r.truths, 0.5);
    r.medianSpan = recorded::percentile (r.spans, 0.5);
    r.medianReading = recorded::percentile (r.readings, 0.5);
    r.medianError = recorded::percentile (r.errors, 0.5);
    r.medianErrorNow = recorded::percentile (r.errorsNow, 0.5);
    return r;
}
} // namespace

TEST_F (RecordedStrums, EveryStringReadsItsTruthAndNoStringOffShowsInTune)
{
    const auto& c = corpus();
    // Strings over the corpus: read within the tolerance (median), never measured, and shown in
    // tune on some hop while clearly off. What the analysis reaches today, so that it only gets
    // better; the strings that miss are printed above and named in the accuracy table.
    int strings = 0, withinTolerance = 0, neverMeasured = 0, inTuneWhileOff = 0, strumsSteadyWhileOff = 0;

    for (size_t s = 0; s < c.strums.size(); ++s)
    {
        const auto& strum = c.strums[s];
        SCOPED_TRACE (strum.name);
        std::printf ("%s: %s, %s %s, %.0f Hz\n", strum.name.c_str(), strum.instrument.c_str(), strum.family.c_str(), strum.tuning->name,
                     strum.sampleRate);
        std::printf ("  string      bend   truth  (span)  reading   error  (now)  measured  in tune while off\n");

        for (size_t i = 0; i < strum.strings.size(); ++i)
        {
            const auto& string = strum.strings[i];
            const auto& truth = c.truths[s][i];
            const auto label = std::to_string (i) + " " + noteName (string.midiNote);
            ASSERT_TRUE (truth.found && truth.hasTrack()) << label << ": no truth from " << string.aloneName;

            const auto r = readString (s, i);
            const auto share = static_cast<double> (r.measuredHops) / std::max (r.judgedHops, 1);
            std::printf ("  %-6s %+7.2f %+7.2f  (%4.2f)  %+7.2f %+7.2f %+6.2f  %7.1f%%  %d", label.c_str(), string.bendCents, r.medianTruth,
                         r.medianSpan, r.medianReading, r.medianError, r.medianErrorNow, 100.0 * share, r.inTuneWhileOff);
            if (r.inTuneWhileOff > 0)
                std::printf (" (first %.2f s after the strum: reads %+.2f, truth %+.2f)", r.firstInTuneWhileOff, r.readingThen, r.truthThen);
            std::printf ("\n");

            // Each reading against the truth of the second before it (0 within its span); the median
            // over the string's hops.
            ++strings;
            neverMeasured += r.measuredHops == 0 ? 1 : 0;
            withinTolerance += r.measuredHops > 0 && std::abs (r.medianError) <= toleranceCents ? 1 : 0;
            inTuneWhileOff += r.inTuneWhileOff > 0 ? 1 : 0;
        }

        // Nor is the strum as a whole steady while a string it measures is clearly off.
        const auto& snapshots = c.snapshots[s];
        int steadyWhileOff = 0;
        for (size_t h = 0; h < snapshots.size(); ++h)
            for (size_t i = 0; i < strum.strings.size(); ++i)
                if (snapshots[h].strum && snapshots[h].steady && snapshots[h].isStringMeasured (static_cast<int> (i))
                    && isClearlyOff (c.truths[s][i], hopTime (s, h)))
                {
                    ++steadyWhileOff;
                    break;
                }
        if (steadyWhileOff > 0)
            std::printf ("  steady on %d hops while a string measured is off\n", steadyWhileOff);
        strumsSteadyWhileOff += steadyWhileOff > 0 ? 1 : 0;
    }

    std::printf ("strings: %d; median within %.1f c: %d; never measured: %d; shown in tune while off: %d; strums steady while a "
                 "string is off: %d\n",
                 strings, toleranceCents, withinTolerance, neverMeasured, inTuneWhileOff, strumsSteadyWhileOff);
    EXPECT_GE (withinTolerance, 0.95 * strings);
    // Two strings lie under another string's partials through their whole series, within the
    // window's main lobe (the nylon B3 on the E2's third, sixth, ... partials; the nylon open G's
    // D4 on the D3's even ones): they are shown as not measured, never read off another string.
    EXPECT_LE (neverMeasured, 2);
    EXPECT_EQ (inTuneWhileOff, 0);
    EXPECT_LE (strumsSteadyWhileOff, 1);
}

// The main fields of a strum's snapshot (the strobe and the note read-out) show the string
// furthest out of tune of those measured: judged on the hops where the truth leaves no doubt which
// string that is.
TEST_F (RecordedStrums, TheStringFurthestOutOfTuneLeadsTheSnapshot)
{
    const auto& c = corpus();
    constexpr double clearMarginCents = 3.0;
    int strumsJudged = 0, allHops = 0, allShown = 0;

    for (size_t s = 0; s < c.strums.size(); ++s)
    {
        const auto& strum = c.strums[s];
        const auto& truths = c.truths[s];
        const auto& snapshots = c.snapshots[s];
        int hops = 0, shown = 0;
        std::string firstOther;

        for (size_t h = 0; h < snapshots.size(); ++h)
        {
            const auto& snapshot = snapshots[h];
            const auto t = hopTime (s, h);
            if (t < strum.judgedFrom() || ! snapshot.strum)
                continue;

            // The measured string whose truth (through the time a reading stands for) lies
            // furthest from target, by a clear margin over every other measured string's, or none.
            int furthest = -1;
            double nearestOfIt = 0.0, furthestOfFurthest = 0.0, furthestOfOthers = 0.0;
            for (size_t i = 0; i < truths.size(); ++i)
            {
                if (! snapshot.isStringMeasured (static_cast<int> (i)) || ! truths[i].hasTrack())
                    continue;
                const auto [low, high] = truthSpanBefore (truths[i], t);
                const auto nearest = low <= 0.0 && high >= 0.0 ? 0.0 : std::min (std::abs (low), std::abs (high));
                const auto furthestOfIt = std::max (std::abs (low), std::abs (high));
                if (furthest < 0 || nearest > nearestOfIt)
                {
                    furthestOfOthers = std::max (furthestOfOthers, furthestOfFurthest);
                    furthest = static_cast<int> (i);
                    nearestOfIt = nearest;
                    furthestOfFurthest = furthestOfIt;
                }
                else
                    furthestOfOthers = std::max (furthestOfOthers, furthestOfIt);
            }
            if (furthest < 0 || nearestOfIt - furthestOfOthers < clearMarginCents)
                continue;

            ++hops;
            if (snapshot.stringIndex == furthest)
            {
                ++shown;
                EXPECT_NEAR (snapshot.cents, snapshot.stringCents[static_cast<size_t> (furthest)], 0.01) << strum.name << " at " << t << " s";
            }
            else if (firstOther.empty())
                firstOther = "string " + std::to_string (snapshot.stringIndex) + " instead of " + std::to_string (furthest) + " at "
                             + std::to_string (t) + " s";
        }

        if (hops == 0)
            continue;
        ++strumsJudged;
        std::printf ("%-26s the string furthest out leads on %d of %d hops%s%s\n", strum.name.c_str(), shown, hops, firstOther.empty() ? "" : ", first miss: ",
                     firstOther.c_str());
        allHops += hops;
        allShown += shown;
    }
    EXPECT_GE (strumsJudged, 6);
    // Where the reading of the furthest string is itself off (an overdriven low E), another leads.
    EXPECT_GE (allShown, 0.85 * allHops) << allShown << " of " << allHops;
}

// The render and its truth: the same string (program, note, velocity) in two strums has the same
// truth but for the difference of their bends, whatever the sample rate. fluidsynth sets a voice's
// pitch in whole cents, so a bend lands up to a cent short of what was sent.
TEST_F (RecordedStrums, TheTruthFollowsTheBends)
{
    const auto& c = corpus();
    std::map<std::tuple<int, int, int>, std::vector<std::pair<size_t, size_t>>> same;
    for (size_t s = 0; s < c.strums.size(); ++s)
        for (size_t i = 0; i < c.strums[s].strings.size(); ++i)
        {
            const auto& string = c.strums[s].strings[i];
            if (c.truths[s][i].found)
                same[{ c.strums[s].program, string.midiNote, string.velocity }].emplace_back (s, i);
        }

    int pairs = 0, bentPairs = 0;
    for (const auto& [key, strings] : same)
        for (size_t a = 1; a < strings.size(); ++a)
        {
            const auto [s0, i0] = strings[0];
            const auto [s1, i1] = strings[a];
            const auto bend = c.strums[s1].strings[i1].bendCents - c.strums[s0].strings[i0].bendCents;
            const auto moved = c.truths[s1][i1].cents - c.truths[s0][i0].cents;
            EXPECT_NEAR (moved, bend, 1.25) << c.strums[s0].name << " string " << i0 << " against " << c.strums[s1].name << " string " << i1;
            ++pairs;
            bentPairs += std::abs (bend) > 3.0 ? 1 : 0;
        }
    EXPECT_GE (pairs, 15);
    EXPECT_GE (bentPairs, 5);
}
