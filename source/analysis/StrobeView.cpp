#include "StrobeView.h"

#include "lookandfeel/Fonts.h"
#include "lookandfeel/OpaqueFill.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/ShapeCache.h"
#include "lookandfeel/StripeFill.h"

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

    // Between the rounded corners the field is whole: there the stripes go in one pass.
    tovrin::StripeFill stripes (g, area.reduced (cornerSize, 0.0f), quickPaint);

    // The field's ink: within the rounded corners every pixel is whole, and is written straight
    // where it can be; the path gives only the ring around it then.
    g.setColour (Palette::ink);
    const auto inside = getOpaqueArea();
    juce::Path field;
    field.addRoundedRectangle (area, cornerSize);

    if (quickPaint && ! inside.isEmpty() && OpaqueFill::isDirect (g, inside))
    {
        {
            const juce::Graphics::ScopedSaveState saved (g);
            g.excludeClipRegion (inside);
            shapes->field.fill (g, field);
        }
        OpaqueFill::fill (g, inside);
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

            stripes.fill (g, band, stripeLefts, top, period / 2.0f, bandHeight);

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

    if (quickPaint)
        shapes->outline.stroke (g, outline, outlineStroke);
    else
        g.strokePath (outline, outlineStroke);

    g.restoreState();
}
