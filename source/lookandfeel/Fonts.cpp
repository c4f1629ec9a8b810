/*
 * Supplies the look and feel's fonts. Two ordered name lists feed two function-local caches, and
 * each font request takes the cached family and scales the nominal size to a height. The header
 * typeface bypasses the caches.
 */
#include "Fonts.h"

#include "TovrinBinaryData.h"

namespace tovrin
{
namespace
{
    // A nominal size of 10 becomes a height of 11.2 here and 11.5 with the sans factor.
    constexpr float monoHeightFactor = 1.12f;
    constexpr float sansHeightFactor = 1.15f;
} // namespace

const juce::StringArray& monoCandidates()
{
    static const juce::StringArray names { "JetBrains Mono", "Cascadia Mono", "Consolas", "DejaVu Sans Mono",
                                           "Liberation Mono", "Courier New", "Menlo", "Monaco" };
    return names;
}

const juce::StringArray& sansCandidates()
{
    // With Segoe UI and Arial installed but not Inter, Segoe UI is chosen.
    static const juce::StringArray names { "Inter", "Segoe UI", "Roboto", "Helvetica Neue",
                                           "Arial", "DejaVu Sans", "Liberation Sans" };
    return names;
}

FontFamilyCache& monoFamilyCache()
{
    // Lives until the process exits, so every editor of every plug-in instance shares one search.
    static FontFamilyCache cache { monoCandidates(), juce::Font::getDefaultMonospacedFontName() };
    return cache;
}

FontFamilyCache& sansFamilyCache()
{
    // Calling sansCandidates() here builds the list before the cache copies it, so static
    // initialisation order cannot matter.
    static FontFamilyCache cache { sansCandidates(), juce::Font::getDefaultSansSerifFontName() };
    return cache;
}

const juce::String& monoFamily()
{
    return monoFamilyCache().getFamily();
}

const juce::String& sansFamily()
{
    return sansFamilyCache().getFamily();
}

juce::Font monoFont (float size)
{
    return juce::Font (juce::FontOptions (monoFamily(), size * monoHeightFactor, juce::Font::plain));
}

juce::Font sansFont (float size, bool bold)
{
    return juce::Font (juce::FontOptions (sansFamily(), size * sansHeightFactor, bold ? juce::Font::bold : juce::Font::plain));
}

juce::Typeface::Ptr headerTypeface()
{
    // Later calls return another counted reference to this one typeface.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        TovrinBinaryData::AudiowideRegular_ttf, static_cast<size_t> (TovrinBinaryData::AudiowideRegular_ttfSize));
    return typeface;
}
} // namespace tovrin
