/*
 * Paints JUCE sliders, toggle buttons, combo boxes, labels and popup menu backgrounds in a
 * bevelled, lit-from-the-top-left style, and supplies their colours and fonts. The constructor
 * registers the colours. JUCE then calls the drawing methods as controls repaint, and these keep
 * no state between calls. A rotary dial first gets its proportions from DialGeometry and its
 * detail limits from the pixel scale, then is painted in layers from back to front, so the order
 * of the drawing calls is part of the look. The flat controls share one recipe: a filled
 * rectangle, then drawBevel over its edges, raised or sunken.
 */
#include "TovrinLookAndFeel.h"

#include "Bevel.h"
#include "Fonts.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tovrin
{
namespace
{
    // Out of 255, so about 55% opaque.
    constexpr juce::uint8 menuHighlightAlpha = 140;
    // 102 of 255 is 40%, so selected text stays readable through the highlight.
    constexpr juce::uint8 textHighlightAlpha = 102;

    constexpr float sliderPopupFontSize = 13.0f;
    constexpr float comboBoxFontSize = 13.5f;
    constexpr float popupMenuFontSize = 14.0f;

    // Limits for pixelScaleOf. They keep a hairline, 1 / scale, between 0.25 and 2 units wide
    // whatever the context reports.
    constexpr float smallestPixelScale = 0.5f;
    constexpr float largestPixelScale = 4.0f;

    /** The point at angle (radians, clockwise from twelve o'clock) and radius r around centre. */
    juce::Point<float> onCircle (juce::Point<float> centre, float angle, float r)
    {
        // Screen y grows downwards, so the cosine is subtracted: angle 0 lands at the top and a
        // quarter turn at the right.
        return { centre.x + r * std::sin (angle), centre.y - r * std::cos (angle) };
    }

    juce::Rectangle<float> circle (juce::Point<float> centre, float r)
    {
        return { centre.x - r, centre.y - r, 2.0f * r, 2.0f * r };
    }

    juce::Colour blackA (float alpha) { return juce::Colours::black.withAlpha (alpha); }
    juce::Colour whiteA (float alpha) { return juce::Colours::white.withAlpha (alpha); }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }

    juce::Path arc (juce::Point<float> centre, float r, float from, float to)
    {
        juce::Path p;
        // The last argument starts a new sub-path at the arc's own first point, so no line leads
        // into it from elsewhere.
        p.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
        return p;
    }

    /** A diagonal linear gradient from the top-left to the bottom-right of a square of half-side
        reach around centre, with one stop half way. */
    juce::ColourGradient diagonal (juce::Point<float> centre, float reach, juce::Colour topLeft, juce::Colour middle, juce::Colour bottomRight)
    {
        // The ends are corners of the square, so they lie 1.41 * reach from the centre. A reach of
        // 0.7 * radius therefore puts the end colours almost exactly on the circle's edge (0.99 of
        // the radius).
        juce::ColourGradient gradient (topLeft, centre.x - reach, centre.y - reach, bottomRight, centre.x + reach, centre.y + reach, false);
        gradient.addColour (0.5, middle);
        return gradient;
    }

    bool isRotary (juce::Slider::SliderStyle style)
    {
        return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
               || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
    }
} // namespace

// Works out a dial's radii from its bounds, leaving 4 units free on each side. A 60 x 60 area
// gives radius 26, trackThickness 3.12, knobRadius 26 - 7.28 = 18.72, capRadius 13.48 and
// arcRadius 22.88. The fixed minimums take over on small dials, so knobRadius is zero at 20 units
// and negative below that; callers must check it before drawing.
DialGeometry DialGeometry::forArea (int x, int y, int width, int height) noexcept
{
    constexpr float margin = 4.0f;
    const auto w8 = std::max (static_cast<float> (width) - 2.0f * margin, 0.0f);
    const auto h8 = std::max (static_cast<float> (height) - 2.0f * margin, 0.0f);

    DialGeometry d;
    d.radius = std::min (w8, h8) / 2.0f;
    d.centreX = static_cast<float> (x) + margin + w8 / 2.0f;
    d.centreY = static_cast<float> (y) + margin + h8 / 2.0f;
    d.trackThickness = std::max (0.12f * d.radius, 2.5f);
    d.knobRadius = d.radius - std::max (0.28f * d.radius, 6.0f);
    d.capRadius = 0.72f * d.knobRadius;
    d.arcRadius = d.radius - std::max (d.trackThickness, 2.0f);
    return d;
}

// Radius 20 means a shorter side of 48 units or more, once the margins are added.
bool DialGeometry::hasTicks() const noexcept
{
    return radius >= 20.0f;
}

// 0.28 * knobRadius is the bezel's width, since the cap takes the other 0.72. It must cover 8
// device pixels to hold three separate grooves: the 60-unit dial has 5.2 at scale 1 and gets none,
// but 10.5 at scale 2.
bool DialGeometry::hasGrooves (float pixelScale) const noexcept
{
    return 0.28f * knobRadius * pixelScale >= 8.0f;
}

// Allows one circle for every three device pixels of cap radius, up to 9, 15, 24 or 36 by dial
// size. The 60-unit dial gets 4 circles at scale 1 and 8 at scale 2.
int DialGeometry::grainCircles (float pixelScale) const noexcept
{
    const auto perSize = radius < 14.0f ? 3 : radius < 20.0f ? 5
                                          : radius < 40.0f   ? 8
                                                             : 12;
    // capRadius is negative for an area too small for a knob; the count then stays at zero.
    const auto byPixels = std::max (static_cast<int> (capRadius * pixelScale / 3.0f), 0);
    return std::min (byPixels, 3 * perSize);
}

// Device pixels per drawing unit, held within limits so that callers can divide by it.
float pixelScaleOf (juce::Graphics& g) noexcept
{
    return juce::jlimit (smallestPixelScale, largestPixelScale, g.getInternalContext().getPhysicalPixelScaleFactor());
}

// Sets defaults that findColour falls back on when a component has no colour of its own. Not every
// method here reads them: the linear slider, tick box, combo box and menu background take their
// colours straight from Palette, so changing an entry here does not restyle those.
LookAndFeel::LookAndFeel()
{
    using namespace juce;

    setColour (ResizableWindow::backgroundColourId, Palette::background);
    setColour (Slider::rotarySliderFillColourId, Palette::accent);
    setColour (Slider::rotarySliderOutlineColourId, Palette::outline);
    setColour (Slider::thumbColourId, Palette::accent);
    setColour (Slider::trackColourId, Palette::accent);
    setColour (Slider::backgroundColourId, Palette::outline);
    setColour (Slider::textBoxTextColourId, Palette::textBoxText);
    // Transparent, so the dial's or panel's own background shows behind the value text.
    setColour (Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (Label::textColourId, Palette::text);
    setColour (ComboBox::backgroundColourId, Palette::face);
    setColour (ComboBox::textColourId, Palette::text);
    setColour (ComboBox::outlineColourId, Palette::outline);
    setColour (ComboBox::arrowColourId, Palette::accent);
    setColour (PopupMenu::backgroundColourId, Palette::panel);
    setColour (PopupMenu::textColourId, Palette::text);
    setColour (PopupMenu::highlightedBackgroundColourId, Palette::violet.withAlpha (menuHighlightAlpha));
    setColour (PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (TextButton::buttonColourId, Palette::face);
    setColour (TextButton::buttonOnColourId, Palette::violet);
    setColour (TextButton::textColourOffId, Palette::text);
    setColour (TextButton::textColourOnId, juce::Colours::white);
    setColour (ToggleButton::textColourId, Palette::text);
    setColour (ToggleButton::tickColourId, Palette::accent);
    setColour (ToggleButton::tickDisabledColourId, Palette::textDim);
    setColour (AlertWindow::backgroundColourId, Palette::panel);
    setColour (AlertWindow::textColourId, Palette::text);
    setColour (AlertWindow::outlineColourId, Palette::outline);
    setColour (TextEditor::backgroundColourId, Palette::well);
    setColour (TextEditor::textColourId, Palette::text);
    setColour (TextEditor::outlineColourId, Palette::outline);
    setColour (TextEditor::focusedOutlineColourId, Palette::violet);
    setColour (TextEditor::highlightColourId, Palette::violet.withAlpha (textHighlightAlpha));
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return monoFont (sliderPopupFontSize);
}

// drawLabel reads the label's font directly, so a change here alone does not alter the text it
// paints.
juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

// Reaches the screen through positionComboBoxText, which sets it on the box's label.
juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return sansFont (comboBoxFontSize);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return sansFont (popupMenuFontSize);
}
} // namespace tovrin

namespace tovrin
{
// Builds a ring from two ellipses under the even-odd rule: a point inside both counts as outside.
// With non-zero winding the hole would be filled, as both ellipses run the same way round.
juce::Path LookAndFeel::makeRing (juce::Point<float> centre, float outerRadius, float innerRadius)
{
    juce::Path ring;
    ring.addEllipse (circle (centre, outerRadius));
    ring.addEllipse (circle (centre, innerRadius));
    ring.setUsingNonZeroWinding (false);
    return ring;
}

// Paints two soft white discs on opposite sides of the centre, a quarter turn either way from
// baseAngle. The callers pass -0.785 (-45 degrees), which puts them at the upper right and lower
// left.
void LookAndFeel::drawGlints (juce::Graphics& g, juce::Point<float> centre, float r, float baseAngle, float alpha)
{
    constexpr float quarterTurn = 1.5708f;

    for (const auto angle : { baseAngle + quarterTurn, baseAngle - quarterTurn })
    {
        // 0.42 and 0.58 add up to 1, so each disc just touches the circle of radius r from inside
        // and nothing spills over it. Each also reaches 0.16 * r past the centre, where the two
        // overlap.
        const auto q = onCircle (centre, angle, 0.42f * r);
        const auto spread = 0.58f * r;
        g.setGradientFill (juce::ColourGradient (whiteA (alpha), q, whiteA (0.0f), { q.x + spread, q.y }, true));
        g.fillEllipse (circle (q, spread));
    }
}

// Strokes a radial line from r1 to r2. The shift moves both ends alike, which is how the pointer's
// shadow is offset. The rounded caps add half the thickness beyond each end.
void LookAndFeel::strokeSpoke (juce::Graphics& g, juce::Point<float> centre, float angle, float r1, float r2, float dx, float dy, float thickness)
{
    const juce::Point<float> shift { dx, dy };
    juce::Path spoke;
    spoke.startNewSubPath (onCircle (centre, angle, r1) + shift);
    spoke.lineTo (onCircle (centre, angle, r2) + shift);
    g.strokePath (spoke, roundStroke (thickness));
}

// Paints the whole dial, back to front. Here p is the value as a proportion from 0 to 1, and a0
// and a1 are the angles at the two ends of the travel. Each layer may cover the edges of those
// before it, so moving a block changes what shows.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float p, float a0, float a1, juce::Slider& slider)
{
    const auto d = DialGeometry::forArea (x, y, width, height);

    // An area too small to hold a knob (20 pixels or less on its shorter side) draws nothing rather
    // than rings of negative radius.
    if (! (d.knobRadius > 0.0f))
        return;

    const juce::Point<float> centre { d.centreX, d.centreY };
    const auto R = d.radius;
    const auto T = d.trackThickness;
    const auto inner = d.knobRadius;
    const auto k = d.capRadius;
    const auto arcR = d.arcRadius;
    const auto span = a1 - a0;
    // With a0 = -2.4, a1 = 2.4 and p = 0.75, the angle is -2.4 + 0.75 * 4.8 = 1.2.
    const auto angle = a0 + p * span;

    const auto enabled = slider.isEnabled();
    // Multiplies the opacity of nearly every layer, so a disabled dial fades as a whole.
    const auto m = enabled ? 1.0f : 0.4f;
    // down and hover exclude each other, and both are false on a disabled dial.
    const auto down = enabled && slider.isMouseButtonDown();
    const auto hover = enabled && ! down && slider.isMouseOver();
    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto accentDim = accent.interpolatedWith (Palette::ink, 0.55f);
    const auto s = pixelScaleOf (g);
    // One device pixel in drawing units, such as 0.5 at scale 2, so hairlines stay equally fine on
    // every display within the scale limits.
    const auto hair = 1.0f / s;
    const auto tickColour = Palette::bevelLight.brighter (0.2f);

    // A ring lit from the top left: light at one corner of its square, shade at the other.
    const auto fillLitRing = [&] (float outer, float ringWidth, juce::Colour light, juce::Colour middle, juce::Colour shade)
    {
        g.setGradientFill (diagonal (centre, 0.7f * outer, light, middle, shade));
        g.fillPath (makeRing (centre, outer, outer - ringWidth));
    };

    const auto hairCircle = [&] (float r, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawEllipse (circle (centre, r), hair);
    };

    // Halo around the knob.
    if (enabled)
    {
        // The knob is painted over this later. What remains visible is the outer band, where the
        // alpha has fallen from 0.28 to about 0.04 at the knob's edge and runs on to zero.
        g.setGradientFill (juce::ColourGradient (blackA (0.28f), centre, blackA (0.0f), { d.centreX + 1.15f * inner, d.centreY }, true));
        g.fillEllipse (circle (centre, 1.15f * inner));
    }

    // Drop shadow: solid up to the knob's edge, fading over the gap.
    {
        const auto gap = std::max (0.06f * R, 2.0f);
        juce::ColourGradient shadow (blackA (0.55f * m), centre, blackA (0.0f), { d.centreX + inner + gap, d.centreY }, true);
        // The stop sits at the knob's edge as a fraction of the gradient's length: for knobRadius
        // 18.72 and a gap of 2 it is 18.72 / 20.72, about 0.90.
        shadow.addColour (inner / (inner + gap), blackA (0.55f * m));
        g.setGradientFill (shadow);
        // The ring starts half a unit inside the knob, so no light seam shows between the shadow
        // and the knob's smoothed edge.
        g.fillPath (makeRing (centre, inner + gap, inner - 0.5f));
    }

    // Track and its highlight.
    g.setColour (Palette::ink.darker (0.25f).withMultipliedAlpha (m));
    // Nearly twice as wide as the value arc, leaving 0.45 * T of dark groove on either side of it.
    g.strokePath (arc (centre, arcR, a0, a1), roundStroke (1.9f * T));
    g.setColour (whiteA (0.06f * m));
    // Still on the track, whose outer edge is 0.95 * T from its centre line. Butt ends stop the
    // line exactly at a0 and a1.
    g.strokePath (arc (centre, arcR + 0.75f * T, a0, a1), juce::PathStrokeType (hair, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Ticks at every tenth of the travel, longer and brighter at the ends and the middle.
    if (d.hasTicks())
    {
        constexpr int tickSteps = 10;

        // Runs to tickSteps inclusive: ten steps need eleven ticks.
        for (int i = 0; i <= tickSteps; ++i)
        {
            // True for 0, 5 and 10. Those ticks are T long and the others 0.68 * T, so the value
            // arc, T wide and painted later, runs over the ones it has passed.
            const auto major = i % 5 == 0;
            const auto tickAngle = a0 + (static_cast<float> (i) / tickSteps) * span;
            const auto h = (major ? 0.5f : 0.34f) * T;
            g.setColour (tickColour.withAlpha ((major ? 0.9f : 0.55f) * m));
            g.drawLine (juce::Line<float> (onCircle (centre, tickAngle, arcR - h), onCircle (centre, tickAngle, arcR + h)), major ? 1.4f : 1.0f);
        }
    }

    // Marker across the track at twelve o'clock.
    {
        const auto w = std::max (0.05f * R, 1.5f);
        g.setColour (tickColour.withMultipliedAlpha (m));
        // Stays at the top whatever a0 and a1 are; it does not mark a value.
        g.fillRect (juce::Rectangle<float> (d.centreX - w / 2.0f, d.centreY - arcR - T / 2.0f, w, T));
    }

    // Bezel, lit from the top left, with glints and (given the pixels) machined grooves.
    const auto bezel = makeRing (centre, inner, k);
    g.setGradientFill (diagonal (centre, 0.75f * inner, Palette::knob.brighter (0.55f).withMultipliedAlpha (m),
                                 Palette::knob.brighter (0.1f).withMultipliedAlpha (m), Palette::knob.darker (0.4f).withMultipliedAlpha (m)));
    g.fillPath (bezel);
    {
        // The clip to the bezel ends with this block. Without the restore, the rim, cap and
        // pointer would be cut to the ring as well.
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (bezel);
        drawGlints (g, centre, inner, -0.785f, 0.09f * m);

        if (d.hasGrooves (s))
        {
            // Equals inner - k only because capRadius is 0.72 * knobRadius. A change to that ratio
            // has to be made here and in hasGrooves too.
            const auto bezelWidth = 0.28f * inner;

            for (int i = 0; i < 3; ++i)
            {
                // Slightly uneven spacing reads as turned metal rather than a printed pattern.
                const auto f = 0.25f * static_cast<float> (i + 1) + 0.04f * static_cast<float> ((7 * i) % 3);
                // f comes out as 0.25, 0.54 and 0.83 of the bezel's width. The middle groove is
                // dark between two light ones.
                hairCircle (k + f * bezelWidth, i == 1 ? blackA (0.1f * m) : whiteA (0.06f * m));
            }
        }
    }

    // Knob rim with its highlight and edge.
    fillLitRing (inner, std::max (0.065f * R, 2.5f), Palette::bevelLight.brighter (0.15f).withMultipliedAlpha (m),
                 Palette::knob.darker (0.25f).withMultipliedAlpha (m), blackA (0.55f * m));
    // The light line lies one device pixel inside the dark edge drawn next, so the two do not
    // cover each other.
    hairCircle (inner - hair, whiteA (0.28f * m));
    hairCircle (inner, Palette::well.withAlpha (0.9f * m));

    // Cap, its sheen and glints.
    g.setColour (Palette::knob.brighter (0.12f).withMultipliedAlpha (m));
    g.fillEllipse (circle (centre, k));
    // The gradient starts up and to the left of the centre and is 1.41 * k long, so the sheen
    // fades out just before the cap's lower right edge.
    g.setGradientFill (juce::ColourGradient (whiteA (0.08f * m), { d.centreX - 0.45f * k, d.centreY - 0.45f * k },
                                             whiteA (0.0f), { d.centreX + 0.55f * k, d.centreY + 0.55f * k }, true));
    g.fillEllipse (circle (centre, k));
    drawGlints (g, centre, k, -0.785f, 0.1f * m);

    // Brushed grain: concentric hairlines from a generator seeded by the radius, so a dial looks
    // the same on every repaint and every dial of one size alike.
    if (const auto count = d.grainCircles (s); count > 0)
    {
        // The seed is the radius in quarter units (26 gives 104), so radii that round to the same
        // quarter share one pattern.
        auto state = static_cast<std::uint32_t> (std::llrint (4.0f * R)) ^ 0x9e3779b9u;
        constexpr float toUnit = 1.0f / 16777216.0f; // 2^-24: the generator's top 24 bits as 0 .. 1

        for (int i = 0; i < count; ++i)
        {
            // Takes the generator's next value without storing it; the update of state below then
            // moves past both values. Its multiplier is 1664525 squared modulo 2^32, so the two
            // pairs of constants must change together, and the arithmetic relies on unsigned
            // wrap-around.
            const auto u1 = static_cast<float> ((state * 1664525u + 1013904223u) >> 8) * toUnit;
            // Divides the range from 0.14 * k to 0.96 * k into count equal slots and places circle
            // i within the first 80% of its own slot, so circles never swap or coincide. With
            // count 4, i = 3 and u1 = 0.5: 3.4 * 0.205 + 0.14 = 0.837 of k.
            const auto r = ((0.8f * u1 + static_cast<float> (i)) * 0.82f / static_cast<float> (count) + 0.14f) * k;
            state = state * 389569705u + 1196435762u; // two steps of the generator above
            const auto u2 = static_cast<float> (state >> 8) * toUnit;

            // Dark and light alternate, at alphas of about 0.03 to 0.07 and 0.02 to 0.045 before
            // fading by m.
            hairCircle (r, i % 2 != 0 ? blackA ((0.05f * u2 + 0.04f) * 0.75f * m) : whiteA ((0.035f * u2 + 0.025f) * 0.75f * m));
        }
    }

    // Cap rim and its three hairlines.
    const auto capW = std::max (0.055f * R, 1.5f);
    fillLitRing (k, capW, Palette::bevelLight.brighter (0.3f).withMultipliedAlpha (m), Palette::knob.darker (0.15f).withMultipliedAlpha (m),
                 blackA (0.5f * m));
    // Marks the rim's inner edge; the next two mark its outer edge and a highlight one device
    // pixel inside that.
    hairCircle (k - capW, blackA (0.6f * m));
    hairCircle (k, Palette::knob.darker (0.7f).withMultipliedAlpha (m));
    hairCircle (k - hair, whiteA (0.25f * m));

    // Value arc from the start to the value, glowing brighter under the mouse.
    if (std::abs (angle - a0) > 0.001f)
    {
        // A value at the very start gets no arc, since the rounded ends would turn even a tiny one
        // into a visible dot.
        const auto drawColour = enabled ? accent : accentDim;
        // Ordered from the smaller angle to the larger, so a dial whose a1 lies below a0 is drawn
        // the same way.
        const auto valueArc = arc (centre, arcR, std::min (angle, a0), std::max (angle, a0));

        if (enabled)
        {
            const auto glow = down ? 0.26f : hover ? 0.2f
                                                   : 0.12f;
            // A wide faint stroke under a narrower, stronger one gives a soft falloff: under the
            // mouse the alphas are 0.11 and 0.2.
            g.setColour (accent.withAlpha (0.55f * glow));
            g.strokePath (valueArc, roundStroke (2.2f * T));
            g.setColour (accent.withAlpha (glow));
            g.strokePath (valueArc, roundStroke (1.45f * T));
        }

        // Three strokes of shrinking width, T, 0.72 * T and 0.26 * T, leave a dark edge, the body
        // and a light core, which makes the arc look round.
        g.setColour (drawColour.darker (0.45f).withMultipliedAlpha (m));
        g.strokePath (valueArc, roundStroke (T));
        g.setColour (drawColour.withMultipliedAlpha (m));
        g.strokePath (valueArc, roundStroke (0.72f * T));
        g.setColour (drawColour.interpolatedWith (juce::Colours::white, 0.55f).withMultipliedAlpha (m));
        g.strokePath (valueArc, roundStroke (0.26f * T));
    }

    if (down || hover)
    {
        g.setColour (whiteA (down ? 0.1f : 0.06f));
        g.fillEllipse (circle (centre, k));
    }

    // Pointer: shadow, glow, body and a lighter core.
    {
        const auto t = std::max (0.075f * R, 1.8f);
        const auto rA = 0.45f * k;
        // The pointer runs from within the cap, across its rim, to just short of the knob's edge:
        // 6.1 to 18.2 on the 60-unit dial.
        const auto rB = 0.97f * inner;
        const auto pointerColour = enabled ? accent : accentDim;

        g.setColour (blackA (0.55f * m));
        strokeSpoke (g, centre, angle, rA, rB, 1.0f, 1.0f, t + 1.0f);

        if (enabled)
        {
            g.setColour (accent.withAlpha (0.16f));
            strokeSpoke (g, centre, angle, rA, rB, 0.0f, 0.0f, 2.0f * t);
        }

        g.setColour (pointerColour.withMultipliedAlpha (m));
        strokeSpoke (g, centre, angle, rA, rB, 0.0f, 0.0f, t);
        g.setColour (pointerColour.interpolatedWith (juce::Colours::white, 0.5f).withMultipliedAlpha (m));
        // Shortened at both ends, so the light core stays inside the body.
        strokeSpoke (g, centre, angle, rA + 0.3f * t, rB - 0.3f * t, 0.0f, 0.0f, 0.4f * t);
    }

    if (down)
    {
        g.setColour (accent.withAlpha (0.16f));
        // A stroke 5 wide centred 2.5 outside the knob covers inner to inner + 5, leaving the knob
        // itself untinted.
        g.drawEllipse (circle (centre, inner + 2.5f), 5.0f);
    }
}

// Draws the horizontal and bar styles and leaves the others to LookAndFeel_V4. Unlike in
// drawRotarySlider, p is a position in pixels along x, not a proportion.
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float p, float minPos, float maxPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, p, minPos, maxPos, style, slider);
        return;
    }

    using juce::roundToInt;

    const auto enabled = slider.isEnabled();
    const auto m = enabled ? 1.0f : 0.45f;
    const auto fillColour = (enabled ? Palette::accent : Palette::accentOff).withMultipliedAlpha (m);
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width);
    const auto fh = static_cast<float> (height);

    // Well: a sunken groove across the middle, filled up to the thumb's centre.
    const auto th = std::max (0.3f * fh, 5.0f);
    // Rounded to whole units to keep the edges sharp. For a height of 24 at y = 0, th is 7.2 and
    // the well runs from 8 to 15.
    const juce::Rectangle<float> well (fx, static_cast<float> (roundToInt (fy + fh / 2.0f - th / 2.0f)), fw, static_cast<float> (roundToInt (th)));
    g.setColour (Palette::well.withMultipliedAlpha (m));
    g.fillRect (well);

    // A fill of two pixels or less would only smear the well's edges.
    const auto filled = juce::jlimit (fx, fx + fw, p) - fx;

    if (filled > 2.0f)
    {
        g.setColour (fillColour);
        // Inset by one unit on each side to leave room for the bevel. With x = 0 and p = 50 the
        // fill covers 1 to 49.
        g.fillRect (juce::Rectangle<float> (well.getX() + 1.0f, well.getY() + 1.0f, std::max (std::max (filled, 0.0f) - 2.0f, 0.0f),
                                            std::max (well.getHeight() - 2.0f, 0.0f)));
    }

    // Drawn after the fill so its edges stay on top. The flag is false for a sunken shape and true
    // for a raised one.
    tovrin::drawBevel (g, well, false, m);

    // Thumb: a raised block nearly the full height, centred on the position.
    const auto tw = std::max (0.34f * fh, 7.0f);
    // For a height of 24 and p = 50, tw is 8.16, so the thumb is 8 wide from x = 46 and 22 high
    // from y = 1.
    const juce::Rectangle<float> thumb (static_cast<float> (roundToInt (p - tw / 2.0f)), static_cast<float> (roundToInt (fy + 1.0f)),
                                        static_cast<float> (roundToInt (tw)), static_cast<float> (roundToInt (fh - 2.0f)));
    g.setColour (Palette::face.withMultipliedAlpha (m));
    g.fillRect (thumb);
    tovrin::drawBevel (g, thumb, true, m);

    g.setColour (fillColour);
    g.fillRect (juce::Rectangle<float> (thumb.getX() + thumb.getWidth() / 2.0f - 0.5f, thumb.getY() + 2.0f, 1.0f, thumb.getHeight() - 4.0f));
}

// Brightens the value text of rotary sliders, unless the slider itself was given a text colour,
// which then wins. The base class creates the label, and it is passed on to the caller.
juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);

    if (label != nullptr && isRotary (slider.getSliderStyle()) && ! slider.isColourSpecified (juce::Slider::textBoxTextColourId))
    {
        label->setColour (juce::Label::textColourId, Palette::text);
        // The inline editor has its own colour; setting it too keeps the text from changing colour
        // while it is edited.
        label->setColour (juce::TextEditor::textColourId, Palette::text);
    }

    return label;
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    constexpr float largestBox = 16.0f;
    constexpr float largestFontSize = 13.0f;
    constexpr int textGap = 7;

    const auto w = button.getWidth();
    const auto h = static_cast<float> (button.getHeight());
    const auto s = std::min (h, largestBox);
    const auto enabled = button.isEnabled();

    // At a height of 24 this passes a 16 x 16 area at (3, 4), centred vertically.
    drawTickBox (g, button, 3.0f, (h - s) / 2.0f, s, s, button.getToggleState(), enabled, highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    g.setFont (sansFont (std::min (0.6f * h, largestFontSize)));

    // Follows the box's size, so the text moves left on buttons lower than 16: it starts at 23 for
    // a full-size box and at 19 for a height of 12.
    const auto x0 = juce::roundToInt (s) + textGap;
    g.drawFittedText (button.getButtonText(), x0, 0, std::max (w - x0, 0), button.getHeight(), juce::Justification::centredLeft, 1);
}

// Draws a square centred in the given area and two units smaller than its shorter side. That
// leaves a unit all round for the glow of a ticked box. The component and the pressed state are
// not used.
void LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled, bool highlighted, bool)
{
    using juce::roundToInt;

    const auto q = std::min (w, h) - 2.0f;
    const auto side = static_cast<float> (roundToInt (q));
    // For the area (3, 4, 16, 16), q is 14 and the box lands at (4, 5) with side 14.
    const juce::Rectangle<float> box (static_cast<float> (roundToInt ((w - q) / 2.0f + x)), static_cast<float> (roundToInt ((h - q) / 2.0f + y)), side, side);

    g.setColour (Palette::well);
    g.fillRect (box);

    if (enabled && highlighted)
    {
        g.setColour (Palette::bevelLight);
        g.drawRect (box, 1.0f);
    }

    tovrin::drawBevel (g, box, false, enabled ? 1.0f : 0.5f);

    if (ticked)
    {
        constexpr juce::uint8 glowAlpha = 51;
        const auto tickColour = enabled ? Palette::accent : Palette::accentOff;
        const auto glowSide = std::max (side + 2.0f, 0.0f);
        g.setColour (tickColour.withAlpha (glowAlpha));
        // One unit larger than the box on each side. It is painted after the bevel, so it tints
        // that as well.
        g.fillRect (juce::Rectangle<float> (box.getX() - 1.0f, box.getY() - 1.0f, glowSide, glowSide));

        // For q = 14 the inset is 3.08, which leaves a lit square of side 7.84.
        const auto inset = std::max (0.22f * q, 2.0f);
        const auto litSide = std::max (side - 2.0f * inset, 0.0f);
        g.setColour (tickColour);
        g.fillRect (juce::Rectangle<float> (box.getX() + inset, box.getY() + inset, litSide, litSide));
    }
}

// Ignores the pressed state and the button bounds JUCE passes: the chevron's place is measured
// from the right edge alone.
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();
    const auto a = enabled ? 1.0f : 0.5f;
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (Palette::face.withMultipliedAlpha (a));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
    g.setColour (Palette::outline.darker (0.5f).withAlpha (static_cast<juce::uint8> (enabled ? 255 : 128)));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);
    // Lies one unit inside, so it does not cover the outline. The limits keep its size from going
    // negative on a tiny box.
    tovrin::drawBevel (g, { 1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f) }, true, a);

    // Chevron, 8 wide and 4.5 high, centred 15 pixels from the right edge.
    const auto cxa = w - 15.0f;
    const auto cy = h / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cxa - 4.0f, cy - 2.25f);
    chevron.lineTo (cxa, cy + 2.25f);
    chevron.lineTo (cxa + 4.0f, cy - 2.25f);
    g.setColour (enabled ? Palette::accent : Palette::accentOff);
    g.strokePath (chevron, roundStroke (1.6f));
}

// The label starts one unit down and ends one unit up, clear of the outline drawn by drawComboBox.
// The font must be set on the label here, because drawLabel uses the label's own.
void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    constexpr int textLeft = 10;
    constexpr int chevronSpace = 26; // text inset plus the chevron's room at the right

    label.setBounds (textLeft, 1, box.getWidth() - chevronSpace, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Painted even during editing, so the background does not vanish behind the editor. The editor
    // shows the text then, and drawing it here as well would double it.
    if (const auto background = label.findColour (juce::Label::backgroundColourId); background.getAlpha() != 0)
        g.fillAll (background);

    if (label.isBeingEdited())
        return;

    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto font = label.getFont();

    // As many lines as whole font heights fit, at least one; a font of no height gets one line.
    const auto fontHeight = font.getHeight();
    const auto fitting = fontHeight > 0.0f ? static_cast<float> (area.getHeight()) / fontHeight : 1.0f;
    // An area 40 high with a font height of 15 gives 2.67, so 2 lines. Capping by the area's
    // height keeps a minute font from producing a number too large to convert to int: a height of
    // 0.001 gives 40 lines, not 40000.
    const auto lines = std::max (1, static_cast<int> (std::min (fitting, static_cast<float> (std::max (area.getHeight(), 1)))));

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    // Text that is too wide may be squeezed horizontally down to the label's own minimum scale.
    g.drawFittedText (label.getText(), area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (Palette::panel);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
    g.setColour (juce::Colours::black);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), 1.0f);
    // Sits just inside the black border, which stays visible around it.
    tovrin::drawBevel (g, { 1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f) }, true, 1.0f);
}
} // namespace tovrin
