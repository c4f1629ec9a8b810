// Real recorded notes, each moved onto the strings of every tuning by resampling, and read in that
// tuning: the string named is the one the note was tuned to. Skipped unless TOVRIN_RECORDED_NOTES
// names the folder of rendered notes (the recorded.* tests set it).
#include "common/RecordedNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace
{
/** The note moved by a ratio of frequencies (played faster or slower), by cubic interpolation. The
    notes' partials lie far below the rate's Nyquist frequency, where such interpolation is all
    but exact. */
std::vector<float> resampled (const std::vector<float>& in, double ratio)
{
    std::vector<float> out;
    const auto n = static_cast<double> (in.size());
    const auto at = [&] (long i) { return in[static_cast<size_t> (std::clamp<long> (i, 0, static_cast<long> (in.size()) - 1))]; };
    for (double position = 0.0; position < n - 2.0; position += ratio)
    {
        const auto i = static_cast<long> (position);
        const auto t = static_cast<float> (position - static_cast<double> (i));
        const auto y0 = at (i - 1), y1 = at (i), y2 = at (i + 1), y3 = at (i + 2);
        // Catmull-Rom.
        out.push_back (y1 + 0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0))));
    }
    return out;
}

struct Take
{
    const recorded::Note* note = nullptr;
    int tuning = 0;      ///< index into the fixed tunings
    int stringIndex = 0; ///< the string it is tuned to
};
} // namespace

TEST (RecordedStrings, NotesTunedToEveryStringOfEveryTuningNameTheirString)
{
    const auto* folder = std::getenv ("TOVRIN_RECORDED_NOTES");
    if (folder == nullptr)
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";
    const auto corpus = recorded::loadCorpus (folder);
    ASSERT_FALSE (corpus.empty());

    // For each string of each tuning, every program of the instrument whose nearest note lies
    // within a fourth of the string: that note, tuned to the string.
    std::vector<Take> takes;
    for (int t = 0; t < tunings::numFixedTunings; ++t)
    {
        const auto& tuning = tunings::fixedTunings[t];
        const auto bass = tuning.family == tunings::Family::bass;
        for (int s = 0; s < tuning.numStrings; ++s)
        {
            const auto target = tuning.notes[static_cast<size_t> (s)];
            std::map<std::string, const recorded::Note*> nearestOfProgram;
            for (const auto& note : corpus)
            {
                if ((note.name.rfind ("bass-", 0) == 0) != bass)
                    continue;
                auto& nearest = nearestOfProgram[note.instrument];
                if (std::abs (note.midiNote - target) <= 5
                    && (nearest == nullptr || std::abs (note.midiNote - target) < std::abs (nearest->midiNote - target)))
                    nearest = &note;
            }
            for (const auto& [program, note] : nearestOfProgram)
                if (note != nullptr)
                    takes.push_back ({ note, t, s });
        }
    }
    ASSERT_GT (takes.size(), 200u);

    struct Count
    {
        int hops = 0, named = 0, wrong = 0;
        std::vector<std::string> worst;
    };
    std::map<int, Count> perTuning;
    std::mutex lock;

    forEachInParallel (takes.size(), [&] (size_t i)
    {
        const auto& take = takes[i];
        const auto& tuning = tunings::fixedTunings[take.tuning];
        tunings::StringSet strings;
        strings.numStrings = tuning.numStrings;
        strings.notes = tuning.notes;

        const auto ratio = std::exp2 ((tuning.notes[static_cast<size_t> (take.stringIndex)] - take.note->midiNote) / 12.0);
        double hopSeconds = 0.0;
        const auto snapshots = recorded::analyse (resampled (take.note->samples, ratio), take.note->sampleRate, 500.0f, &hopSeconds, strings);

        int hops = 0, named = 0, wrong = 0;
        for (size_t h = 0; h < snapshots.size(); ++h)
        {
            if (static_cast<double> (h + 1) * hopSeconds < 0.25)
                continue;
            ++hops;
            named += snapshots[h].stringIndex == take.stringIndex ? 1 : 0;
            // Another string named (not merely no note yet, at a slow attack).
            wrong += snapshots[h].stringIndex >= 0 && snapshots[h].stringIndex != take.stringIndex ? 1 : 0;
        }

        const std::lock_guard<std::mutex> guard (lock);
        auto& count = perTuning[take.tuning];
        count.hops += hops;
        count.named += named;
        count.wrong += wrong;
        if (named < hops)
            count.worst.push_back (take.note->name + " as string " + std::to_string (tuning.numStrings - take.stringIndex) + ": "
                                   + std::to_string (hops - named) + " of " + std::to_string (hops) + " missed, "
                                   + std::to_string (wrong) + " on another string");
    });

    int allHops = 0, allNamed = 0;
    for (const auto& [t, count] : perTuning)
    {
        const auto& tuning = tunings::fixedTunings[t];
        const auto share = static_cast<double> (count.named) / std::max (count.hops, 1);
        std::string misses;
        for (const auto& w : count.worst)
            misses += "\n  " + w;
        std::printf ("%-22s %-6s %6d hops, right string on %.2f %%%s\n", tuning.name, tuning.family == tunings::Family::bass ? "bass" : "guitar",
                     count.hops, 100.0 * share, misses.c_str());
        // The hops missed are a slow attack's (slap and pop basses, overdriven guitars), before the
        // note is taken at all, and an octave slip or two at a slapped note's start.
        EXPECT_GE (share, 0.99) << tuning.name << misses;
        EXPECT_LE (count.wrong, count.hops / 200) << tuning.name << misses;
        allHops += count.hops;
        allNamed += count.named;
    }
    const auto all = static_cast<double> (allNamed) / std::max (allHops, 1);
    std::printf ("all: %d takes, %d hops, right string on %.2f %%\n", static_cast<int> (takes.size()), allHops, 100.0 * all);
    EXPECT_GE (all, 0.995);
}
