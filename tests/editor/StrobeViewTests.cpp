// The strobe band drawn into an image at the editor's layout size of 488 x 224 and probed pixel by
// pixel. Worked out by hand from the drawing rules: the field is (2, 2, 484, 220); each band is
// 44 pixels apart and 40 high, band i covering rows 44 i + 4 up to 44 i + 43; stripes in band i
// repeat every 484 / (10 x 1.5^i) pixels and are half of that wide; the frame is the one-pixel
// ring through columns 2 and 485 and rows 2 and 221; the centre is (244, 112).
#include "editor/StrobeView.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/PixelProbe.h"

#include <gtest/gtest.h>

namespace
{
using pixel_probe::near;
using pixel_probe::over;
namespace Palette = tovrin::Palette;

constexpr int viewWidth = 488;
constexpr int viewHeight = 224;

// Top band: period 48.4, stripes over x = 2 .. 26.2, 50.4 .. 74.6, ...; alpha 0.55 -> byte 140.
constexpr int topBandRow = 24;
constexpr int topBandAlpha = 140;
// Bottom band: period 9.5605, stripes over x = 2 .. 6.78, 11.56 .. 16.34, 21.12 .. 25.90, ...,
// and the 41st from 384.42 to 389.20; alpha 1.0.
constexpr int bottomBandRow = 200;

struct Fields
{
    float phase = 0.0f;
    float brightness = 1.0f;
    bool steady = false;
    float deviation = 0.0f;
    bool holdColour = false;
    int width = viewWidth;
    int height = viewHeight;
};

juce::Image render (const Fields& f)
{
    StrobeView view;
    view.setSize (f.width, f.height);
    view.bandPhase.fill (f.phase);
    view.brightness = f.brightness;
    view.steady = f.steady;
    view.deviation = f.deviation;
    view.holdColour = f.holdColour;

    juce::Image image (juce::Image::ARGB, f.width, f.height, true);
    juce::Graphics g (image);
    view.paintEntireComponent (g, false);
    return image;
}

TEST (StrobeView, DrawsFiveBandsOfStripesAtTheirPeriodsInsideTheFrame)
{
    const auto image = render ({});
    const auto topStripe = over (Palette::ink, Palette::accent, topBandAlpha);

    // Top band: stripe, its soft right edge (0.2 of pixel 26 covered), gap, next stripe.
    EXPECT_PIXEL (image, 3, topBandRow, topStripe, 2);
    EXPECT_PIXEL (image, 25, topBandRow, topStripe, 2);
    EXPECT_PIXEL (image, 26, topBandRow, over (Palette::ink, Palette::accent, topBandAlpha / 5), 4);
    EXPECT_PIXEL (image, 27, topBandRow, Palette::ink, 0);
    EXPECT_PIXEL (image, 49, topBandRow, Palette::ink, 0);
    EXPECT_PIXEL (image, 51, topBandRow, topStripe, 2);
    EXPECT_PIXEL (image, 73, topBandRow, topStripe, 2);
    EXPECT_PIXEL (image, 76, topBandRow, Palette::ink, 0);

    // Bottom band, opaque: stripes and gaps every 9.56 pixels, still in step 40 periods on.
    for (const auto x : { 4, 13, 23, 386 })
        EXPECT_PIXEL (image, x, bottomBandRow, Palette::accent, 0);
    for (const auto x : { 8, 18, 391 })
        EXPECT_PIXEL (image, x, bottomBandRow, Palette::ink, 0);

    // The bands stop at their own rows: nothing in the margin above the first, in the 4-pixel
    // gaps, or below the last, even in a stripe's column.
    for (const auto y : { 3, 44, 47, 220 })
        EXPECT_PIXEL (image, 13, y, Palette::ink, 0);
    EXPECT_PIXEL (image, 13, 43, topStripe, 2);
    EXPECT_PIXEL (image, 13, 219, Palette::accent, 0);

    // The frame, and nothing in the 2-pixel margin outside it.
    for (const auto p : { juce::Point<int> (2, 100), juce::Point<int> (485, 100), juce::Point<int> (100, 2), juce::Point<int> (100, 221) })
        EXPECT_PIXEL (image, p.x, p.y, Palette::outline, 1);
    for (const auto p : { juce::Point<int> (1, 100), juce::Point<int> (486, 100), juce::Point<int> (100, 1), juce::Point<int> (100, 222) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    // The unsteady centre marker: a faint 2-pixel line through columns 243 and 244.
    EXPECT_PIXEL (image, 243, 45, over (Palette::ink, Palette::text, 76), 2);
    EXPECT_PIXEL (image, 244, 45, over (Palette::ink, Palette::text, 76), 2);
    EXPECT_PIXEL (image, 242, 45, Palette::ink, 0);
    EXPECT_PIXEL (image, 245, 45, Palette::ink, 0);
}

TEST (StrobeView, PhaseShiftsEachBandWithinItsOwnPeriod)
{
    // Half a cycle moves the top band's stripes by 24.2 pixels: the first one leaves the field,
    // the next covers x = 26.2 .. 50.4.
    const auto half = render ({ 0.5f });
    EXPECT_PIXEL (half, 10, topBandRow, Palette::ink, 0);
    EXPECT_PIXEL (half, 40, topBandRow, over (Palette::ink, Palette::accent, topBandAlpha), 2);
    // ... and the bottom band's by 4.78: its stripes now cover x = 6.78 .. 11.56.
    EXPECT_PIXEL (half, 4, bottomBandRow, Palette::ink, 0);
    EXPECT_PIXEL (half, 9, bottomBandRow, Palette::accent, 0);

    // A full cycle is the same picture as none.
    const auto zero = render ({ 0.0f });
    const auto one = render ({ 1.0f });
    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < viewWidth; ++x)
            ASSERT_TRUE (near (one.getPixelAt (x, y), zero.getPixelAt (x, y), 1)) << x << ", " << y;
}

TEST (StrobeView, ColoursTheStripesByTheDetune)
{
    EXPECT_EQ (StrobeView::sharpTint().getARGB(), 0xff9bff1au);
    EXPECT_EQ (StrobeView::flatTint().getARGB(), 0xffab67eau);

    struct Case
    {
        const char* name;
        float deviation;
        bool holdColour;
        juce::Colour expected;
        int tolerance;
    };
    const Case cases[] = {
        { "in tune", 0.0f, false, juce::Colour (0xffb6ff1a), 0 },
        { "fully sharp", 1.0f, false, juce::Colour (0xff9bff1a), 0 },
        { "fully flat", -1.0f, false, juce::Colour (0xffab67ea), 0 },
        { "beyond full scale saturates", 3.0f, false, juce::Colour (0xff9bff1a), 0 },
        { "half sharp lies halfway", 0.5f, false, juce::Colour (0xffa8ff1a), 1 },
        { "held colour ignores sharp", 1.0f, true, juce::Colour (0xffb6ff1a), 0 },
        { "held colour ignores flat", -1.0f, true, juce::Colour (0xffb6ff1a), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fields f;
        f.deviation = c.deviation;
        f.holdColour = c.holdColour;
        const auto image = render (f);
        EXPECT_PIXEL (image, 13, bottomBandRow, c.expected, c.tolerance);
        EXPECT_PIXEL (image, 386, bottomBandRow, c.expected, c.tolerance);
    }
}

TEST (StrobeView, ShowsNoSignalBelowOneHundredthOfBrightness)
{
    Fields faint;
    faint.brightness = 0.01f;
    faint.steady = true;
    const auto bands = render (faint);
    // The bottom band's alpha byte is round (2.55) = 3: barely there, but there.
    EXPECT_PIXEL (bands, 13, bottomBandRow, over (Palette::ink, Palette::accent, 3), 1);
    EXPECT_GT (bands.getPixelAt (13, bottomBandRow).getGreen(), Palette::ink.getGreen());

    auto dark = faint;
    dark.brightness = 0.009f;
    const auto noSignal = render (dark);
    // No stripes and no centre marker, even when steady; the field and its frame remain.
    EXPECT_PIXEL (noSignal, 13, bottomBandRow, Palette::ink, 0);
    EXPECT_PIXEL (noSignal, 4, topBandRow, Palette::ink, 0);
    EXPECT_PIXEL (noSignal, 243, 45, Palette::ink, 0);
    EXPECT_PIXEL (noSignal, 2, 100, Palette::outline, 1);

    // The words sit in the middle of the field, in the dim grey: the brightest pixel of the
    // middle strip is that grey, and nothing outside the strip is drawn.
    juce::Colour brightest = Palette::ink;
    for (int y = 96; y < 128; ++y)
        for (int x = 150; x < 340; ++x)
            if (noSignal.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                brightest = noSignal.getPixelAt (x, y);
    EXPECT_TRUE (near (brightest, Palette::textDim, 12));
    EXPECT_PIXEL (noSignal, 100, 60, Palette::ink, 0);
    EXPECT_PIXEL (noSignal, 380, 170, Palette::ink, 0);
}

TEST (StrobeView, MarksSteadyTuningWithALitDotAndBar)
{
    Fields steady;
    steady.steady = true;
    const auto lit = render (steady);
    const auto unlit = render ({});

    // The bar: columns 242 to 245, alpha 230, over the gap between the top two bands.
    EXPECT_PIXEL (lit, 242, 45, over (Palette::ink, Palette::accent, 230), 2);
    EXPECT_PIXEL (lit, 245, 45, over (Palette::ink, Palette::accent, 230), 2);
    EXPECT_PIXEL (lit, 241, 45, Palette::ink, 0);
    EXPECT_PIXEL (lit, 246, 45, Palette::ink, 0);

    // The dot of 28 pixels around (244, 112), opaque.
    EXPECT_PIXEL (lit, 244, 112, Palette::accent, 0);
    EXPECT_PIXEL (lit, 254, 112, Palette::accent, 0);
    EXPECT_PIXEL (lit, 236, 118, Palette::accent, 0);

    // Its 38-pixel glow at alpha 89, here over a gap of the middle band (17 pixels out).
    EXPECT_PIXEL (unlit, 256, 124, Palette::ink, 0);
    EXPECT_PIXEL (lit, 256, 124, over (Palette::ink, Palette::accent, 89), 3);
    // Beyond the glow, the bands as usual.
    EXPECT_PIXEL (lit, 266, 124, unlit.getPixelAt (266, 124), 0);
}

// At a whole-number scale the view paints the field away from its rounded corners without their
// clip, and the stripes' whole pixels without blending. Painted as a window paints it (scaled,
// placed, over whatever lies beneath), that must give the pixels of the plain calls (the whole
// field clipped to its shape, each stripe one rectangle), band for band, lit or steady: the same
// but on soft edges, whose coverage the renderer rounds a level or two apart when its clip is a
// shape (three where the centre bar's edge lies over a stripe's).
TEST (StrobeView, TheQuickPaintGivesThePixelsOfThePlainCalls)
{
    struct Place
    {
        float scale;
        juce::Rectangle<int> bounds;
    };
    const Place places[] = {
        { 1.0f, { 0, 0, viewWidth, viewHeight } },
        { 1.0f, { 22, 117, viewWidth, viewHeight } },
        { 2.0f, { 22, 117, viewWidth, viewHeight } },
        { 1.25f, { 22, 117, viewWidth, viewHeight } },
        { 1.5f, { 13, 7, 301, 97 } },
        { 1.0f, { 13, 7, 301, 97 } }, // bands whose edges are not whole pixels
        { 2.0f, { 13, 7, 301, 97 } },
        { 2.0f, { 3, 5, 40, 30 } }, // too small for the quick way
        { 3.0f, { 5, 3, 200, 141 } },
    };

    juce::Random random (2024);

    for (const auto& place : places)
    {
        StrobeView view;
        view.setBounds (place.bounds);

        for (int frame = 0; frame < 6; ++frame)
        {
            SCOPED_TRACE ("scale " + juce::String (place.scale) + " at " + place.bounds.toString() + ", frame " + juce::String (frame));

            for (auto& phase : view.bandPhase)
                phase = random.nextFloat();
            view.brightness = 0.05f + 0.95f * random.nextFloat();
            view.deviation = 2.0f * random.nextFloat() - 1.0f;
            view.steady = frame % 3 == 2;

            const auto size = (place.bounds.getBottomRight().toFloat() * place.scale).toInt() + juce::Point<int> (2, 2);
            const auto paint = [&] (bool quick)
            {
                juce::Random beneath (9);
                auto image = pixel_probe::noise (juce::Image::ARGB, size.x, size.y, beneath);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (place.scale));
                g.reduceClipRegion (place.bounds);
                g.setOrigin (place.bounds.getPosition());
                view.quickPaint = quick;
                view.paintEntireComponent (g, false);
                return image;
            };

            EXPECT_TRUE (pixel_probe::samePixels (paint (true), paint (false), {}, 3));
        }
    }
}

// The window leaves out what lies beneath the view's opaque area. Painted over two different
// pictures, scaled and placed, dark, lit or steady, every pixel there must come out the same.
TEST (StrobeView, ItsOpaqueAreaHidesWhatLiesBeneath)
{
    StrobeView view;
    view.setBounds (22, 117, viewWidth, viewHeight);
    EXPECT_EQ (view.getOpaqueArea(), juce::Rectangle<int> (7, 7, viewWidth - 14, viewHeight - 14));

    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        for (const auto brightness : { 0.0f, 0.8f })
        {
            for (const auto steady : { false, true })
            {
                SCOPED_TRACE ("scale " + juce::String (scale) + ", brightness " + juce::String (brightness) + (steady ? ", steady" : ""));
                view.brightness = brightness;
                view.steady = steady;
                view.bandPhase.fill (0.37f);

                const auto size = (view.getBounds().getBottomRight().toFloat() * scale).toInt() + juce::Point<int> (2, 2);
                const auto paint = [&] (int seed)
                {
                    juce::Random random (seed);
                    auto image = pixel_probe::noise (juce::Image::ARGB, size.x, size.y, random);
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.reduceClipRegion (view.getBounds());
                    g.setOrigin (view.getPosition());
                    view.paintEntireComponent (g, false);
                    return image.getClippedImage (((view.getOpaqueArea() + view.getPosition()).toFloat() * scale).getSmallestIntegerContainer());
                };

                EXPECT_TRUE (pixel_probe::samePixels (paint (1), paint (2)));
            }
        }
    }

    view.setSize (14, 30);
    EXPECT_TRUE (view.getOpaqueArea().isEmpty());
}

TEST (StrobeView, DrawsNothingWhenSmallerThanItsMargins)
{
    for (const auto size : { juce::Point<int> (3, 3), juce::Point<int> (4, 4), juce::Point<int> (2, 50) })
    {
        SCOPED_TRACE (size.toString());
        Fields f;
        f.width = size.x;
        f.height = size.y;
        f.steady = true;
        const auto image = render (f);

        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
    }
}
} // namespace
