#include "lookandfeel/Palette.h"
#include "lookandfeel/TovrinLookAndFeel.h"
#include "support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Call = RecordingContext::Call;
using Kind = RecordingContext::Kind;

constexpr float startAngle = -2.35619449f; // the framework's default rotary travel, -135 to +135 degrees
constexpr float endAngle = 2.35619449f;

// The editor's knobs: a 146 x 72 rotary area, so a dial of radius 32 centred at (73, 36).
constexpr int knobWidth = 146;
constexpr int knobHeight = 72;
constexpr float knobCentreX = 73.0f;
constexpr float knobCentreY = 36.0f;
constexpr float knobR = 32.0f;
constexpr float knobT = 3.84f;      // 0.12 R
constexpr float knobInner = 23.04f; // R - 0.28 R
constexpr float knobCap = 16.5888f; // 0.72 inner
constexpr float knobArcR = 28.16f;  // R - T

class Dial : public testing::Test
{
protected:
    Dial()
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setBounds (0, 0, knobWidth, knobHeight);
    }

    ~Dial() override { slider.setLookAndFeel (nullptr); }

    std::vector<Call> draw (float position, float pixelScale = 1.0f, int width = knobWidth, int height = knobHeight)
    {
        return recordPainting ({ 0, 0, width, height }, pixelScale, [&] (juce::Graphics& g)
                               { lookAndFeel.drawRotarySlider (g, 0, 0, width, height, position, startAngle, endAngle, slider); });
    }

    tovrin::LookAndFeel lookAndFeel;
    juce::Slider slider;
};

bool isCircleAround (const Call& c, float cx, float cy)
{
    return std::abs (c.area.getCentreX() - cx) < 1.0e-3f && std::abs (c.area.getCentreY() - cy) < 1.0e-3f
           && std::abs (c.area.getWidth() - c.area.getHeight()) < 1.0e-3f;
}

// The brushed grain: faint hairline circles on the cap, inside its rim.
std::vector<Call> grainOf (const std::vector<Call>& calls, float hair)
{
    return callsWhere (calls, [hair] (const Call& c)
                       { return c.kind == Kind::drawEllipse && std::abs (c.thickness - hair) < 1.0e-5f && isCircleAround (c, knobCentreX, knobCentreY)
                                && c.radius() < 0.96f * knobCap && c.colour().getFloatAlpha() < 0.1f; });
}

// The bezel's grooves: hairline circles between the cap and the knob's edge.
std::vector<Call> groovesOf (const std::vector<Call>& calls)
{
    return callsWhere (calls, [] (const Call& c)
                       { return c.kind == Kind::drawEllipse && c.thickness <= 1.0f && isCircleAround (c, knobCentreX, knobCentreY)
                                && c.radius() > knobCap + 0.1f && c.radius() < knobInner - 1.0f; });
}

// Strokes in the accent family along the value: the value arc's five and the pointer's.
std::vector<Call> accentStrokes (const std::vector<Call>& calls)
{
    return callsWhere (calls, [] (const Call& c)
                       {
                           const auto colour = c.colour();
                           return c.kind == Kind::strokePath && colour.getGreen() > colour.getBlue() + 40 && colour.getGreen() > colour.getRed(); });
}

TEST (DialGeometry, DerivesEverySizeFromTheArea)
{
    struct Case
    {
        int width, height;
        float radius, cx, cy, track, knob, cap, arc;
        bool ticks;
    };
    const Case cases[] = {
        { knobWidth, knobHeight, knobR, knobCentreX, knobCentreY, knobT, knobInner, knobCap, knobArcR, true },
        // Small dials keep a floor under the track (2.5) and the bezel (6).
        { 48, 48, 20.0f, 24.0f, 24.0f, 2.5f, 14.0f, 10.08f, 17.5f, true },
        { 47, 48, 19.5f, 23.5f, 24.0f, 2.5f, 13.5f, 9.72f, 17.0f, false },
        // Large dials scale everything.
        { 208, 208, 100.0f, 104.0f, 104.0f, 12.0f, 72.0f, 51.84f, 88.0f, true },
        // Nothing left after the margins.
        { 6, 40, 0.0f, 4.0f, 20.0f, 2.5f, -6.0f, -4.32f, -2.5f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto d = tovrin::DialGeometry::forArea (10, 20, c.width, c.height);
        EXPECT_FLOAT_EQ (d.radius, c.radius);
        EXPECT_FLOAT_EQ (d.centreX, 10.0f + c.cx);
        EXPECT_FLOAT_EQ (d.centreY, 20.0f + c.cy);
        EXPECT_NEAR (d.trackThickness, c.track, 1.0e-4f);
        EXPECT_NEAR (d.knobRadius, c.knob, 1.0e-4f);
        EXPECT_NEAR (d.capRadius, c.cap, 1.0e-4f);
        EXPECT_NEAR (d.arcRadius, c.arc, 1.0e-4f);
        EXPECT_EQ (d.hasTicks(), c.ticks);
    }
}

TEST_F (Dial, DrawsItsLayersAtTheKnobsSizes)
{
    const auto calls = draw (0.5f);

    // Track: the full travel at arcR, 1.9 T wide, in the darkened ink.
    const auto tracks = callsWhere (calls, [] (const Call& c)
                                    { return c.kind == Kind::strokePath && std::abs (c.thickness - 1.9f * knobT) < 1.0e-4f; });
    ASSERT_EQ (tracks.size(), 1u);
    EXPECT_EQ (tracks[0].colour(), tovrin::Palette::ink.darker (0.25f));
    // The arc's ends at -135 and +135 degrees lie 0.7071 arcR either side and below the centre;
    // its top at twelve o'clock.
    EXPECT_NEAR (tracks[0].area.getX(), knobCentreX - knobArcR, 0.05f);
    EXPECT_NEAR (tracks[0].area.getRight(), knobCentreX + knobArcR, 0.05f);
    EXPECT_NEAR (tracks[0].area.getY(), knobCentreY - knobArcR, 0.05f);
    EXPECT_NEAR (tracks[0].area.getBottom(), knobCentreY + 0.70710678f * knobArcR, 0.05f);

    // Cap: the circle of radius k, brightened knob colour.
    const auto caps = callsWhere (calls, [] (const Call& c)
                                  { return c.kind == Kind::fillEllipse && std::abs (c.radius() - knobCap) < 1.0e-3f && c.fill.isColour(); });
    ASSERT_EQ (caps.size(), 1u);
    EXPECT_TRUE (isCircleAround (caps[0], knobCentreX, knobCentreY));
    EXPECT_EQ (caps[0].colour(), tovrin::Palette::knob.brighter (0.12f));

    // Top marker: a bar T high and 0.05 R wide across the track at twelve o'clock.
    const auto markers = callsWhere (calls, [] (const Call& c)
                                     { return c.kind == Kind::fillRect; });
    ASSERT_EQ (markers.size(), 1u);
    EXPECT_NEAR (markers[0].area.getX(), knobCentreX - 0.8f, 1.0e-4f);
    EXPECT_NEAR (markers[0].area.getY(), knobCentreY - knobArcR - knobT / 2.0f, 1.0e-4f);
    EXPECT_NEAR (markers[0].area.getWidth(), 1.6f, 1.0e-4f);
    EXPECT_NEAR (markers[0].area.getHeight(), knobT, 1.0e-4f);

    // Eleven ticks across the track, major (1.4 wide, T long) at the ends and the middle.
    const auto ticks = callsWhere (calls, [] (const Call& c)
                                   { return c.kind == Kind::drawLine; });
    ASSERT_EQ (ticks.size(), 11u);

    for (size_t i = 0; i < ticks.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto major = i % 5 == 0;
        const auto angle = startAngle + (endAngle - startAngle) * static_cast<float> (i) / 10.0f;
        const auto& line = ticks[i].line;
        EXPECT_FLOAT_EQ (ticks[i].thickness, major ? 1.4f : 1.0f);
        EXPECT_NEAR (line.getLength(), (major ? 1.0f : 0.68f) * knobT, 1.0e-3f);
        // Its middle on the track's centre line, pointing away from the centre.
        const auto mid = line.getPointAlongLineProportionally (0.5f);
        EXPECT_NEAR (mid.x, knobCentreX + knobArcR * std::sin (angle), 1.0e-3f);
        EXPECT_NEAR (mid.y, knobCentreY - knobArcR * std::cos (angle), 1.0e-3f);
        EXPECT_NEAR (ticks[i].colour().getAlpha(), major ? 229.5 : 140.25, 1.0);
    }

    // Pointer body: t = 0.075 R wide from 0.45 k to 0.97 inner along the value angle (twelve
    // o'clock at p = 0.5).
    const auto bodies = callsWhere (calls, [] (const Call& c)
                                    { return c.kind == Kind::strokePath && std::abs (c.thickness - 2.4f) < 1.0e-4f; });
    ASSERT_EQ (bodies.size(), 1u);
    EXPECT_EQ (bodies[0].colour(), tovrin::Palette::accent);
    EXPECT_NEAR (bodies[0].area.getCentreX(), knobCentreX, 1.0e-3f);
    EXPECT_NEAR (bodies[0].area.getBottom(), knobCentreY - 0.45f * knobCap, 1.0e-3f);
    EXPECT_NEAR (bodies[0].area.getY(), knobCentreY - 0.97f * knobInner, 1.0e-3f);
}

TEST_F (Dial, AddsDetailOnlyWhenThereAreDevicePixelsForIt)
{
    struct Case
    {
        float contextScale;
        float hair;
        size_t grain, grooves;
    };
    // Grain: one circle per 3 device pixels of the 16.59-pixel cap radius, at most 24. Grooves:
    // the bezel ring is 6.45 pixels wide, so it needs a scale of 1.25 for 8 device pixels.
    const Case cases[] = {
        { 1.0f, 1.0f, 5, 0 },
        { 1.24f, 1.0f / 1.24f, 6, 0 },
        { 1.25f, 0.8f, 6, 3 },
        { 2.0f, 0.5f, 11, 3 },
        { 8.0f, 0.25f, 22, 3 }, // clamped to 4
        { 0.25f, 2.0f, 2, 0 },  // clamped to 0.5
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.contextScale);
        const auto calls = draw (0.5f, c.contextScale);
        const auto grain = grainOf (calls, c.hair);
        ASSERT_EQ (grain.size(), c.grain);

        // Circle i lies in its own band of the cap, alternating white (even) and black (odd).
        for (size_t i = 0; i < grain.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto band = 0.82f / static_cast<float> (grain.size());
            EXPECT_GE (grain[i].radius(), (0.14f + band * static_cast<float> (i)) * knobCap - 1.0e-3f);
            EXPECT_LE (grain[i].radius(), (0.14f + band * (static_cast<float> (i) + 0.8f)) * knobCap + 1.0e-3f);
            EXPECT_EQ (grain[i].colour().getRed(), i % 2 == 0 ? 255 : 0);
            EXPECT_GT (grain[i].colour().getAlpha(), 0);
        }

        const auto grooves = groovesOf (calls);
        ASSERT_EQ (grooves.size(), c.grooves);

        for (size_t i = 0; i < grooves.size(); ++i)
        {
            const float f[] = { 0.25f, 0.54f, 0.83f };
            EXPECT_NEAR (grooves[i].radius(), knobCap + f[i] * 0.28f * knobInner, 1.0e-3f);
            EXPECT_TRUE (grooves[i].clippedToPath); // cut to the bezel ring
            EXPECT_FLOAT_EQ (grooves[i].thickness, c.hair);
        }
    }
}

TEST_F (Dial, GrainDependsOnlyOnTheDialsSizeAndScale)
{
    const auto first = grainOf (draw (0.1f, 2.0f), 0.5f);
    const auto second = grainOf (draw (0.9f, 2.0f), 0.5f);
    ASSERT_EQ (first.size(), second.size());

    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].area, second[i].area);
        EXPECT_EQ (first[i].colour(), second[i].colour());
    }
}

TEST_F (Dial, DrawsTicksFromRadiusTwentyOnly)
{
    struct Case
    {
        int side;
        size_t ticks;
    };
    const Case cases[] = { { 47, 0 }, { 48, 11 }, { knobHeight, 11 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.side);
        const auto calls = draw (0.3f, 1.0f, c.side, c.side);
        EXPECT_EQ (callsWhere (calls, [] (const Call& call)
                               { return call.kind == Kind::drawLine; })
                       .size(),
                   c.ticks);
    }
}

TEST_F (Dial, SkipsTheValueArcAtTheStartButStillPoints)
{
    // At p = 0 only the pointer's three accent strokes remain (glow, body, core); at p = 0.75 the
    // value arc adds its five.
    const auto atStart = accentStrokes (draw (0.0f));
    const auto along = accentStrokes (draw (0.75f));
    EXPECT_EQ (atStart.size(), 3u);
    EXPECT_EQ (along.size(), 8u);

    // The pointer body lies along -135 degrees: from 0.45 k to 0.97 inner down and to the left.
    const auto body = callsWhere (atStart, [] (const Call& c)
                                  { return std::abs (c.thickness - 2.4f) < 1.0e-4f; });
    ASSERT_EQ (body.size(), 1u);
    const auto d = 0.70710678f;
    EXPECT_NEAR (body[0].area.getRight(), knobCentreX - d * 0.45f * knobCap, 1.0e-3f);
    EXPECT_NEAR (body[0].area.getY(), knobCentreY + d * 0.45f * knobCap, 1.0e-3f);
    EXPECT_NEAR (body[0].area.getX(), knobCentreX - d * 0.97f * knobInner, 1.0e-3f);
    EXPECT_NEAR (body[0].area.getBottom(), knobCentreY + d * 0.97f * knobInner, 1.0e-3f);

    // The value arc at p = 0.75 runs from -135 to +67.5 degrees at arcR: its widest stroke, the
    // glow 2.2 T wide, passes nine and twelve o'clock and ends right of the top.
    const auto glow = callsWhere (along, [] (const Call& c)
                                  { return std::abs (c.thickness - 2.2f * knobT) < 1.0e-4f; });
    ASSERT_EQ (glow.size(), 1u);
    EXPECT_NEAR (glow[0].area.getX(), knobCentreX - knobArcR, 0.05f);
    EXPECT_NEAR (glow[0].area.getY(), knobCentreY - knobArcR, 0.05f);
    EXPECT_NEAR (glow[0].area.getRight(), knobCentreX + 0.92387953f * knobArcR, 0.05f);
    EXPECT_NEAR (glow[0].area.getBottom(), knobCentreY + d * knobArcR, 0.05f);
    EXPECT_EQ (glow[0].colour(), tovrin::Palette::accent.withAlpha (0.55f * 0.12f));
}

TEST_F (Dial, DisabledDimsEveryLayerAndDropsTheGlows)
{
    const auto enabledCalls = draw (0.75f);
    slider.setEnabled (false);
    const auto disabledCalls = draw (0.75f);

    // No halo, no two glow strokes of the value arc, no pointer glow.
    EXPECT_EQ (enabledCalls.size() - disabledCalls.size(), 4u);

    const auto halo = [] (const Call& c)
    { return c.kind == Kind::fillEllipse && std::abs (c.radius() - 1.15f * knobInner) < 1.0e-3f; };
    EXPECT_EQ (callsWhere (enabledCalls, halo).size(), 1u);
    EXPECT_EQ (callsWhere (disabledCalls, halo).size(), 0u);

    // Layers keep their shapes with alphas at 0.4: the cap is 102 instead of opaque.
    const auto cap = [] (const Call& c)
    { return c.kind == Kind::fillEllipse && std::abs (c.radius() - knobCap) < 1.0e-3f && c.fill.isColour(); };
    ASSERT_EQ (callsWhere (disabledCalls, cap).size(), 1u);
    EXPECT_EQ (callsWhere (disabledCalls, cap)[0].colour(), tovrin::Palette::knob.brighter (0.12f).withAlpha (static_cast<juce::uint8> (102)));

    // The value arc and pointer turn to the dimmed accent, 55 % of the way to the ink.
    const auto dim = tovrin::Palette::accent.interpolatedWith (tovrin::Palette::ink, 0.55f);
    const auto body = callsWhere (disabledCalls, [] (const Call& c)
                                  { return c.kind == Kind::strokePath && std::abs (c.thickness - 2.4f) < 1.0e-4f; });
    ASSERT_EQ (body.size(), 1u);
    EXPECT_EQ (body[0].colour(), dim.withMultipliedAlpha (0.4f));
    const auto arcMiddle = callsWhere (disabledCalls, [] (const Call& c)
                                       { return c.kind == Kind::strokePath && std::abs (c.thickness - 0.72f * knobT) < 1.0e-4f; });
    ASSERT_EQ (arcMiddle.size(), 1u);
    EXPECT_EQ (arcMiddle[0].colour(), dim.withMultipliedAlpha (0.4f));
}

TEST_F (Dial, LeavesTheClipAsItFoundIt)
{
    juce::Image image (juce::Image::ARGB, knobWidth, knobHeight, true);
    juce::Graphics g (image);
    const auto before = g.getClipBounds();
    lookAndFeel.drawRotarySlider (g, 0, 0, knobWidth, knobHeight, 0.5f, startAngle, endAngle, slider);
    EXPECT_EQ (g.getClipBounds(), before);

    // And it really draws: the cap's centre is the brightened knob colour lifted a little by the
    // sheen and glints, still a neutral grey.
    const auto centre = image.getPixelAt (73, 36);
    const auto cap = tovrin::Palette::knob.brighter (0.12f);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_GT (centre.getRed(), cap.getRed());
    EXPECT_LT (centre.getRed(), cap.getRed() + 30);
    EXPECT_NEAR (centre.getGreen() - centre.getRed(), cap.getGreen() - cap.getRed(), 3);
}

TEST_F (Dial, DrawsNothingInAnAreaTooSmallForAKnob)
{
    EXPECT_TRUE (draw (0.5f, 1.0f, 20, 20).empty());
    EXPECT_TRUE (draw (0.5f, 1.0f, 0, 0).empty());
    EXPECT_FALSE (draw (0.5f, 1.0f, 26, 26).empty());
}
} // namespace
