#pragma once

#include "analysis/Tunings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

/** What the tunings hold beyond the host's "tuning" choice: each tuning's sweetening (an offset per
    string in tenths of a cent), the player's own tuning, and the string held for restringing.

    Written on the message thread (the editor, a restored state), read by the analysis thread once
    a hop: every value is an atomic of its own, so a hop never waits and never reads a torn value
    (at worst one hop sees half of a change the player is making). The sweetening and the player's
    tuning are saved with the plug-in's state; the held string is not.
*/
class TuningStore
{
public:
    /** The sweetening lies within +/- this many tenths of a cent. */
    static constexpr int maxOffsetTenths = 500;

    TuningStore();

    /** Offsets of the given choice's strings (Chromatic has none), lowest string first. */
    int offsetTenths (int tuningChoice, int stringIndex) const noexcept;
    /** Clamped to +/- maxOffsetTenths; ignored for a string the tuning does not have. */
    void setOffsetTenths (int tuningChoice, int stringIndex, int tenths) noexcept;

    /** The player's own tuning: its strings' notes, lowest first. */
    int customStringCount() const noexcept;
    int customNote (int stringIndex) const noexcept;
    /** Ignored (returning false) unless count lies within 4 to 8 and every note within the range
        a string can have. The strings keep their offsets by position; one added starts at 0. */
    bool setCustomStrings (const int* notes, int count) noexcept;

    /** Holds the tuner on one string of a tuning (or none with -1); let go when the tuning changes. */
    void setHeldString (int tuningChoice, int stringIndex) noexcept;
    /** The string held in the given tuning, or -1. */
    int heldString (int tuningChoice) const noexcept;

    /** How many strings a choice has: 0 for Chromatic (and anything out of range). */
    int numStrings (int tuningChoice) const noexcept;
    /** The note of a choice's string. */
    int stringNote (int tuningChoice, int stringIndex) const noexcept;

    /** What a hop measures against for these host choices: no strings for Chromatic, or for a
        tuning the instrument does not offer. Analysis thread; allocates nothing. */
    tunings::StringSet stringSet (int tuningChoice, int instrumentChoice) const noexcept;

    /** Every offset at 0 and the player's tuning as it starts; nothing held. */
    void resetToDefaults() noexcept;

    /** The saved part: a "TUNINGS" tree with one "STRINGS" child for each tuning whose sweetening
        is not all 0, and one for the player's tuning always, in the choices' order. */
    juce::ValueTree toValueTree() const;
    /** Restores what toValueTree saved. Whatever is missing, unknown or not well formed (a wrong
        count, a value out of range or not a whole number) leaves that tuning at its defaults. */
    void fromValueTree (const juce::ValueTree& tree);

    static constexpr const char* treeType = "TUNINGS";

private:
    std::array<std::array<std::atomic<int>, tunings::maxStrings>, tunings::numChoices> offsets;
    std::array<std::atomic<int>, tunings::maxStrings> customNotes;
    std::atomic<int> customCount { tunings::defaultCustomTuning.numStrings };
    /** tuningChoice * maxStrings + string, or -1. */
    std::atomic<int> held { -1 };
};
