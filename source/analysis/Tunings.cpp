/*
 * Turns tuning choices and played notes into target frequencies, permitted choices, list names and
 * string indices. It keeps no state, so the functions may be called in any order; choices are
 * looked up through the fixed tunings' table, and string matching works on whole notes alone.
 */
#include "Tunings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tunings
{
double targetHz (int midiNote, double offsetCents, double a4Hz, int transpose) noexcept
{
    // Note 40 at A4 = 440 with no offset or transposition gives 440 * 2^(-29/12), about 82.41 Hz.
    return a4Hz * std::exp2 ((midiNote + transpose - 69 + offsetCents / 100.0) / 12.0);
}

bool instrumentOffers (int instrumentChoice, int tuningChoice) noexcept
{
    if (tuningChoice == chromaticChoice || tuningChoice == customChoice)
        return true;

    // Chromatic and Custom have already returned, so null here means a choice out of range.
    const auto* tuning = fixedTuningOfChoice (tuningChoice);
    if (tuning == nullptr)
        return false;

    switch (static_cast<Instrument> (instrumentChoice))
    {
        case Instrument::guitar: return tuning->family == Family::guitar;
        case Instrument::bass: return tuning->family == Family::bass;
        case Instrument::wide: return true;
    }

    return false;
}

const char* hostChoiceName (int choice) noexcept
{
    // Spelled out so that a host's list reads the same whatever this table's order of families.
    static constexpr const char* names[] = {
        "Chromatic",
        "Guitar Standard", "Guitar Drop D", "Guitar Double Drop D", "Guitar DADGAD", "Guitar Open D", "Guitar Open G",
        "Guitar Open E", "Guitar Half Step Down", "Guitar Whole Step Down", "Guitar Drop C", "Guitar Seven-String Standard",
        "Bass Four-String", "Bass Five-String", "Bass Six-String", "Bass Drop D", "Bass Half Step Down",
        "Custom",
    };
    // This checks the count only: names[i] must still match fixedTunings[i - 1].
    static_assert (std::size (names) == static_cast<size_t> (numChoices));
    return choice >= 0 && choice < numChoices ? names[choice] : "";
}

int stringForNote (const StringSet& strings, int midiNote) noexcept
{
    const auto n = std::min (strings.numStrings, maxStrings);
    if (n <= 0 || midiNote < 0)
        return -1;

    if (strings.heldString >= 0 && strings.heldString < n)
    {
        // Held note 40 accepts 28 to 52; beyond that the answer is -1, not the nearest other
        // string.
        const auto away = std::abs (midiNote - strings.notes[static_cast<size_t> (strings.heldString)]);
        return away <= 12 ? strings.heldString : -1;
    }

    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto index = static_cast<size_t> (i);
        // Sweetening is a matter of cents: the notes alone decide. A tie goes to the higher string.
        const auto distance = std::abs (midiNote - strings.notes[index]);
        // Between 55 and 59, note 57 goes to 59. Of two strings with equal notes, the first stays.
        if (best < 0 || distance < bestDistance
            || (distance == bestDistance && strings.notes[index] > strings.notes[static_cast<size_t> (best)]))
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}
} // namespace tunings
