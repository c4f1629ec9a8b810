#pragma once

#include <array>
#include <cstddef>
#include <string_view>

/** The string sets a player tunes to, each string with its own target note, and the matching of a
    played pitch to the nearest string of a set.

    Plain data and arithmetic with no state, for the analysis and for the tools alike.
*/
namespace tunings
{
enum class Family
{
    guitar,
    bass,
};

/** The most strings a tuning has. */
constexpr int maxStrings = 8;

struct Tuning
{
    const char* name; ///< as the player reads it
    const char* slug; ///< the name in lower case with hyphens for spaces, for the command line
    Family family;
    int numStrings;
    std::array<int, maxStrings> notes; ///< MIDI note numbers, lowest string first
};

/** The fixed tunings, guitar then bass, each list in the order a player meets them. */
inline constexpr Tuning fixedTunings[] = {
    { "Standard", "standard", Family::guitar, 6, { 40, 45, 50, 55, 59, 64 } },
    { "Drop D", "drop-d", Family::guitar, 6, { 38, 45, 50, 55, 59, 64 } },
    { "Double Drop D", "double-drop-d", Family::guitar, 6, { 38, 45, 50, 55, 59, 62 } },
    { "DADGAD", "dadgad", Family::guitar, 6, { 38, 45, 50, 55, 57, 62 } },
    { "Open D", "open-d", Family::guitar, 6, { 38, 45, 50, 54, 57, 62 } },
    { "Open G", "open-g", Family::guitar, 6, { 38, 43, 50, 55, 59, 62 } },
    { "Open E", "open-e", Family::guitar, 6, { 40, 47, 52, 56, 59, 64 } },
    { "Half Step Down", "half-step-down", Family::guitar, 6, { 39, 44, 49, 54, 58, 63 } },
    { "Whole Step Down", "whole-step-down", Family::guitar, 6, { 38, 43, 48, 53, 57, 62 } },
    { "Drop C", "drop-c", Family::guitar, 6, { 36, 43, 48, 53, 57, 62 } },
    { "Seven-String Standard", "seven-string-standard", Family::guitar, 7, { 35, 40, 45, 50, 55, 59, 64 } },
    { "Four-String", "four-string", Family::bass, 4, { 28, 33, 38, 43 } },
    { "Five-String", "five-string", Family::bass, 5, { 23, 28, 33, 38, 43 } },
    { "Six-String", "six-string", Family::bass, 6, { 23, 28, 33, 38, 43, 48 } },
    { "Drop D", "drop-d", Family::bass, 4, { 26, 33, 38, 43 } },
    { "Half Step Down", "half-step-down", Family::bass, 4, { 27, 32, 37, 42 } },
};

constexpr int numFixedTunings = static_cast<int> (sizeof (fixedTunings) / sizeof (fixedTunings[0]));

/** The host's "tuning" choice: Chromatic first, then the fixed tunings in their table's order,
    then the player's own. A saved choice is its index, so new tunings only ever go at the end. */
constexpr int chromaticChoice = 0;
constexpr int customChoice = numFixedTunings + 1;
constexpr int numChoices = numFixedTunings + 2;

/** The fixed tuning a choice stands for, or null for Chromatic, Custom and anything out of range. */
constexpr const Tuning* fixedTuningOfChoice (int choice) noexcept
{
    return choice > chromaticChoice && choice <= numFixedTunings ? &fixedTunings[choice - 1] : nullptr;
}

/** The fixed tuning of a family by its command-line name, or null. */
constexpr const Tuning* findFixedTuning (Family family, std::string_view slug) noexcept
{
    for (const auto& tuning : fixedTunings)
        if (tuning.family == family && slug == tuning.slug)
            return &tuning;
    return nullptr;
}

/** The host's "instrument" choice: which tunings it offers and matches. */
enum class Instrument
{
    guitar = 0,
    bass = 1,
    wide = 2,
};

/** Whether the instrument offers a choice: Chromatic and Custom belong to every instrument, Wide
    offers every tuning. */
bool instrumentOffers (int instrumentChoice, int tuningChoice) noexcept;

/** The name a host lists a choice under: "Chromatic", "Guitar Drop D", "Bass Drop D", "Custom". */
const char* hostChoiceName (int choice) noexcept;

/** The player's own tuning, as it is before any is made: the guitar's standard six strings. */
inline constexpr Tuning defaultCustomTuning { "Custom", "custom", Family::guitar, 6, { 40, 45, 50, 55, 59, 64 } };
constexpr int minCustomStrings = 4;
/** A string's note in the player's own tuning lies within these (B-1 to C8). */
constexpr int lowestCustomNote = 11;
constexpr int highestCustomNote = 108;
/** The sweetening of a string, in cents either way. */
constexpr double maxOffsetCents = 50.0;

/** What a hop measures against: the strings of the tuning in use with their offsets, and the
    string held for restringing. No strings means the chromatic scale. Plain data, copied whole. */
struct StringSet
{
    int numStrings = 0;
    std::array<int, maxStrings> notes {};          ///< MIDI note numbers, lowest string first
    std::array<double, maxStrings> offsetsCents {}; ///< sweetening per string
    int heldString = -1; ///< index (0 for the lowest) of the string held whatever is played; -1 for none

    bool isChromatic() const noexcept { return numStrings <= 0; }
};

/** A string's target frequency: its note against the reference A4, transposed, and sweetened by
    its offset in cents. */
double targetHz (int midiNote, double offsetCents, double a4Hz, int transpose) noexcept;

/** The string a played note belongs to: the held string if one is held (and the note lies within
    an octave of it), else the string whose note lies nearest, a tie going to the higher string (a slack string is
    the likelier). -1 for none. */
int stringForNote (const StringSet& strings, int midiNote) noexcept;
} // namespace tunings
