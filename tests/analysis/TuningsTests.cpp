// The tunings' string sets, checked against the notes as players write them, and the matching of a
// played pitch to its string.
#include "analysis/Tunings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/** "E2", "F#3" or "Eb1" as a MIDI note number (C-1 = 0). */
int midiNote (const std::string& name)
{
    static const int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    auto note = semitones[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#')
        ++note, ++i;
    else if (name[i] == 'b')
        --note, ++i;
    return note + 12 * (std::stoi (name.substr (i)) + 1);
}

std::vector<int> notesOf (const std::string& written)
{
    std::istringstream words (written);
    std::vector<int> notes;
    for (std::string w; words >> w;)
        notes.push_back (midiNote (w));
    return notes;
}
} // namespace

TEST (Tunings, EveryStringSetIsTheOneAPlayerWrites)
{
    struct Written
    {
        const char* name;
        tunings::Family family;
        const char* strings; ///< lowest string first
    };
    const Written written[] = {
        { "Standard", tunings::Family::guitar, "E2 A2 D3 G3 B3 E4" },
        { "Drop D", tunings::Family::guitar, "D2 A2 D3 G3 B3 E4" },
        { "Double Drop D", tunings::Family::guitar, "D2 A2 D3 G3 B3 D4" },
        { "DADGAD", tunings::Family::guitar, "D2 A2 D3 G3 A3 D4" },
        { "Open D", tunings::Family::guitar, "D2 A2 D3 F#3 A3 D4" },
        { "Open G", tunings::Family::guitar, "D2 G2 D3 G3 B3 D4" },
        { "Open E", tunings::Family::guitar, "E2 B2 E3 G#3 B3 E4" },
        { "Half Step Down", tunings::Family::guitar, "Eb2 Ab2 Db3 Gb3 Bb3 Eb4" },
        { "Whole Step Down", tunings::Family::guitar, "D2 G2 C3 F3 A3 D4" },
        { "Drop C", tunings::Family::guitar, "C2 G2 C3 F3 A3 D4" },
        { "Seven-String Standard", tunings::Family::guitar, "B1 E2 A2 D3 G3 B3 E4" },
        { "Four-String", tunings::Family::bass, "E1 A1 D2 G2" },
        { "Five-String", tunings::Family::bass, "B0 E1 A1 D2 G2" },
        { "Six-String", tunings::Family::bass, "B0 E1 A1 D2 G2 C3" },
        { "Drop D", tunings::Family::bass, "D1 A1 D2 G2" },
        { "Half Step Down", tunings::Family::bass, "Eb1 Ab1 Db2 Gb2" },
    };
    ASSERT_EQ (std::size (written), static_cast<size_t> (tunings::numFixedTunings));

    std::set<std::pair<int, std::string>> slugs;
    for (int t = 0; t < tunings::numFixedTunings; ++t)
    {
        const auto& tuning = tunings::fixedTunings[t];
        const auto& w = written[t];
        SCOPED_TRACE (w.name);
        EXPECT_STREQ (tuning.name, w.name);
        EXPECT_EQ (tuning.family, w.family);
        const auto notes = notesOf (w.strings);
        ASSERT_EQ (tuning.numStrings, static_cast<int> (notes.size()));
        ASSERT_LE (tuning.numStrings, tunings::maxStrings);
        for (int s = 0; s < tuning.numStrings; ++s)
            EXPECT_EQ (tuning.notes[static_cast<size_t> (s)], notes[static_cast<size_t> (s)]) << "string " << tuning.numStrings - s;

        // The command line's name: lower case, hyphens for spaces, one per tuning of a family.
        std::string slug;
        for (const char* c = w.name; *c != 0; ++c)
            slug += *c == ' ' ? '-' : static_cast<char> (std::tolower (static_cast<unsigned char> (*c)));
        EXPECT_EQ (tuning.slug, slug);
        EXPECT_TRUE (slugs.insert ({ static_cast<int> (tuning.family), slug }).second) << "a second " << slug;
    }
}

TEST (Tunings, APitchShowsItsOwnStringUpToNearlyHalfWayToItsNeighbour)
{
    // Every string of every tuning, at its target, 3 cents either side, with a sweetening offset,
    // and slack or sharp by 45 % of the way to its nearer neighbour: the string is named, and the
    // cents are the distance from its target plus offset.
    const double offsets[] = { 0.0, 1.5, -3.2, 0.4, -0.7, 2.0, -1.1, 0.9 };

    for (const auto& tuning : tunings::fixedTunings)
    {
        SCOPED_TRACE (tuning.name);
        for (int s = 0; s < tuning.numStrings; ++s)
        {
            SCOPED_TRACE ("string " + std::to_string (tuning.numStrings - s));
            const auto note = tuning.notes[static_cast<size_t> (s)];
            const auto nominal = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            const auto neighbourSemitones = [&] (int other)
            { return std::abs (tuning.notes[static_cast<size_t> (other)] - note); };
            auto nearest = 24;
            if (s > 0)
                nearest = std::min (nearest, neighbourSemitones (s - 1));
            if (s + 1 < tuning.numStrings)
                nearest = std::min (nearest, neighbourSemitones (s + 1));
            // Two strings of a set may share a note; then either may be named.
            if (nearest == 0)
                continue;

            const auto halfWay = 0.45 * 100.0 * nearest;
            for (const auto cents : { 0.0, 3.0, -3.0, halfWay, -halfWay })
            {
                for (const bool sweetened : { false, true })
                {
                    const auto* offsetTable = sweetened ? offsets : nullptr;
                    const auto offset = sweetened ? offsets[s] : 0.0;
                    const auto played = nominal * std::pow (2.0, (cents + offset) / 1200.0);
                    const auto match = tunings::nearestString (tuning.notes.data(), offsetTable, tuning.numStrings, played, 440.0, 0);
                    ASSERT_EQ (match.index, s) << cents << " cents, sweetened " << sweetened;
                    EXPECT_EQ (match.stringNumber, tuning.numStrings - s);
                    EXPECT_NEAR (match.cents, cents, 1.0e-9);
                    EXPECT_NEAR (match.targetHz, nominal * std::pow (2.0, offset / 1200.0), 1.0e-9);
                }
            }
        }
    }
}

TEST (Tunings, TheReferenceAndTranspositionMoveEveryTarget)
{
    const auto& standard = tunings::fixedTunings[0];
    // A4 at 442 Hz, and the whole set two semitones down: the low E string becomes a D2 at 442.
    const auto d2At442 = 442.0 * std::pow (2.0, (38 - 69) / 12.0);
    const auto match = tunings::nearestString (standard.notes.data(), nullptr, standard.numStrings, d2At442, 442.0, -2);
    EXPECT_EQ (match.stringNumber, 6);
    EXPECT_NEAR (match.cents, 0.0, 1.0e-9);
    EXPECT_NEAR (match.targetHz, d2At442, 1.0e-9);

    // A pitch that is not a positive number matches no string.
    for (const auto bad : { 0.0, -110.0, std::nan (""), HUGE_VAL })
        EXPECT_EQ (tunings::nearestString (standard.notes.data(), nullptr, standard.numStrings, bad, 440.0, 0).index, -1);
}
