/*
 * Draws bevels into a small transparent image and reads single pixels back, so the tests pin which
 * pixels an edge covers, which tone wins at the corners and how alpha scales both tones. Each test
 * goes through one helper that paints onto a fresh image, so no state passes between cases.
 */
#include "PixelProbe.h"
#include "lookandfeel/Bevel.h"
#include "lookandfeel/Palette.h"

#include <gtest/gtest.h>

namespace
{
using pixel_probe::near;

// The image starts fully transparent, so an alpha of 0 at a pixel shows that nothing was painted
// there.
juce::Image drawn (juce::Rectangle<float> r, bool raised, float alpha)
{
    juce::Image image (juce::Image::ARGB, 12, 8, true);
    juce::Graphics g (image);
    tovrin::drawBevel (g, r, raised, alpha);
    return image;
}

TEST (Bevel, LightsTheTopLeftOfARaisedEdgeAndTheBottomRightOfASunkenOne)
{
    const auto light = tovrin::Palette::bevelLight;
    const auto dark = tovrin::Palette::well;

    for (const auto raised : { true, false })
    {
        SCOPED_TRACE (raised ? "raised" : "sunken");
        const auto first = raised ? light : dark;
        const auto second = raised ? dark : light;

        // The edge of (2, 2, 6, 4) runs along x = 2..7 and y = 2..5.
        const auto image = drawn ({ 2.0f, 2.0f, 6.0f, 4.0f }, raised, 1.0f);

        // Stops at x = 6 because the corner (7, 2) belongs to the right column, which carries the
        // second tone.
        for (int x = 2; x <= 6; ++x)
            EXPECT_PIXEL (image, x, 2, first, 0);
        for (int y = 3; y <= 4; ++y)
            EXPECT_PIXEL (image, 2, y, first, 0);
        for (int x = 2; x <= 7; ++x)
            EXPECT_PIXEL (image, x, 5, second, 0); // bottom row, both bottom corners included
        for (int y = 2; y <= 5; ++y)
            EXPECT_PIXEL (image, 7, y, second, 0); // right column, top-right corner included

        // Inside and outside stay untouched.
        for (int x = 3; x <= 6; ++x)
            for (int y = 3; y <= 4; ++y)
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        for (int x = 0; x < 12; ++x)
        {
            EXPECT_EQ (image.getPixelAt (x, 1).getAlpha(), 0) << x;
            EXPECT_EQ (image.getPixelAt (x, 6).getAlpha(), 0) << x;
        }
        EXPECT_EQ (image.getPixelAt (1, 3).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (8, 3).getAlpha(), 0);
    }
}

TEST (Bevel, MultipliesTheAlphaOfBothTones)
{
    struct Case
    {
        float alpha;
        int expectedAlphaByte;
    };
    // 0.5 x 255 = 127.5 rounds up to 128, and a factor of 2 must saturate at 255 rather than wrap.
    const Case cases[] = { { 0.5f, 128 }, { 2.0f, 255 }, { 0.0f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.alpha);
        const auto image = drawn ({ 2.0f, 2.0f, 6.0f, 4.0f }, true, c.alpha);
        EXPECT_EQ (image.getPixelAt (3, 2).getAlpha(), c.expectedAlphaByte); // light, top edge
        EXPECT_EQ (image.getPixelAt (3, 5).getAlpha(), c.expectedAlphaByte); // dark, bottom edge

        // A pixel with alpha 0 has no colour left to compare. At alpha 128 the 8-bit premultiplied
        // storage loses some precision, hence near instead of equality.
        if (c.expectedAlphaByte > 0)
        {
            EXPECT_TRUE (near (image.getPixelAt (3, 2).withAlpha (1.0f), tovrin::Palette::bevelLight, 3));
            EXPECT_TRUE (near (image.getPixelAt (3, 5).withAlpha (1.0f), tovrin::Palette::well, 3));
        }
    }
}

// Top and bottom rows fall on the same y = 2, so the tone painted last is the one left.
TEST (Bevel, AOnePixelHighEdgeEndsInTheSecondTone)
{
    const auto image = drawn ({ 2.0f, 2.0f, 6.0f, 1.0f }, true, 1.0f);

    for (int x = 2; x <= 7; ++x)
        EXPECT_PIXEL (image, x, 2, tovrin::Palette::well, 0);
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (3, 1).getAlpha(), 0);
}
} // namespace
