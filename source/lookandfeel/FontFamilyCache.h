#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace tovrin
{
/** Chooses a font family from a priority list of candidates once, and keeps the choice.

    The first candidate that is installed under exactly its name (case-sensitive, whole name) wins,
    whatever order the installed names come in; with none installed the placeholder (one of the
    framework's default-family names) is used. Asking for the installed names is slow, so it
    happens on the first getFamily() call only.
*/
class FontFamilyCache
{
public:
    /** Lists the installed family names; the real one is juce::Font::findAllTypefaceNames. */
    using InstalledFamilies = std::function<juce::StringArray()>;

    FontFamilyCache (juce::StringArray candidates, juce::String placeholder,
                     InstalledFamilies installedFamilies = &juce::Font::findAllTypefaceNames);

    /** The chosen family. Any thread: the first caller searches, callers that arrive meanwhile
        wait for it, later callers only read. */
    const juce::String& getFamily();

    /** How many times the installed names were asked for (0 before first use, then 1). */
    int getNumSearches() const noexcept { return numSearches.load(); }

    /** The choice rule on its own: the first of candidates that equals one of installed exactly,
        else placeholder. */
    static juce::String choose (const juce::StringArray& candidates, const juce::StringArray& installed,
                                const juce::String& placeholder);

private:
    const juce::StringArray candidates;
    const juce::String placeholder;
    const InstalledFamilies installedFamilies;

    std::once_flag searched;
    juce::String family;
    std::atomic<int> numSearches { 0 };

    JUCE_DECLARE_NON_COPYABLE (FontFamilyCache)
};
} // namespace tovrin
