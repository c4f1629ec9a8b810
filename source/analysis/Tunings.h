#pragma once

#include <array>
#include <cstddef>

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

/** A string's target frequency: its note against the reference A4, transposed, and sweetened by
    its offset in cents. */
double targetHz (int midiNote, double offsetCents, double a4Hz, int transpose) noexcept;

/** Which string of a set a played pitch belongs to, and how far it lies from that string's
    target. */
struct StringMatch
{
    int index = -1;        ///< from 0 for the lowest string; -1 when nothing matches
    int stringNumber = 0;  ///< as players count them: 1 for the highest string
    double targetHz = 0.0;
    double cents = 0.0;    ///< the pitch's distance from the target, positive when sharp
};

/** The string whose target (with its offset) lies nearest to frequencyHz on a scale of pitch, so
    that a string up to about half the interval to its neighbour away shows as itself. offsetsCents
    may be null (no sweetening). No string matches a pitch that is not a positive number. */
StringMatch nearestString (const int* notes, const double* offsetsCents, int numStrings, double frequencyHz,
                           double a4Hz, int transpose) noexcept;
} // namespace tunings
