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

TEST (Tunings, ANoteBelongsToItsNearestStringATieToTheHigherAndAHeldStringTakesAnOctave)
{
    tunings::StringSet dadgad;
    dadgad.numStrings = 6;
    dadgad.notes = { 38, 45, 50, 55, 57, 62 }; // D2 A2 D3 G3 A3 D4

    struct MatchCase
    {
        int note;
        int held;
        int expected;
    };
    const MatchCase cases[] = {
        { 38, -1, 0 }, { 36, -1, 0 }, { 41, -1, 0 }, { 42, -1, 1 }, // D2, C2, F2, F#2
        { 56, -1, 4 },  // G#3 lies a semitone from G3 and from A3: the higher, a slack A string
        { 55, -1, 3 }, { 60, -1, 5 }, { 74, -1, 5 }, { 20, -1, 0 },
        { 50, 5, 5 }, { 62 - 12, 5, 5 }, { 62 + 12, 5, 5 }, { 62 - 13, 5, -1 }, { 62 + 13, 5, -1 },
        { 38, 6, 0 }, // a held string the set does not have holds nothing
        { -1, -1, -1 },
    };

    for (const auto& c : cases)
    {
        dadgad.heldString = c.held;
        EXPECT_EQ (tunings::stringForNote (dadgad, c.note), c.expected) << "note " << c.note << ", held " << c.held;
    }

    tunings::StringSet chromatic;
    EXPECT_EQ (tunings::stringForNote (chromatic, 40), -1);
}

TEST (Tunings, TheReferenceTranspositionAndSweeteningMoveEveryTarget)
{
    // A4 at 442 Hz, and the whole set two semitones down: the low E string becomes a D2 at 442;
    // 1.5 cents sweeter, it lies 1.5 cents above that.
    const auto d2At442 = 442.0 * std::pow (2.0, (38 - 69) / 12.0);
    EXPECT_NEAR (tunings::targetHz (40, 0.0, 442.0, -2), d2At442, 1.0e-9);
    EXPECT_NEAR (tunings::targetHz (40, 1.5, 442.0, -2), d2At442 * std::pow (2.0, 1.5 / 1200.0), 1.0e-9);
}

TEST (Tunings, TheHostsChoicesKeepTheirPlacesAndEachInstrumentOffersItsOwn)
{
    // Saved states and automation hold a choice's index: these must never move.
    EXPECT_STREQ (tunings::hostChoiceName (0), "Chromatic");
    EXPECT_STREQ (tunings::hostChoiceName (1), "Guitar Standard");
    EXPECT_STREQ (tunings::hostChoiceName (11), "Guitar Seven-String Standard");
    EXPECT_STREQ (tunings::hostChoiceName (12), "Bass Four-String");
    EXPECT_STREQ (tunings::hostChoiceName (16), "Bass Half Step Down");
    EXPECT_STREQ (tunings::hostChoiceName (17), "Custom");
    EXPECT_STREQ (tunings::hostChoiceName (18), "");

    for (int choice = 1; choice < tunings::customChoice; ++choice)
    {
        const auto* tuning = tunings::fixedTuningOfChoice (choice);
        ASSERT_NE (tuning, nullptr);
        const auto guitar = tuning->family == tunings::Family::guitar;
        // The host's name is the family and the tuning's own name.
        EXPECT_EQ (std::string (tunings::hostChoiceName (choice)), std::string (guitar ? "Guitar " : "Bass ") + tuning->name);
        EXPECT_EQ (tunings::instrumentOffers (0, choice), guitar);
        EXPECT_EQ (tunings::instrumentOffers (1, choice), ! guitar);
        EXPECT_TRUE (tunings::instrumentOffers (2, choice));
    }

    for (int instrument = 0; instrument < 3; ++instrument)
    {
        EXPECT_TRUE (tunings::instrumentOffers (instrument, tunings::chromaticChoice));
        EXPECT_TRUE (tunings::instrumentOffers (instrument, tunings::customChoice));
        EXPECT_FALSE (tunings::instrumentOffers (instrument, tunings::numChoices));
    }
}
