/*
 * Checks the shared fonts the program draws with: the scaled mono and sans fonts, the families
 * behind them and the embedded header typeface. The families come from the machine's real fonts
 * through process-wide caches, so the expectations are worded to hold whichever fonts are
 * installed.
 */
#include "lookandfeel/Fonts.h"

#include <gtest/gtest.h>

namespace
{
TEST (Fonts, MonoAndSansFontsScaleTheNominalSize)
{
    const auto mono = tovrin::monoFont (10.0f);
    EXPECT_EQ (mono.getTypefaceName(), tovrin::monoFamily());
    // Mono heights are the nominal size times 1.12, sans heights times 1.15: 10 gives 11.2 and 14
    // gives 16.1.
    EXPECT_FLOAT_EQ (mono.getHeight(), 11.2f);
    EXPECT_FALSE (mono.isBold());

    const auto sans = tovrin::sansFont (14.0f);
    EXPECT_EQ (sans.getTypefaceName(), tovrin::sansFamily());
    EXPECT_FLOAT_EQ (sans.getHeight(), 16.1f);
    EXPECT_FALSE (sans.isBold());

    const auto bold = tovrin::sansFont (14.0f, true);
    EXPECT_FLOAT_EQ (bold.getHeight(), 16.1f);
    EXPECT_TRUE (bold.isBold());
}

TEST (Fonts, TheProcessWideFamiliesAreInstalledCandidatesOrThePlaceholders)
{
    const auto installed = juce::Font::findAllTypefaceNames();

    const auto& mono = tovrin::monoFamily();
    // A machine with none of the candidates must yield the placeholder; otherwise the name has to
    // be both a candidate and installed.
    EXPECT_TRUE (mono == juce::Font::getDefaultMonospacedFontName()
                 || (tovrin::monoCandidates().contains (mono) && installed.contains (mono)))
        << mono;

    const auto& sans = tovrin::sansFamily();
    EXPECT_TRUE (sans == juce::Font::getDefaultSansSerifFontName()
                 || (tovrin::sansCandidates().contains (sans) && installed.contains (sans)))
        << sans;

    // However many fonts are asked for, the installed families are listed once per process.
    for (int i = 0; i < 20; ++i)
    {
        tovrin::monoFont (static_cast<float> (i));
        tovrin::sansFont (static_cast<float> (i), i % 2 == 0);
    }
    // The count is exactly 1 even if earlier tests used the fonts, because the cache outlives each
    // test.
    EXPECT_EQ (tovrin::monoFamilyCache().getNumSearches(), 1);
    EXPECT_EQ (tovrin::sansFamilyCache().getNumSearches(), 1);
}

TEST (Fonts, TheHeaderTypefaceIsTheEmbeddedAudiowideMadeOnce)
{
    const auto typeface = tovrin::headerTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Audiowide");
    EXPECT_EQ (typeface->getStyle(), "Regular");
    // Comparing addresses shows that the second call returns the same object, not an equal copy.
    EXPECT_EQ (tovrin::headerTypeface().get(), typeface.get());

    // It has real outlines: the brand words take up room and leave ink.
    const juce::Font font (juce::FontOptions (typeface).withHeight (31.68f));
    EXPECT_GT (juce::GlyphArrangement::getStringWidth (font, "grell"), 40.0f);

    // Cleared to transparent, so any alpha found later comes from the text.
    juce::Image image (juce::Image::ARGB, 120, 50, true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("grell", image.getBounds(), juce::Justification::centred, false);
    }
    // Counts fully covered pixels only; the smoothed edges of the letters have lower alpha and are
    // left out.
    auto opaque = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            opaque += image.getPixelAt (x, y).getAlpha() == 255 ? 1 : 0;
    EXPECT_GT (opaque, 100);
}
} // namespace
