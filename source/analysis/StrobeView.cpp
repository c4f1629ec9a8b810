#include "StrobeView.h"

#include "lookandfeel/Fonts.h"
#include "lookandfeel/OpaqueFill.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/ShapeCache.h"
#include "lookandfeel/StripeFill.h"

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

/** The field's frame in whole pixels, when its ink and its outline away from the rounded corners go
    straight into the image. */
struct Frame
{
    std::array<juce::Rectangle<int>, 4> corners;      ///< where the rounded edges lie
    juce::RectangleList<int> inkAwayFromCorners;      ///< the rest of the field
    juce::Rectangle<int> sideToSide;                  ///< its widest part: the rows between the corners
    std::array<juce::Rectangle<int>, 4> outlineSides; ///< the outline's straight sides
    bool inkGoesStraight = false, outlineGoesStraight = false;

    static Frame of (juce::Graphics& g, juce::Rectangle<int> field)
    {
        // A pixel wider than the field's curve, to hold the outline's, half a pixel further in.
        constexpr auto c = static_cast<int> (cornerSize) + 1;
        Frame f;

        if (field.getWidth() <= 2 * c || field.getHeight() <= 2 * c)
            return f;

        f.corners = { field.withSize (c, c), field.withTrimmedLeft (field.getWidth() - c).withHeight (c),
                      field.withTrimmedTop (field.getHeight() - c).withWidth (c),
                      field.withTrimmedLeft (field.getWidth() - c).withTrimmedTop (field.getHeight() - c) };
        f.inkAwayFromCorners = field;
        f.sideToSide = field.reduced (0, c);

        for (const auto& corner : f.corners)
            f.inkAwayFromCorners.subtract (corner);

        const auto across = field.getWidth() - 2 * c;
        const auto down = field.getHeight() - 2 * c;
        f.outlineSides = { juce::Rectangle<int> (field.getX() + c, field.getY(), across, 1),
                           juce::Rectangle<int> (field.getX() + c, field.getBottom() - 1, across, 1),
                           juce::Rectangle<int> (field.getX(), field.getY() + c, 1, down),
                           juce::Rectangle<int> (field.getRight() - 1, field.getY() + c, 1, down) };

        const auto straight = [&g] (const auto& rectangles)
        {
            return std::all_of (rectangles.begin(), rectangles.end(), [&g] (const auto& r)
                                { return tovrin::OpaqueFill::isDirect (g, r); });
        };

        f.inkGoesStraight = straight (f.inkAwayFromCorners);
        f.outlineGoesStraight = f.inkGoesStraight && straight (f.outlineSides);
        return f;
    }
};

/** The renderer's own fill or stroke, clipped to a corner: where a kept piece cannot be had. */
void fillWithin (juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> within)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (within);
    g.fillPath (path);
}

void strokeWithin (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type, juce::Rectangle<int> within)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (within);
    g.strokePath (path, type);
}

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

struct StrobeView::Shapes
{
    tovrin::ShapeCache field, outline;
};

StrobeView::StrobeView()
    : shapes (std::make_unique<Shapes>()) {}

StrobeView::~StrobeView() = default;

juce::Rectangle<int> StrobeView::getOpaqueArea() const noexcept
{
    // The field is filled with the opaque ink; inside its rounded corners every pixel is whole.
    constexpr auto inset = static_cast<int> (margin + cornerSize);
    const auto area = getLocalBounds().reduced (inset);
    return area.isEmpty() ? juce::Rectangle<int>() : area;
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
    using namespace tovrin;

    const auto w = juce::jmax (0.0f, static_cast<float> (getWidth()) - 2.0f * margin);
    const auto h = juce::jmax (0.0f, static_cast<float> (getHeight()) - 2.0f * margin);
    const juce::Rectangle<float> area (margin, margin, w, h);

    // Between the rounded corners the field is whole, and between the corners' rows it is whole
    // from side to side: there the stripes go in one pass.
    tovrin::StripeFill stripes (g, area.reduced (cornerSize, 0.0f), area, quickPaint);

    // The field's ink. Away from its rounded corners the field's edges lie on whole pixels
    // wherever the ink can be written straight into the image: there the ink and the outline are
    // whole and go straight in, and only the corners take their shapes' pieces.
    g.setColour (Palette::ink);
    juce::Path field;
    field.addRoundedRectangle (area, cornerSize);
    const auto frame = quickPaint ? Frame::of (g, getLocalBounds().reduced (static_cast<int> (margin))) : Frame();

    // Where the stripes then lie over the ink and nothing else.
    const auto plainInk = frame.inkGoesStraight ? frame.sideToSide : juce::Rectangle<int>();

    if (frame.inkGoesStraight)
    {
        for (const auto& r : frame.inkAwayFromCorners)
            OpaqueFill::fill (g, r);

        for (const auto& corner : frame.corners)
            if (! shapes->field.fill (g, field, corner))
                fillWithin (g, field, corner);
    }
    else if (quickPaint)
    {
        shapes->field.fill (g, field);
    }
    else
    {
        g.fillPath (field);
    }

    g.saveState();

    if (quickPaint)
        shapes->field.clipTo (g, field);
    else
        g.reduceClipRegion (field);

    if (brightness < brightnessFloor)
    {
        g.setColour (Palette::textDim);
        g.setFont (monoFont (noSignalFontSize));
        g.drawText ("no signal", area, juce::Justification::centred, true);
    }
    else
    {
        auto stripeColour = Palette::accent;

        if (! holdColour)
            stripeColour = deviation >= 0.0f ? Palette::accent.interpolatedWith (sharpTint(), deviation)
                                             : Palette::accent.interpolatedWith (flatTint(), -deviation);

        const auto rowHeight = h / static_cast<float> (numBands);
        const auto bandHeight = rowHeight - bandGap;

        for (int i = 0; i < numBands; ++i)
        {
            const auto top = static_cast<float> (i) * rowHeight + bandGap;
            const auto period = w / (topBandPeriods * std::pow (periodGrowth, static_cast<float> (i)));
            const auto alpha = juce::jlimit (0.4f, 1.0f, firstBandAlpha + bandAlphaStep * static_cast<float> (i)) * brightness;

            // Stripes that start left of the area, and the last one, are cut here rather than
            // spilling into the gaps between bands.
            const juce::Rectangle<int> band (static_cast<int> (margin), juce::roundToInt (top), juce::roundToInt (w), juce::roundToInt (bandHeight));
            g.saveState();
            g.setColour (stripeColour.withAlpha (alphaByte (alpha)));

            stripeLefts.clear();

            for (auto x = margin - period + bandPhase[(size_t) i] * period; x < w + margin; x += period)
                stripeLefts.push_back (x);

            stripes.fill (g, band, stripeLefts, top, period / 2.0f, bandHeight, plainInk);

            g.restoreState();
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

    g.setColour (Palette::outline);
    juce::Path outline;
    outline.addRoundedRectangle (juce::Rectangle<float> (margin + 0.5f, margin + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f)), cornerSize);
    const juce::PathStrokeType outlineStroke (1.0f);

    if (frame.outlineGoesStraight)
    {
        for (const auto& corner : frame.corners)
            if (! shapes->outline.stroke (g, outline, outlineStroke, corner))
                strokeWithin (g, outline, outlineStroke, corner);
    }
    else if (quickPaint)
    {
        shapes->outline.stroke (g, outline, outlineStroke);
    }
    else
    {
        g.strokePath (outline, outlineStroke);
    }

    g.restoreState();

    // The outline's straight sides: whole pixels of an opaque colour, where the field's clip is
    // whole as well.
    if (frame.outlineGoesStraight)
    {
        g.setColour (Palette::outline);

        for (const auto& r : frame.outlineSides)
            OpaqueFill::fill (g, r);
    }
}
