// An opaque rectangle written straight into the image against the renderer's own fillRect, on the
// same picture: the pixels must be the same, byte for byte, and the direct way must be taken
// exactly where it can be.
#include "lookandfeel/OpaqueFill.h"
#include "lookandfeel/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* name;
    juce::Image::PixelFormat format;
    float scale;
    juce::Point<int> origin;   // where the drawing sits, in points
    juce::Rectangle<int> area; // what is filled, in points
    juce::uint8 alpha;         // of the colour
    bool holes;                // the clip has rectangles cut out of it
    bool pathClip;             // the clip was reduced by a path: no longer a list of rectangles
    bool direct;               // the fill goes straight into the image
};

juce::Image draw (const Case& c, bool direct, bool& wentDirect)
{
    juce::Random random (31);
    auto image = pixel_probe::noise (c.format, 160, 120, random);

    juce::RectangleList<int> clip (image.getBounds().reduced (3));
    if (c.holes)
    {
        clip.subtract ({ 40, 20, 7, 90 });
        clip.subtract ({ 0, 61, 160, 3 });
    }

    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, clip);
    juce::Graphics g (context);
    g.addTransform (juce::AffineTransform::scale (c.scale));
    g.setOrigin (c.origin);

    if (c.pathClip)
    {
        juce::Path round;
        round.addEllipse (c.area.toFloat().expanded (4.0f));
        g.reduceClipRegion (round);
    }

    g.setColour (juce::Colour (static_cast<juce::uint8> (0x5a), static_cast<juce::uint8> (0xc3), static_cast<juce::uint8> (0x1e), c.alpha));

    if (direct)
    {
        wentDirect = tovrin::OpaqueFill::fill (g, c.area);
    }
    else
    {
        wentDirect = false;
        g.fillRect (c.area);
    }

    return image;
}

TEST (OpaqueFill, GivesThePixelsOfFillRectAndGoesStraightOnlyWhereItCan)
{
    const Case cases[] = {
        { "argb, scale 1", juce::Image::ARGB, 1.0f, { 0, 0 }, { 10, 12, 100, 70 }, 255, false, false, true },
        { "argb, scale 1, placed, clip with holes", juce::Image::ARGB, 1.0f, { 7, 5 }, { 10, 12, 100, 70 }, 255, true, false, true },
        { "argb, scale 2", juce::Image::ARGB, 2.0f, { 3, 1 }, { 5, 4, 50, 40 }, 255, true, false, true },
        { "rgb, scale 1, clip with holes", juce::Image::RGB, 1.0f, { 2, 9 }, { 10, 12, 100, 70 }, 255, true, false, true },
        { "one channel, scale 2", juce::Image::SingleChannel, 2.0f, { 1, 1 }, { 5, 4, 50, 40 }, 255, true, false, true },
        { "reaching beyond the image", juce::Image::ARGB, 1.0f, { 0, 0 }, { -20, 50, 400, 200 }, 255, true, false, true },
        // Where the renderer smooths the edges, blends or masks, it does the filling itself.
        { "argb, scale 1.25: edges between pixels", juce::Image::ARGB, 1.25f, { 3, 1 }, { 5, 4, 50, 40 }, 255, false, false, false },
        { "translucent", juce::Image::ARGB, 1.0f, { 0, 0 }, { 10, 12, 100, 70 }, 200, false, false, false },
        { "clipped by a path", juce::Image::ARGB, 1.0f, { 0, 0 }, { 10, 12, 100, 70 }, 255, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool wentDirect = false, unused = false;
        const auto direct = draw (c, true, wentDirect);
        const auto alone = draw (c, false, unused);

        EXPECT_EQ (wentDirect, c.direct);
        EXPECT_TRUE (pixel_probe::samePixels (direct, alone));

        // The rectangle is there at all: the picture is not the noise beneath.
        juce::Random again (31);
        EXPECT_FALSE (pixel_probe::samePixels (alone, pixel_probe::noise (c.format, 160, 120, again)));
    }
}
} // namespace
