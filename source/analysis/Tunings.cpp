#include "Tunings.h"

#include <cmath>

namespace tunings
{
double targetHz (int midiNote, double offsetCents, double a4Hz, int transpose) noexcept
{
    return a4Hz * std::exp2 ((midiNote + transpose - 69 + offsetCents / 100.0) / 12.0);
}

StringMatch nearestString (const int* notes, const double* offsetsCents, int numStrings, double frequencyHz,
                           double a4Hz, int transpose) noexcept
{
    StringMatch match;

    if (! (frequencyHz > 0.0 && std::isfinite (frequencyHz)) || notes == nullptr)
        return match;

    for (int i = 0; i < numStrings; ++i)
    {
        const auto target = targetHz (notes[i], offsetsCents != nullptr ? offsetsCents[i] : 0.0, a4Hz, transpose);
        const auto cents = 1200.0 * std::log2 (frequencyHz / target);

        if (match.index < 0 || std::abs (cents) < std::abs (match.cents))
        {
            match.index = i;
            match.targetHz = target;
            match.cents = cents;
        }
    }

    if (match.index >= 0)
        match.stringNumber = numStrings - match.index;

    return match;
}
} // namespace tunings
