#include "StrobeView.h"

#include "lookandfeel/Fonts.h"
#include "lookandfeel/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr float margin = 2.0f;
constexpr float cornerSize = 5.0f;
constexpr float bandGap = 4.0f;
constexpr float topBandPeriods = 10.0f; // stripe periods across the top band
constexpr float periodGrowth = 1.5f;    // each band has this many times the periods of the one above
constexpr float firstBandAlpha = 0.55f;
constexpr float bandAlphaStep = 0.15f;
constexpr float noSignalFontSize = 16.0f;

constexpr float sharpHueTurn = 0.02f;
constexpr float flatBrightening = 0.4f;

constexpr juce::uint8 steadyBarAlpha = 230;
constexpr juce::uint8 steadyGlowAlpha = 89;
constexpr juce::uint8 centreLineAlpha = 76;
constexpr float steadyGlowDiameter = 38.0f;
constexpr float steadyDotDiameter = 28.0f;
constexpr float steadyBarWidth = 4.0f;
constexpr float centreLineWidth = 2.0f;

// The squares that hold the rounded corners: a pixel wider than the field's curve, to hold the
// outline's as well, half a pixel further in.
constexpr int cornerSquareSize = static_cast<int> (cornerSize) + 1;

// The smallest field painted the quick way.
constexpr float smallestQuickWidth = 128.0f;
constexpr float smallestQuickHeight = 64.0f;

/** The alpha byte of a fraction: 0 at or below 0, 255 at or above 1, else rounded. */
juce::uint8 alphaByte (float fraction)
{
    if (fraction <= 0.0f)
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return static_cast<juce::uint8> (juce::roundToInt (fraction * 255.0f));
}
} // namespace

StrobeView::StrobeView() = default;

StrobeView::~StrobeView() = default;

void StrobeView::resized()
{
    const auto w = juce::jmax (0.0f, static_cast<float> (getWidth()) - 2.0f * margin);
    const auto h = juce::jmax (0.0f, static_cast<float> (getHeight()) - 2.0f * margin);
    area = { margin, margin, w, h };
    const juce::Rectangle<float> outlineArea (margin + 0.5f, margin + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));

    // The whole field, then each corner alone: a piece of the field twice the corner's square
    // across with only that corner rounded, the same curve where the square lies.
    const auto setShape = [] (Shape& shape, juce::Rectangle<float> fieldPart, juce::Rectangle<float> outlinePart, const bool (&rounded)[4])
    {
        shape.field.clear();
        shape.field.addRoundedRectangle (fieldPart.getX(), fieldPart.getY(), fieldPart.getWidth(), fieldPart.getHeight(), cornerSize, cornerSize,
                                         rounded[0], rounded[1], rounded[2], rounded[3]);
        shape.outline.clear();
        shape.outline.addRoundedRectangle (outlinePart.getX(), outlinePart.getY(), outlinePart.getWidth(), outlinePart.getHeight(), cornerSize,
                                           cornerSize, rounded[0], rounded[1], rounded[2], rounded[3]);
        shape.strokedAtScale = 0.0f;
    };

    setShape (whole, area, outlineArea, { true, true, true, true });

    // Top left, top right, bottom left, bottom right: the order of addRoundedRectangle's flags.
    const auto f = getLocalBounds().reduced (static_cast<int> (margin));
    constexpr auto c = cornerSquareSize;

    for (size_t i = 0; i < corners.size(); ++i)
    {
        const auto left = i % 2 == 0;
        const auto top = i < 2;
        auto& corner = corners[i];

        corner.square = { left ? f.getX() : f.getRight() - c, top ? f.getY() : f.getBottom() - c, c, c };
        corner.clip = corner.square.withSize (c + 1, c + 1).translated (left ? 0 : -1, top ? 0 : -1);

        const auto piece = [&] (juce::Rectangle<float> r)
        {
            constexpr auto size = 2.0f * static_cast<float> (c);
            return juce::Rectangle<float> (left ? r.getX() : r.getRight() - size, top ? r.getY() : r.getBottom() - size, size, size);
        };

        bool rounded[4] = {};
        rounded[i] = true;
        setShape (corner.shape, piece (area), piece (outlineArea), rounded);
    }
}

juce::Rectangle<int> StrobeView::getOpaqueArea() const noexcept
{
    // The field is filled with the opaque ink; inside its rounded corners every pixel is whole.
    constexpr auto inset = static_cast<int> (margin + cornerSize);
    const auto opaque = getLocalBounds().reduced (inset);
    return opaque.isEmpty() ? juce::Rectangle<int>() : opaque;
}

juce::Colour StrobeView::sharpTint()
{
    return tovrin::Palette::accent.withRotatedHue (sharpHueTurn);
}

juce::Colour StrobeView::flatTint()
{
    return tovrin::Palette::violet.brighter (flatBrightening);
}

void StrobeView::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Clipping to the rounded field turns every fill beneath into a shape's coverage, cut row by
    // row. Where whole points are whole pixels (an integer scale), the field away from its corners
    // is a plain rectangle of whole pixels and needs no such clip.
    // Windows place their components on whole pixels and scale them without turning them, so a
    // point's edge is a pixel's edge. Small views (where "no signal" would reach the corners) are
    // cheap to paint the plain way.
    const auto pixelsPerPoint = juce::roundToInt (scale);
    const auto large = area.getWidth() >= smallestQuickWidth && area.getHeight() >= smallestQuickHeight;

    if (! quickPaint || ! large || pixelsPerPoint < 1 || ! juce::exactlyEqual (scale, static_cast<float> (pixelsPerPoint)))
    {
        paintPart (g, &whole, 0);
        return;
    }

    // The corners first, each clipped to its grown square: a shape cut by the clip comes out a
    // shade short in the last row or column before the cut, and there the pass away from the
    // corners paints over it.
    for (auto& corner : corners)
    {
        const juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (corner.clip))
            paintPart (g, &corner.shape, 0);
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.toNearestInt());

    for (const auto& corner : corners)
        g.excludeClipRegion (corner.square);

    paintPart (g, nullptr, pixelsPerPoint);
}

StrobeView::Band StrobeView::band (int i) const noexcept
{
    const auto rowHeight = area.getHeight() / static_cast<float> (numBands);
    Band b;
    b.top = static_cast<float> (i) * rowHeight + bandGap;
    b.height = rowHeight - bandGap;
    b.period = area.getWidth() / (topBandPeriods * std::pow (periodGrowth, static_cast<float> (i)));
    b.alpha = juce::jlimit (0.4f, 1.0f, firstBandAlpha + bandAlphaStep * static_cast<float> (i)) * brightness;
    // Stripes that start left of the area, and the last one, are cut here rather than spilling
    // into the gaps between bands.
    b.clip = { static_cast<int> (margin), juce::roundToInt (b.top), juce::roundToInt (area.getWidth()), juce::roundToInt (b.height) };
    return b;
}

void StrobeView::paintPart (juce::Graphics& g, Shape* shape, int pixelsPerPoint)
{
    using namespace tovrin;

    const auto rounded = shape != nullptr;
    const auto corner = shape != nullptr && shape != &whole;
    const auto lit = brightness >= brightnessFloor;
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    // The field's ink. Away from the corners the stripes' whole pixels are set over it, so the
    // bands' ink goes in with the stripes, only where they leave it.
    g.setColour (Palette::ink);

    if (rounded)
    {
        g.fillPath (shape->field);
    }
    else
    {
        juce::RectangleList<int> ink (area.toNearestInt());

        for (int i = 0; i < numBands && lit; ++i)
            ink.subtract (band (i).clip);

        for (const auto& r : ink)
            g.fillRect (r);
    }

    const juce::Graphics::ScopedSaveState clipped (g);

    if (rounded)
        g.reduceClipRegion (shape->field);

    if (! lit)
    {
        if (! corner) // the quick way is only taken where the text keeps clear of the corners
        {
            g.setColour (Palette::textDim);
            g.setFont (monoFont (noSignalFontSize));
            g.drawText ("no signal", area, juce::Justification::centred, true);
        }
    }
    else
    {
        auto stripeColour = Palette::accent;

        if (! holdColour)
            stripeColour = deviation >= 0.0f ? Palette::accent.interpolatedWith (sharpTint(), deviation)
                                             : Palette::accent.interpolatedWith (flatTint(), -deviation);

        for (int i = 0; i < numBands; ++i)
        {
            const auto b = band (i);
            const juce::Graphics::ScopedSaveState inBand (g);

            if (! g.reduceClipRegion (b.clip))
                continue;

            stripeLefts.clear();

            for (auto x = margin - b.period + bandPhase[(size_t) i] * b.period; x < w + margin; x += b.period)
                stripeLefts.push_back (x);

            const auto colour = stripeColour.withAlpha (alphaByte (b.alpha));

            if (pixelsPerPoint > 0)
            {
                fillStripesByPixels (g, b, colour, pixelsPerPoint);
            }
            else
            {
                g.setColour (colour);

                for (const auto x : stripeLefts)
                    g.fillRect (juce::Rectangle<float> (x, b.top, b.period / 2.0f, b.height));
            }
        }

        const auto cx = w / 2.0f + margin;
        const auto cy = h / 2.0f + margin;

        if (steady)
        {
            g.setColour (Palette::accent.withAlpha (steadyBarAlpha));
            g.fillRect (juce::Rectangle<float> (cx - steadyBarWidth / 2.0f, margin, steadyBarWidth, h));
            g.setColour (Palette::accent.withAlpha (steadyGlowAlpha));
            g.fillEllipse (juce::Rectangle<float> (steadyGlowDiameter, steadyGlowDiameter).withCentre ({ cx, cy }));
            g.setColour (Palette::accent);
            g.fillEllipse (juce::Rectangle<float> (steadyDotDiameter, steadyDotDiameter).withCentre ({ cx, cy }));
        }
        else
        {
            g.setColour (Palette::text.withAlpha (centreLineAlpha));
            g.fillRect (juce::Rectangle<float> (cx - centreLineWidth / 2.0f, margin, centreLineWidth, h));
        }
    }

    // The frame. Away from the corners its stroke covers the field's outermost whole pixels.
    g.setColour (Palette::outline);

    if (rounded)
    {
        // strokePath makes its outline for the pixel scale: kept while the scale and the size hold.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

        if (! juce::exactlyEqual (scale, shape->strokedAtScale))
        {
            shape->strokedOutline.clear();
            juce::PathStrokeType (1.0f).createStrokedPath (shape->strokedOutline, shape->outline, {}, scale);
            shape->strokedAtScale = scale;
        }

        g.fillPath (shape->strokedOutline);
    }
    else
    {
        g.fillRect (area.withHeight (1.0f));
        g.fillRect (area.withTop (area.getBottom() - 1.0f));
        g.fillRect (area.withWidth (1.0f));
        g.fillRect (area.withLeft (area.getRight() - 1.0f));
    }
}

void StrobeView::fillStripesByPixels (juce::Graphics& g, const Band& b, juce::Colour colour, int pixelsPerPoint)
{
    // In device pixels, where the transform is then a whole-pixel translation. Each stripe is
    // filled in pieces: its partly covered pixels (the sides, and the top and bottom rows where
    // they are not whole) blended over the ink by the renderer from the stripe's own edges, and the
    // pixels it covers whole set to the colour that blend gives there. The ink goes only where no
    // stripe covers it whole.
    const juce::Graphics::ScopedSaveState state (g);
    const auto k = static_cast<float> (pixelsPerPoint);
    g.addTransform (juce::AffineTransform::scale (1.0f / k));

    const auto rows = b.clip * pixelsPerPoint;
    const auto width = b.period / 2.0f;
    const auto y1 = b.top * k;
    const auto y2 = (b.top + b.height) * k;
    const auto wholeTop = static_cast<int> (std::ceil (y1));
    const auto wholeBottom = static_cast<int> (std::floor (y2));
    const auto hasWholeRows = wholeBottom > wholeTop;

    struct Stripe
    {
        float x1, x2;
        int wholeLeft, wholeRight;
        bool hasWholePixels() const noexcept { return wholeRight > wholeLeft; }
    };

    const auto stripe = [&] (float x)
    {
        const auto x1 = x * k;
        const auto x2 = (x + width) * k;
        return Stripe { x1, x2, static_cast<int> (std::ceil (x1)), static_cast<int> (std::floor (x2)) };
    };

    const auto fillInBand = [&] (int left, int top, int right, int bottom)
    {
        if (right > left && bottom > top)
            g.fillRect (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom).getIntersection (rows));
    };

    g.setColour (tovrin::Palette::ink);

    if (hasWholeRows)
    {
        fillInBand (rows.getX(), rows.getY(), rows.getRight(), wholeTop);
        fillInBand (rows.getX(), wholeBottom, rows.getRight(), rows.getBottom());

        auto inkFrom = rows.getX();

        for (const auto x : stripeLefts)
        {
            if (const auto s = stripe (x); s.hasWholePixels())
            {
                fillInBand (inkFrom, wholeTop, s.wholeLeft, wholeBottom);
                inkFrom = std::max (inkFrom, s.wholeRight);
            }
        }

        fillInBand (inkFrom, wholeTop, rows.getRight(), wholeBottom);
    }
    else
    {
        g.fillRect (rows);
    }

    g.setColour (colour);

    for (const auto x : stripeLefts)
    {
        const auto s = stripe (x);

        if (! hasWholeRows || ! s.hasWholePixels())
        {
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (s.x1, y1, s.x2, y2));
            continue;
        }

        const auto left = static_cast<float> (s.wholeLeft);
        const auto right = static_cast<float> (s.wholeRight);
        const juce::Rectangle<float> edges[] = { juce::Rectangle<float>::leftTopRightBottom (s.x1, y1, left, y2),
                                                 juce::Rectangle<float>::leftTopRightBottom (right, y1, s.x2, y2),
                                                 juce::Rectangle<float>::leftTopRightBottom (left, y1, right, static_cast<float> (wholeTop)),
                                                 juce::Rectangle<float>::leftTopRightBottom (left, static_cast<float> (wholeBottom), right, y2) };

        for (const auto& edge : edges)
            if (! edge.isEmpty())
                g.fillRect (edge);
    }

    if (! hasWholeRows)
        return;

    g.setColour (overInk (colour));

    for (const auto x : stripeLefts)
        if (const auto s = stripe (x); s.hasWholePixels())
            fillInBand (s.wholeLeft, wholeTop, s.wholeRight, wholeBottom);
}

juce::Colour StrobeView::overInk (juce::Colour stripe)
{
    // The software renderer's own blend of a colour over an opaque pixel.
    auto pixel = tovrin::Palette::ink.getPixelARGB();
    pixel.blend (stripe.getPixelARGB());
    return juce::Colour (pixel);
}
