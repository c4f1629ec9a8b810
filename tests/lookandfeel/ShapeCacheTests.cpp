// A shape filled, stroked or clipped to from a kept edge table against the plain Graphics calls, on
// the same picture: the pixels must be the same, byte for byte. One cache goes through every case
// in turn, twice each, so a table kept past a change of shape, stroke or transform shows.
#include "lookandfeel/PixelProbe.h"
#include "lookandfeel/ShapeCache.h"

#include <gtest/gtest.h>

namespace
{
enum class Use
{
    fill,
    stroke,
    clip,
};

struct Case
{
    const char* name;
    Use use;
    juce::AffineTransform transform;
    juce::Point<int> origin;
    bool holes;     // the clip has rectangles cut out of it
    bool roundClip; // the clip was reduced by a path before
    float corner;
    juce::Rectangle<int> within {}; // drawn only within this, when not empty
};

juce::Path shapeOf (const Case& c)
{
    juce::Path p;
    p.addRoundedRectangle (juce::Rectangle<float> (6.5f, 5.0f, 70.25f, 41.0f), c.corner);
    return p;
}

juce::Image draw (const Case& c, tovrin::ShapeCache* cache)
{
    juce::Random random (77);
    auto image = pixel_probe::noise (juce::Image::ARGB, 200, 150, random);

    juce::RectangleList<int> region (image.getBounds().reduced (2));
    if (c.holes)
    {
        region.subtract ({ 30, 0, 9, 150 });
        region.subtract ({ 0, 40, 200, 4 });
    }

    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
    juce::Graphics g (context);
    g.addTransform (c.transform);
    g.setOrigin (c.origin);

    if (c.roundClip)
    {
        juce::Path round;
        round.addEllipse (0.0f, 0.0f, 90.0f, 60.0f);
        g.reduceClipRegion (round);
    }

    const auto shape = shapeOf (c);
    g.setColour (juce::Colour (0xb04fa3d2));

    const juce::PathStrokeType stroke (1.5f);
    const auto within = ! c.within.isEmpty() && cache != nullptr;

    switch (c.use)
    {
        case Use::fill:
            if (within)
                EXPECT_TRUE (cache->fill (g, shape, c.within));
            else
                cache != nullptr ? cache->fill (g, shape) : g.fillPath (shape);
            break;
        case Use::stroke:
            if (within)
                EXPECT_TRUE (cache->stroke (g, shape, stroke, c.within));
            else
                cache != nullptr ? cache->stroke (g, shape, stroke) : g.strokePath (shape, stroke);
            break;
        case Use::clip:
        {
            // The clip shows in what is drawn under it, and must be gone with the state it was
            // made in.
            g.saveState();
            const auto left = cache != nullptr ? cache->clipTo (g, shape) : g.reduceClipRegion (shape);
            EXPECT_TRUE (left);
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 60.3f, 80.0f));
            g.restoreState();
            g.setColour (juce::Colour (0x40e0e0e0));
            g.fillRect (juce::Rectangle<float> (50.0f, 30.0f, 60.0f, 40.0f));
            break;
        }
    }

    return image;
}
} // namespace

TEST (ShapeCache, GivesThePixelsOfThePlainCallsAndKeepsNoTableTooLong)
{
    const auto scale = [] (float s)
    { return juce::AffineTransform::scale (s); };

    const Case cases[] = {
        { "fill", Use::fill, {}, { 3, 4 }, false, false, 5.0f },
        { "stroke of the same shape", Use::stroke, {}, { 3, 4 }, false, false, 5.0f },
        { "fill again", Use::fill, {}, { 3, 4 }, true, false, 5.0f },
        { "fill placed elsewhere", Use::fill, {}, { 9, 2 }, false, false, 5.0f },
        { "fill scaled by 2", Use::fill, scale (2.0f), { 3, 4 }, true, false, 5.0f },
        { "fill scaled by 1.25 through a round clip", Use::fill, scale (1.25f), { 1, 2 }, false, true, 5.0f },
        { "fill with rounder corners", Use::fill, scale (1.25f), { 1, 2 }, false, true, 9.0f },
        { "fill turned", Use::fill, juce::AffineTransform::rotation (0.3f, 40.0f, 30.0f), { 0, 0 }, true, false, 5.0f },
        { "stroke scaled by 1.5", Use::stroke, scale (1.5f), { 3, 4 }, false, false, 5.0f },
        { "stroke scaled by 2 through a round clip", Use::stroke, scale (2.0f), { 2, 1 }, false, true, 5.0f },
        { "fill within a corner", Use::fill, {}, { 3, 4 }, true, false, 5.0f, { 5, 4, 9, 8 } },
        { "fill within another corner", Use::fill, {}, { 3, 4 }, true, false, 5.0f, { 68, 38, 12, 10 } },
        { "stroke within a corner, scaled by 2", Use::stroke, scale (2.0f), { 3, 4 }, false, true, 5.0f, { 5, 4, 9, 8 } },
        { "stroke within a side, scaled by 1.5", Use::stroke, scale (1.5f), { 2, 2 }, false, false, 5.0f, { 20, 2, 30, 6 } },
        { "clip", Use::clip, {}, { 3, 4 }, false, false, 5.0f },
        { "clip with holes, scaled by 2", Use::clip, scale (2.0f), { 3, 4 }, true, false, 5.0f },
        { "clip within a round clip, scaled by 1.25", Use::clip, scale (1.25f), { 3, 4 }, false, true, 5.0f },
    };

    tovrin::ShapeCache cache;

    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", pass " + juce::String (pass));
            auto plain = draw (c, nullptr);

            // Within a rectangle: the plain drawing's pixels there, the picture beneath elsewhere.
            if (! c.within.isEmpty())
            {
                juce::Random random (77);
                auto beneath = pixel_probe::noise (juce::Image::ARGB, plain.getWidth(), plain.getHeight(), random);
                const auto device = ((c.within + c.origin).toFloat().transformedBy (c.transform)).getSmallestIntegerContainer();
                juce::Graphics (beneath).drawImageAt (plain.getClippedImage (device), device.getX(), device.getY());
                plain = beneath;
            }

            EXPECT_TRUE (pixel_probe::samePixels (draw (c, &cache), plain));
            EXPECT_TRUE (pixel_probe::samePixels (draw (c, &cache), plain)) << "from the kept table";
        }
    }
}
