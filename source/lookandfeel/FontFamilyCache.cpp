/*
 * Runs the family search under a once flag: the first getFamily() call fetches the installed names
 * and stores what choose() returns, and later calls hand back that stored string.
 */
#include "FontFamilyCache.h"

namespace tovrin
{
FontFamilyCache::FontFamilyCache (juce::StringArray candidatesIn, juce::String placeholderIn,
                                  InstalledFamilies installedFamiliesIn)
    : candidates (std::move (candidatesIn)), placeholder (std::move (placeholderIn)), installedFamilies (std::move (installedFamiliesIn))
{
}

const juce::String& FontFamilyCache::getFamily()
{
    std::call_once (searched, [this]
                    {
                        ++numSearches;
                        family = choose (candidates, installedFamilies(), placeholder); });
    return family;
}

juce::String FontFamilyCache::choose (const juce::StringArray& candidates, const juce::StringArray& installed,
                                      const juce::String& placeholder)
{
    // Priority comes from this outer loop: candidates A, B against installed B, A give A.
    for (const auto& candidate : candidates)
        if (installed.contains (candidate, false)) // case-sensitive: "consolas" is not "Consolas"
            return candidate;

    return placeholder;
}
} // namespace tovrin
