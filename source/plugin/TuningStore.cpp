/*
 * Keeps the sweetening offsets of each tuning, the notes of the custom tuning and the one held
 * string, all in atomics, so the analysis thread can build a StringSet for a hop while another
 * thread edits them. Lookups go through numStrings, which decides which string indexes exist for a
 * choice. The processor appends toValueTree's result to its saved state and gives it back to
 * fromValueTree, which resets everything before applying what it can read. Offsets are whole
 * tenths of a cent until stringSet converts them.
 */
#include "TuningStore.h"

#include <algorithm>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

bool isCustom (int choice) noexcept
{
    return choice == tunings::customChoice;
}

/** The saved name of a choice: its family and its command-line name, "guitar-drop-d". */
juce::String savedId (int choice)
{
    if (isCustom (choice))
        return "custom";

    // A choice without a fixed tuning gets an empty id, which fromValueTree skips. Saving by name
    // rather than by number keeps old states readable if the choices are renumbered.
    const auto* tuning = tunings::fixedTuningOfChoice (choice);
    if (tuning == nullptr)
        return {};

    return juce::String (tuning->family == tunings::Family::guitar ? "guitar-" : "bass-") + tuning->slug;
}

/** A list of whole numbers written one space apart, or nothing when the text is anything else or
    holds a number outside [lowest, highest]. */
std::vector<int> wholeNumbers (const juce::String& text, int lowest, int highest)
{
    juce::StringArray words;
    words.addTokens (text, " ", {});
    words.removeEmptyStrings();

    std::vector<int> numbers;
    for (const auto& w : words)
    {
        // The sign is set aside so that a lone "-" fails as empty. Six digits at most keep
        // getIntValue within an int. One bad word rejects the whole list, because a number's
        // position is its string index: "5 x 3" must not become "5 3".
        const auto digits = w.startsWithChar ('-') ? w.substring (1) : w;
        if (digits.isEmpty() || digits.length() > 6 || ! digits.containsOnly ("0123456789"))
            return {};

        const auto value = w.getIntValue();
        if (value < lowest || value > highest)
            return {};
        numbers.push_back (value);
    }

    return numbers;
}

juce::String writtenNumbers (const int* values, int count)
{
    juce::StringArray words;
    for (int i = 0; i < count; ++i)
        words.add (juce::String (values[i]));
    return words.joinIntoString (" ");
}
} // namespace

TuningStore::TuningStore()
{
    resetToDefaults();
}

void TuningStore::resetToDefaults() noexcept
{
    for (auto& tuning : offsets)
        for (auto& offset : tuning)
            offset.store (0, relaxed);

    // Slots beyond the default string count are filled too, so every slot holds a note.
    for (size_t i = 0; i < customNotes.size(); ++i)
        customNotes[i].store (tunings::defaultCustomTuning.notes[i], relaxed);
    customCount.store (tunings::defaultCustomTuning.numStrings, relaxed);
    held.store (-1, relaxed);
}

// A result of 0 means the choice has no strings of its own; stringNote, setOffsetTenths and
// setHeldString then refuse every index.
int TuningStore::numStrings (int tuningChoice) const noexcept
{
    if (isCustom (tuningChoice))
        return customStringCount();

    const auto* tuning = tunings::fixedTuningOfChoice (tuningChoice);
    return tuning != nullptr ? tuning->numStrings : 0;
}

int TuningStore::stringNote (int tuningChoice, int stringIndex) const noexcept
{
    if (stringIndex < 0 || stringIndex >= numStrings (tuningChoice))
        return -1;

    if (isCustom (tuningChoice))
        return customNote (stringIndex);

    // The pointer needs no null check: without a fixed tuning numStrings is 0, and the range test
    // above has already returned.
    return tunings::fixedTuningOfChoice (tuningChoice)->notes[static_cast<size_t> (stringIndex)];
}

int TuningStore::offsetTenths (int tuningChoice, int stringIndex) const noexcept
{
    if (tuningChoice < 0 || tuningChoice >= tunings::numChoices || stringIndex < 0 || stringIndex >= tunings::maxStrings)
        return 0;

    return offsets[static_cast<size_t> (tuningChoice)][static_cast<size_t> (stringIndex)].load (relaxed);
}

void TuningStore::setOffsetTenths (int tuningChoice, int stringIndex, int tenths) noexcept
{
    if (stringIndex < 0 || stringIndex >= numStrings (tuningChoice))
        return;

    // An offset beyond the limit is clamped here, whereas a saved list containing one is dropped
    // whole by wholeNumbers.
    offsets[static_cast<size_t> (tuningChoice)][static_cast<size_t> (stringIndex)].store (
        std::clamp (tenths, -maxOffsetTenths, maxOffsetTenths), relaxed);
}

int TuningStore::customStringCount() const noexcept
{
    return std::clamp (customCount.load (relaxed), tunings::minCustomStrings, tunings::maxStrings);
}

int TuningStore::customNote (int stringIndex) const noexcept
{
    if (stringIndex < 0 || stringIndex >= tunings::maxStrings)
        return -1;

    return customNotes[static_cast<size_t> (stringIndex)].load (relaxed);
}

bool TuningStore::setCustomStrings (const int* notes, int count) noexcept
{
    if (notes == nullptr || count < tunings::minCustomStrings || count > tunings::maxStrings)
        return false;

    // Every note is checked before the first store, so a refused call leaves the current tuning as
    // it was.
    for (int i = 0; i < count; ++i)
        if (notes[i] < tunings::lowestCustomNote || notes[i] > tunings::highestCustomNote)
            return false;

    // Fewer strings first, so that a hop in between never reads a note that is not set yet.
    customCount.store (std::min (count, customStringCount()), relaxed);
    for (int i = 0; i < tunings::maxStrings; ++i)
        customNotes[static_cast<size_t> (i)].store (i < count ? notes[i] : tunings::defaultCustomTuning.notes[static_cast<size_t> (i)], relaxed);
    // Strings that no longer exist lose their sweetening, so one added again later starts at 0.
    // The remaining strings keep theirs.
    for (int i = count; i < tunings::maxStrings; ++i)
        offsets[static_cast<size_t> (tunings::customChoice)][static_cast<size_t> (i)].store (0, relaxed);
    customCount.store (count, relaxed);

    // heldString gives -1 when the hold belongs to another tuning, so this releases just a custom
    // string that has gone.
    if (heldString (tunings::customChoice) >= count)
        held.store (-1, relaxed);
    return true;
}

void TuningStore::setHeldString (int tuningChoice, int stringIndex) noexcept
{
    const auto valid = stringIndex >= 0 && stringIndex < numStrings (tuningChoice);
    // Choice and string share one number, so a reader can't pair the choice of one hold with the
    // string of another. If maxStrings were 8, string 2 of choice 3 would be stored as 26, and 26
    // / 8 and 26 % 8 give both back. An invalid string releases the hold, whichever tuning it was
    // in.
    held.store (valid ? tuningChoice * tunings::maxStrings + stringIndex : -1, relaxed);
}

int TuningStore::heldString (int tuningChoice) const noexcept
{
    // Loaded once, so that the test and the remainder work on the same hold.
    const auto h = held.load (relaxed);
    return h >= 0 && h / tunings::maxStrings == tuningChoice ? h % tunings::maxStrings : -1;
}

tunings::StringSet TuningStore::stringSet (int tuningChoice, int instrumentChoice) const noexcept
{
    tunings::StringSet set;

    if (! tunings::instrumentOffers (instrumentChoice, tuningChoice))
        return set;

    // The count is read once, so the loop and set.numStrings agree even if the custom tuning
    // changes meanwhile.
    const auto n = numStrings (tuningChoice);
    for (int i = 0; i < n; ++i)
    {
        const auto index = static_cast<size_t> (i);
        set.notes[index] = stringNote (tuningChoice, i);
        // Dividing by 10.0 keeps the fraction: 25 tenths become 2.5 cents.
        set.offsetsCents[index] = offsetTenths (tuningChoice, i) / 10.0;
    }

    set.numStrings = n;
    set.heldString = heldString (tuningChoice);
    return set;
}

juce::ValueTree TuningStore::toValueTree() const
{
    juce::ValueTree tree (treeType);

    for (int choice = 0; choice < tunings::numChoices; ++choice)
    {
        const auto n = std::min (numStrings (choice), tunings::maxStrings);
        if (n == 0)
            continue;

        int tenths[tunings::maxStrings] {};
        bool sweetened = false;
        for (int i = 0; i < n; ++i)
        {
            tenths[i] = offsetTenths (choice, i);
            sweetened = sweetened || tenths[i] != 0;
        }

        // A fixed tuning with all offsets at 0 is left out, since loading resets to 0 anyway. The
        // custom one is written regardless, because its notes have to be kept. The held string is
        // not saved.
        if (! sweetened && ! isCustom (choice))
            continue;

        juce::ValueTree strings ("STRINGS");
        strings.setProperty ("id", savedId (choice), nullptr);
        if (isCustom (choice))
        {
            int notes[tunings::maxStrings] {};
            for (int i = 0; i < n; ++i)
                notes[i] = customNote (i);
            strings.setProperty ("notes", writtenNumbers (notes, n), nullptr);
        }
        strings.setProperty ("offsets", writtenNumbers (tenths, n), nullptr);
        tree.appendChild (strings, nullptr);
    }

    return tree;
}

void TuningStore::fromValueTree (const juce::ValueTree& tree)
{
    // Resetting first puts whatever the tree lacks, or holds in unreadable form, at its default,
    // and releases the held string.
    resetToDefaults();

    if (! tree.hasType (treeType))
        return;

    for (int choice = 0; choice < tunings::numChoices; ++choice)
    {
        const auto id = savedId (choice);
        if (id.isEmpty())
            continue;

        const auto strings = tree.getChildWithProperty ("id", id);
        if (! strings.isValid() || ! strings.hasType ("STRINGS"))
            continue;

        const auto tenths = wholeNumbers (strings.getProperty ("offsets").toString(), -maxOffsetTenths, maxOffsetTenths);
        const auto n = static_cast<int> (tenths.size());

        if (isCustom (choice))
        {
            const auto notes = wholeNumbers (strings.getProperty ("notes").toString(), tunings::lowestCustomNote, tunings::highestCustomNote);
            // Both lists must have the same length before anything is stored. The notes go in
            // ahead of the offsets because setOffsetTenths checks each index against the custom
            // string count set here.
            if (static_cast<int> (notes.size()) != n || ! setCustomStrings (notes.data(), n))
                continue;
        }
        else if (n != numStrings (choice))
        {
            // A list of the wrong length can't be matched to strings, so five offsets for a
            // six-string tuning are all ignored and it stays unsweetened.
            continue;
        }

        for (int i = 0; i < n; ++i)
            setOffsetTenths (choice, i, tenths[static_cast<size_t> (i)]);
    }
}
