// Stripes filled in one pass against the renderer filling each stripe alone, on the same picture:
// the pixels must be the same, byte for byte, at any scale and place, over any colours beneath.
#include "lookandfeel/PixelProbe.h"
#include "lookandfeel/StripeFill.h"

#include <gtest/gtest.h>

namespace
{
constexpr float cornerSize = 5.0f;

// What lies beneath the stripes: noise (every row unlike the others), one plain colour (every row
// alike), that colour with a few pixels and a whole row unlike it, or with the row alone.
enum class Beneath
{
    noise,
    plain,
    marked,
    markedRow,
};

struct Case
{
    const char* name;
    juce::Image::PixelFormat format;
    float scale;
    juce::Point<int> origin; // where the drawing sits, in points
    float period;            // stripe spacing in points; each stripe is half as wide
    bool partClipped;        // the picture's clip leaves part of the field out
    bool inPass;             // the bands go through the one pass
    Beneath beneath = Beneath::noise;
    float clipBeyond = 0.0f;         // the rounded clip reaches this far beyond the field
    juce::Point<float> plainFrom {}; // when y is above 0: told that beneath is plain right of x and below y (points)
};

juce::Image beneath (const Case& c, int width, int height)
{
    juce::Random random (77);

    if (c.beneath == Beneath::noise)
        return pixel_probe::noise (c.format, width, height, random);

    juce::Image image (c.format, width, height, true);
    image.clear (image.getBounds(), juce::Colour (0xc0345678));

    if (c.beneath == Beneath::marked || c.beneath == Beneath::markedRow)
    {
        const auto mark = juce::Colour (0xff9a1b2c);
        for (int i = 0; c.beneath == Beneath::marked && i < 40; ++i)
            image.setPixelAt (random.nextInt (width), random.nextInt (height), mark);
        const auto row = juce::roundToInt ((static_cast<float> (c.origin.y) + 12.0f) * c.scale);
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, row, mark.withAlpha (0.5f));

        // And one pixel further down, left of where the last two cases say beneath is plain.
        if (c.beneath == Beneath::markedRow)
            image.setPixelAt (juce::roundToInt ((static_cast<float> (c.origin.x) + 20.0f) * c.scale),
                              juce::roundToInt ((static_cast<float> (c.origin.y) + 16.0f) * c.scale), mark);
    }

    return image;
}

// A field of 180 x 60 points with rounded corners, clipped to it and to bands, as the
// strobe band draws it; the stripes start left of the field and run past its right edge. Between
// the corners' rows, where the clip ends at the field's sides, the one pass cuts them there.
juce::Image draw (const Case& c, bool inOnePass, float phase, juce::Colour colour, bool& drewInOnePass)
{
    const juce::Rectangle<float> field (2.0f, 2.0f, 180.0f, 60.0f);
    const auto size = (juce::Rectangle<float> (0.0f, 0.0f, 190.0f, 70.0f) + c.origin.toFloat()) * c.scale;

    auto image = beneath (c, juce::roundToInt (size.getRight()) + 2, juce::roundToInt (size.getBottom()) + 2);

    juce::RectangleList<int> clip (image.getBounds());
    if (c.partClipped)
        clip.subtract ({ juce::roundToInt ((c.origin.x + 60.0f) * c.scale), 0, 9, image.getHeight() });

    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, clip);
    juce::Graphics g (context);
    g.addTransform (juce::AffineTransform::scale (c.scale));
    g.setOrigin (c.origin);

    tovrin::StripeFill stripes (g, field.reduced (cornerSize, 0.0f), field);
    drewInOnePass = inOnePass;

    juce::Path outline;
    outline.addRoundedRectangle (field.expanded (c.clipBeyond), cornerSize);
    g.reduceClipRegion (outline);
    g.setColour (colour);

    std::vector<float> xs;
    for (auto x = 2.0f - c.period + phase * c.period; x < 182.0f; x += c.period)
        xs.push_back (x);

    // A band holding its stripes with a row to spare (their first and last rows partly covered),
    // one that cuts them off at top and bottom, and one narrower than the field, cutting the
    // stripes that cross its ends.
    struct Band
    {
        juce::Rectangle<int> area;
        float top, height;
    };

    // Where the clip reaches beyond the field, so do the first two bands.
    const auto beyond = c.clipBeyond > 0.0f ? 4 : 0;

    for (const auto band : { Band { { 2 - beyond, 4, 180 + 2 * beyond, 18 }, 4.6f, 15.7f },
                             Band { { 2 - beyond, 30, 180 + 2 * beyond, 10 }, 29.4f, 12.2f },
                             Band { { 60, 44, 50, 12 }, 43.3f, 14.1f } })
    {
        if (inOnePass)
        {
            const auto plain = c.plainFrom.y > 0.0f ? field.withTop (c.plainFrom.y).withLeft (c.plainFrom.x).getSmallestIntegerContainer()
                                                    : juce::Rectangle<int>();
            drewInOnePass = stripes.fill (g, band.area, xs, band.top, c.period / 2.0f, band.height, plain) && drewInOnePass;
            continue;
        }

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (band.area);

        for (const auto x : xs)
            g.fillRect (juce::Rectangle<float> (x, band.top, c.period / 2.0f, band.height));
    }

    return image;
}

TEST (StripeFill, GivesThePixelsOfFillingEachStripeAlone)
{
    const Case cases[] = {
        { "argb, scale 1", juce::Image::ARGB, 1.0f, { 0, 0 }, 17.3f, false, true },
        { "argb, scale 1, placed", juce::Image::ARGB, 1.0f, { 23, 117 }, 9.71f, false, true },
        { "argb, scale 2", juce::Image::ARGB, 2.0f, { 23, 117 }, 17.3f, false, true },
        { "argb, scale 1.25", juce::Image::ARGB, 1.25f, { 23, 11 }, 12.9f, false, true },
        { "argb, scale 1.5", juce::Image::ARGB, 1.5f, { 7, 3 }, 9.71f, false, true },
        { "argb, scale 3", juce::Image::ARGB, 3.0f, { 1, 2 }, 33.1f, false, true },
        { "rgb, scale 1", juce::Image::RGB, 1.0f, { 5, 9 }, 17.3f, false, true },
        { "rgb, scale 1.75", juce::Image::RGB, 1.75f, { 5, 9 }, 12.9f, false, true },
        { "one channel, scale 1.5", juce::Image::SingleChannel, 1.5f, { 7, 3 }, 12.9f, false, true },
        { "stripes sharing pixels", juce::Image::ARGB, 1.0f, { 3, 3 }, 1.3f, false, false },
        { "part of the field clipped", juce::Image::ARGB, 1.0f, { 3, 3 }, 17.3f, true, false },
        // Over a plain field the band's whole rows are alike: each row that lies over the same
        // pixels as another comes out as that one did, and no row unlike it may.
        { "argb, scale 1, plain field", juce::Image::ARGB, 1.0f, { 0, 0 }, 17.3f, false, true, Beneath::plain },
        { "argb, scale 2, marked field", juce::Image::ARGB, 2.0f, { 23, 117 }, 17.3f, false, true, Beneath::marked },
        { "rgb, scale 1.25, marked field", juce::Image::RGB, 1.25f, { 23, 11 }, 12.9f, false, true, Beneath::marked },
        { "one channel, scale 1, marked field", juce::Image::SingleChannel, 1.0f, { 5, 9 }, 9.71f, false, true, Beneath::marked },
        // Told that the rows below a marked one are plain: they are alike, but not like the
        // marked row, nor like the rows above it, which must still be looked at; nor are rows
        // whose plain part is narrower than the stripes.
        { "plain below a marked row", juce::Image::ARGB, 1.0f, { 0, 0 }, 17.3f, false, true, Beneath::markedRow, 0.0f, { 2.0f, 17.0f } },
        { "plain right of a mark below a marked row, scale 2", juce::Image::RGB, 2.0f, { 23, 117 }, 12.9f, false, true, Beneath::markedRow, 0.0f, { 60.0f, 13.0f } },
        // A clip reaching past the field's sides: stripes over them are not cut there.
        { "clip beyond the field", juce::Image::ARGB, 1.0f, { 3, 3 }, 17.3f, false, true, Beneath::noise, 1.0f },
        { "clip beyond the field, scale 2", juce::Image::RGB, 2.0f, { 3, 3 }, 12.9f, false, true, Beneath::plain, 0.5f },
    };

    juce::Random random (5);

    for (const auto& c : cases)
    {
        for (int frame = 0; frame < 12; ++frame)
        {
            SCOPED_TRACE (juce::String (c.name) + ", frame " + juce::String (frame));
            const auto phase = random.nextFloat();
            // Now and then opaque, when runs replace what is beneath instead of blending.
            const auto alpha = frame % 4 == 0 ? 1.0f : 0.1f + 0.9f * random.nextFloat();
            const auto colour = juce::Colour (static_cast<juce::uint32> (random.nextInt())).withAlpha (alpha);

            bool inPass = false, unused = false;
            const auto onePass = draw (c, true, phase, colour, inPass);
            const auto alone = draw (c, false, phase, colour, unused);

            EXPECT_EQ (inPass, c.inPass);
            EXPECT_TRUE (pixel_probe::samePixels (onePass, alone));

            // The stripes are there at all: the picture is not the one beneath.
            EXPECT_FALSE (pixel_probe::samePixels (alone, beneath (c, alone.getWidth(), alone.getHeight())));
        }
    }
}
} // namespace
