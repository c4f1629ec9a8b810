/*
 * Records the drawing calls that the look and feel makes for sliders, toggles, combo boxes, labels
 * and popup menus, and compares their order, kind, rectangle and colour with numbers worked out by
 * hand. Most tests call a draw method directly with chosen sizes, and the last one paints the real
 * editor's children to tie those sizes to its layout. Shape calls are walked by index in painting
 * order, so each test asserts the number of calls before it reads them. Text is checked through
 * glyph positions, fonts and colours, because the number of glyph calls is not fixed.
 */
#include "editor/TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Fonts.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/TovrinLookAndFeel.h"
#include "plugin/TovrinStrobeAudioProcessor.h"
#include "support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

namespace
{
using namespace juce;
using Call = RecordingContext::Call;
using Kind = RecordingContext::Kind;
using Calls = std::vector<Call>;
using Rect = Rectangle<float>;
namespace Palette = tovrin::Palette;

// Alpha bytes worked out on paper: 0.45 x 255 = 114.75, 0.5 x 255 = 127.5.
constexpr int opaque = 255;
// Compared with a tolerance of 1, so that 114.75 may be rounded to 115 or cut to 114.
constexpr int dimmedSlider = 115;
constexpr int halfAlpha = 128;
// 51 is 0.2 x 255. The toggle test expects it for the glow of enabled and disabled buttons alike.
constexpr int glowAlpha = 51;

/** The colour's RGB exactly that of expected, its alpha byte within tolerance of alphaByte. */
testing::AssertionResult isColour (Colour actual, Colour expected, int alphaByte, int tolerance = 0)
{
    if (actual.getRed() == expected.getRed() && actual.getGreen() == expected.getGreen() && actual.getBlue() == expected.getBlue()
        && std::abs (actual.getAlpha() - alphaByte) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << ", expected "
                                       << expected.withAlpha (static_cast<uint8> (alphaByte)).toDisplayString (true)
                                       << " (alpha within " << tolerance << ")";
}

// Compares position and size separately, each within the tolerance, because results such as 14 -
// 6.16 are not exact in float.
testing::AssertionResult isRect (Rect actual, Rect expected, float tolerance = 1.0e-3f)
{
    if (std::abs (actual.getX() - expected.getX()) <= tolerance && std::abs (actual.getY() - expected.getY()) <= tolerance
        && std::abs (actual.getWidth() - expected.getWidth()) <= tolerance
        && std::abs (actual.getHeight() - expected.getHeight()) <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "rectangle (" << actual.toString() << "), expected (" << expected.toString() << ")";
}

/** Four one-pixel fillRects from calls[first] that edge r: the first two in the top-left tone, the
    last two in the bottom-right tone, with the given alpha. */
void expectBevel (const Calls& calls, size_t first, Rect r, bool raised, int alphaByte, int tolerance = 0)
{
    // ASSERT in a helper returns from the helper alone, and the calling test carries on. Callers
    // therefore check the total number of calls themselves before they index past the bevel.
    SCOPED_TRACE (raised ? "raised bevel" : "sunken bevel");
    ASSERT_GE (calls.size(), first + 4);

    const auto topLeftTone = raised ? Palette::bevelLight : Palette::well;
    const auto bottomRightTone = raised ? Palette::well : Palette::bevelLight;
    // The two corner pixels tell the sides apart. For r = (1, 1, 402, 30) they are at (1, 1) and
    // (402, 30): a full-width row that contains the first must be the top one, and a full-height
    // column that contains it must be the left one.
    const Rect topLeftPixel (r.getX(), r.getY(), 1.0f, 1.0f);
    const Rect bottomRightPixel (r.getRight() - 1.0f, r.getBottom() - 1.0f, 1.0f, 1.0f);
    Rect covered;

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& call = calls[first + i];
        SCOPED_TRACE (i);
        ASSERT_EQ (call.kind, Kind::fillRect);

        // Each strip has to run the whole length of its side, so corners are painted twice and the
        // later tone shows there. Row and column may come in either order within a pair. The exact
        // float comparison works because the expected rectangles have whole-pixel sizes.
        const auto row = call.area.getHeight() == 1.0f && call.area.getWidth() == r.getWidth();
        const auto column = call.area.getWidth() == 1.0f && call.area.getHeight() == r.getHeight();
        EXPECT_TRUE (row || column) << call.area.toString();
        EXPECT_TRUE (r.contains (call.area)) << call.area.toString();
        covered = i == 0 ? call.area : covered.getUnion (call.area);

        const auto lit = i < 2;
        EXPECT_TRUE (call.area.contains (lit ? topLeftPixel : bottomRightPixel)) << call.area.toString();
        EXPECT_TRUE (isColour (call.colour(), lit ? topLeftTone : bottomRightTone, alphaByte, tolerance));
    }

    EXPECT_TRUE (isRect (covered, r));
}

// Text may be split over several glyph calls, so the helpers below gather all of them instead of
// relying on one.
Calls glyphCalls (const Calls& calls)
{
    return callsWhere (calls, [] (const Call& c)
                       { return c.kind == Kind::glyphs; });
}

// Keeps painting order, which lets the tests take front() as the first glyph of the text.
std::vector<Point<float>> glyphOrigins (const Calls& calls)
{
    std::vector<Point<float>> origins;

    for (const auto& call : glyphCalls (calls))
        origins.insert (origins.end(), call.positions.begin(), call.positions.end());

    return origins;
}

// Counts glyphs rather than characters, which shows whether text was cut short to fit.
int glyphCount (const Calls& calls)
{
    int n = 0;

    for (const auto& call : glyphCalls (calls))
        n += call.numGlyphs;

    return n;
}

// The size of the set is the number of text lines. Baselines at 17.9 and 33.9 become 72 and 136,
// two entries, while tiny float differences within a line collapse into one.
std::set<int> baselines (const Calls& calls)
{
    std::set<int> ys;

    for (const auto& p : glyphOrigins (calls))
        ys.insert (roundToInt (p.y * 4.0f)); // quarter pixels: one line's glyphs share a baseline

    return ys;
}

//==============================================================================
// Linear slider

struct LinearSliderCase
{
    const char* name;
    // The track area handed to the draw method, not the bounds of the slider component.
    int x, y, width, height;
    // The thumb position as a pixel coordinate in the same space as x, not a slider value, so a
    // case can put it past the end of the track.
    float position;
    bool enabled;
    Slider::SliderStyle style;
    Rect well;
    // Empty when no fill may be drawn. The strip lies one pixel inside the well and ends one pixel
    // before the position: 170 - 12 - 2 = 156 wide. At position 14 that leaves 0 and no strip, at
    // 14.5 half a pixel.
    std::optional<Rect> strip;
    // Placed from the unrounded width and then rounded: 170 - 10.88 / 2 = 164.56 gives 165. Halves
    // go to the even number, so 46.5 gives 46 but 21.5 gives 22.
    Rect thumb;
    // Follows the rounded thumb rather than the position: 165 + 11 / 2 - 0.5 = 170. Positions 14
    // and 14.5 both put the thumb at 9, so both expect the line at 14. A thumb of even width gives
    // a half pixel, 55 + 5 - 0.5 = 59.5.
    Rect centreLine;
};

TEST (LinearSlider, DrawsTheWellFillThumbAndCentreLineInOrder)
{
    // The transpose slider's track area is (12, 0, 316, 32): the well is 9.6 -> 10 high at 16 - 4.8
    // -> 11, the thumb 10.88 -> 11 wide and 30 high from y 1, its centre line 26 high from y 3.
    const LinearSliderCase cases[] = {
        { "middle", 12, 0, 316, 32, 170.0f, true, Slider::LinearHorizontal, { 12, 11, 316, 10 }, Rect { 13, 12, 156, 8 }, { 165, 1, 11, 30 }, { 170, 3, 1, 26 } },
        { "bar style", 12, 0, 316, 32, 170.0f, true, Slider::LinearBar, { 12, 11, 316, 10 }, Rect { 13, 12, 156, 8 }, { 165, 1, 11, 30 }, { 170, 3, 1, 26 } },
        { "left end: thumb straddles it", 12, 0, 316, 32, 12.0f, true, Slider::LinearHorizontal, { 12, 11, 316, 10 }, std::nullopt, { 7, 1, 11, 30 }, { 12, 3, 1, 26 } },
        { "two pixels in: still no fill", 12, 0, 316, 32, 14.0f, true, Slider::LinearHorizontal, { 12, 11, 316, 10 }, std::nullopt, { 9, 1, 11, 30 }, { 14, 3, 1, 26 } },
        { "two and a half in: half-pixel fill", 12, 0, 316, 32, 14.5f, true, Slider::LinearHorizontal, { 12, 11, 316, 10 }, Rect { 13, 12, 0.5f, 8 }, { 9, 1, 11, 30 }, { 14, 3, 1, 26 } },
        { "right end", 12, 0, 316, 32, 328.0f, true, Slider::LinearHorizontal, { 12, 11, 316, 10 }, Rect { 13, 12, 314, 8 }, { 323, 1, 11, 30 }, { 328, 3, 1, 26 } },
        { "past the right end: fill stops at the well", 12, 0, 316, 32, 400.0f, true, Slider::LinearHorizontal, { 12, 11, 316, 10 }, Rect { 13, 12, 314, 8 }, { 395, 1, 11, 30 }, { 400, 3, 1, 26 } },
        { "disabled", 12, 0, 316, 32, 170.0f, false, Slider::LinearHorizontal, { 12, 11, 316, 10 }, Rect { 13, 12, 156, 8 }, { 165, 1, 11, 30 }, { 170, 3, 1, 26 } },
        // 30 high: the well is 9 high at 10.5, which rounds to the even 10; the thumb 10.2 -> 10 wide.
        { "well on a half pixel", 10, 0, 200, 30, 60.0f, true, Slider::LinearHorizontal, { 10, 10, 200, 9 }, Rect { 11, 11, 48, 7 }, { 55, 1, 10, 28 }, { 59.5f, 3, 1, 24 } },
        // 20 high at y 20: the well is 6 high at 27; the thumb at its 7-pixel minimum, at 46.5 -> 46.
        { "offset, smallest thumb", 5, 20, 100, 20, 50.0f, true, Slider::LinearHorizontal, { 5, 27, 100, 6 }, Rect { 6, 28, 43, 4 }, { 46, 21, 7, 18 }, { 49, 23, 1, 14 } },
        // 10 high: the well at its 5-pixel minimum, at 2.5 -> 2; the thumb at 21.5 -> 22.
        { "smallest well", 0, 0, 50, 10, 25.0f, true, Slider::LinearHorizontal, { 0, 2, 50, 5 }, Rect { 1, 3, 23, 3 }, { 22, 1, 7, 8 }, { 25, 3, 1, 4 } },
    };

    // Declared outside the loop so that it outlives each slider that points to it. The same
    // arrangement is used in the tests below.
    tovrin::LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Slider slider (c.style, Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        slider.setEnabled (c.enabled);

        // The recording area has room for the furthest case, where the thumb at 395 is 11 wide and
        // ends at 406.
        const auto calls = recordPainting ({ 0, 0, 420, 60 }, 1.0f, [&] (Graphics& g)
                                           { lf.drawLinearSlider (g, c.x, c.y, c.width, c.height, c.position, static_cast<float> (c.x),
                                                                  static_cast<float> (c.x + c.width), c.style, slider); });
        // Detached before any ASSERT can leave the loop body, so an early return does not destroy
        // a component that still refers to lf.
        slider.setLookAndFeel (nullptr);

        const auto alpha = c.enabled ? opaque : dimmedSlider;
        const auto tolerance = c.enabled ? 0 : 1;
        // A disabled slider changes in two ways: the fill and centre line switch to the off
        // accent, and everything is dimmed as well.
        const auto fill = c.enabled ? Palette::accent : Palette::accentOff;

        for (const auto& call : calls)
            EXPECT_EQ (call.kind, Kind::fillRect);

        ASSERT_EQ (calls.size(), c.strip ? 12u : 11u);
        size_t i = 0;

        EXPECT_TRUE (isRect (calls[i].area, c.well));
        EXPECT_TRUE (isColour (calls[i].colour(), Palette::well, alpha, tolerance));
        ++i;

        if (c.strip)
        {
            EXPECT_TRUE (isRect (calls[i].area, *c.strip));
            EXPECT_TRUE (isColour (calls[i].colour(), fill, alpha, tolerance));
            ++i;
        }

        // The well's bevel comes after the fill, and the thumb after both, so the thumb covers
        // whatever lies under it. A change of painting order shows up here as a wrong rectangle or
        // colour.
        expectBevel (calls, i, c.well, false, alpha, tolerance);
        i += 4;

        EXPECT_TRUE (isRect (calls[i].area, c.thumb));
        EXPECT_TRUE (isColour (calls[i].colour(), Palette::face, alpha, tolerance));
        ++i;

        expectBevel (calls, i, c.thumb, true, alpha, tolerance);
        i += 4;

        EXPECT_TRUE (isRect (calls[i].area, c.centreLine));
        EXPECT_TRUE (isColour (calls[i].colour(), fill, alpha, tolerance));
    }
}

//==============================================================================
// Slider text box

TEST (SliderTextBox, RotarySlidersShowTheTextColourUnlessTheyChoseTheirOwn)
{
    // Differs from the palette colours the other cases expect, so a pass means the slider's own
    // setting was kept rather than overwritten by the rotary rule.
    const auto own = Colour (0xffff8800);

    struct Case
    {
        const char* name;
        Slider::SliderStyle style;
        std::optional<Colour> ownTextBoxColour;
        Colour expected;
    };
    const Case cases[] = {
        { "rotary", Slider::Rotary, std::nullopt, Palette::text },
        { "rotary, horizontal drag", Slider::RotaryHorizontalDrag, std::nullopt, Palette::text },
        { "rotary, vertical drag", Slider::RotaryVerticalDrag, std::nullopt, Palette::text },
        { "rotary, both drags", Slider::RotaryHorizontalVerticalDrag, std::nullopt, Palette::text },
        { "rotary with its own colour", Slider::RotaryHorizontalVerticalDrag, own, own },
        { "rotary, vertical drag, own colour", Slider::RotaryVerticalDrag, own, own },
        { "linear", Slider::LinearHorizontal, std::nullopt, Palette::textBoxText },
        { "linear vertical", Slider::LinearVertical, std::nullopt, Palette::textBoxText },
        { "linear with its own colour", Slider::LinearHorizontal, own, own },
    };

    tovrin::LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Slider slider (c.style, Slider::TextBoxBelow);
        slider.setLookAndFeel (&lf);
        slider.setTextBoxStyle (Slider::TextBoxBelow, false, 60, 20);

        // Set after the look and feel, as a caller would. A colour left unset must fall back by
        // style: the general text colour for rotary sliders, the text box colour for linear ones.
        if (c.ownTextBoxColour)
            slider.setColour (Slider::textBoxTextColourId, *c.ownTextBoxColour);

        slider.setSize (80, 100);

        // Looked up after all the settings, because JUCE builds a new text box when the look and
        // feel or a colour changes, and a pointer taken earlier would be left dangling.
        Label* textBox = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<Label*> (child))
                textBox = label;

        ASSERT_NE (textBox, nullptr);
        EXPECT_EQ (textBox->findColour (Label::textColourId), c.expected);
        // A TextEditor draws its text with this id, so the label has to carry the same colour
        // under both.
        EXPECT_EQ (textBox->findColour (TextEditor::textColourId), c.expected);

        slider.setLookAndFeel (nullptr);
    }
}

//==============================================================================
// Toggle buttons and tick boxes

struct ToggleCase
{
    const char* name;
    int width, height;
    const char* text;
    // Highlighted and down are passed to the draw method as plain arguments, so no mouse is
    // needed. Down is expected to change nothing, and highlighted counts while the button is
    // enabled.
    bool ticked, enabled, highlighted, down;
    std::optional<Colour> ownTextColour;
    Rect box;
    // The box grown by one pixel on each side: (4, 5, 14, 14) gives (3, 4, 16, 16). Left empty for
    // unticked cases, where it is not read.
    Rect glow;
    // The box inset by 0.22 of its size but by at least 2. An 8-pixel box would give 1.76, so 2
    // applies and 8 - 4 = 4 is left.
    Rect lit;
    float textX;
    // The font's height in pixels, 1.15 times its size. The sizes 6, 11.4 and 13 for buttons 10,
    // 19 and 24 high fit 0.6 of the height, stopped at 13: 0.6 x 24 would be 14.4.
    float fontHeight;
};

TEST (ToggleButton, DrawsTheTickBoxThenTheTextAfterIt)
{
    const auto own = Colour (0xff40c0ff);

    // A 24-pixel toggle: a 16-pixel tick box area at (3, 4), so a 14-pixel box at (4, 5); the lit
    // square 0.22 x 14 = 3.08 inside it and 14 - 6.16 = 7.84 wide; text from 16 + 7 = 23 in a font
    // of size 13 (14.95 high).
    const ToggleCase cases[] = {
        { "ticked", 64, 24, "ON", true, true, false, false, std::nullopt, { 4, 5, 14, 14 }, { 3, 4, 16, 16 }, { 7.08f, 8.08f, 7.84f, 7.84f }, 23.0f, 14.95f },
        { "ticked and pressed", 64, 24, "ON", true, true, false, true, std::nullopt, { 4, 5, 14, 14 }, { 3, 4, 16, 16 }, { 7.08f, 8.08f, 7.84f, 7.84f }, 23.0f, 14.95f },
        { "unticked under the mouse", 64, 24, "MUTE", false, true, true, false, std::nullopt, { 4, 5, 14, 14 }, {}, {}, 23.0f, 14.95f },
        { "unticked, hovered and pressed", 64, 24, "MUTE", false, true, true, true, std::nullopt, { 4, 5, 14, 14 }, {}, {}, 23.0f, 14.95f },
        { "disabled, ticked, under the mouse", 64, 24, "ON", true, false, true, false, std::nullopt, { 4, 5, 14, 14 }, { 3, 4, 16, 16 }, { 7.08f, 8.08f, 7.84f, 7.84f }, 23.0f, 14.95f },
        // 10 high: a 10-pixel area at (3, 0), an 8-pixel box at (4, 1), inset at its 2-pixel minimum;
        // text from 17 in a font of size 6.
        { "10 high", 40, 10, "ON", true, true, false, false, std::nullopt, { 4, 1, 8, 8 }, { 3, 0, 10, 10 }, { 6, 3, 4, 4 }, 17.0f, 6.9f },
        // 19 high: the area at y 1.5, the box at 2.5 -> 2; text in a font of size 11.4.
        { "19 high, own text colour", 80, 19, "STEADY", true, true, true, false, own, { 4, 2, 14, 14 }, { 3, 1, 16, 16 }, { 7.08f, 5.08f, 7.84f, 7.84f }, 23.0f, 13.11f },
    };

    tovrin::LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToggleButton button (c.text);
        button.setLookAndFeel (&lf);
        button.setSize (c.width, c.height);
        // No notification, since the state is needed for drawing and no listener is involved.
        button.setToggleState (c.ticked, dontSendNotification);
        button.setEnabled (c.enabled);

        if (c.ownTextColour)
            button.setColour (ToggleButton::textColourId, *c.ownTextColour);

        const auto calls = recordPainting ({ 0, 0, c.width, c.height }, 1.0f, [&] (Graphics& g)
                                           { lf.drawToggleButton (g, button, c.highlighted, c.down); });
        button.setLookAndFeel (nullptr);

        // Splits shapes from text so that the shapes can be indexed exactly, however many glyph
        // calls the text takes.
        const auto shapes = callsWhere (calls, [] (const Call& call)
                                        { return call.kind != Kind::glyphs; });
        const auto hover = c.enabled && c.highlighted;
        // The well and its bevel make 5. Hovering adds an outline, and a tick adds a glow and a
        // lit square. A disabled button under the mouse gets no outline, so its ticked case
        // expects 7.
        ASSERT_EQ (shapes.size(), 5u + (hover ? 1u : 0u) + (c.ticked ? 2u : 0u));
        size_t i = 0;

        // The well stays opaque even when disabled.
        EXPECT_EQ (shapes[i].kind, Kind::fillRect);
        EXPECT_TRUE (isRect (shapes[i].area, c.box));
        EXPECT_TRUE (isColour (shapes[i].colour(), Palette::well, opaque));
        ++i;

        if (hover)
        {
            EXPECT_EQ (shapes[i].kind, Kind::drawRect);
            EXPECT_TRUE (isRect (shapes[i].area, c.box));
            EXPECT_FLOAT_EQ (shapes[i].thickness, 1.0f);
            EXPECT_TRUE (isColour (shapes[i].colour(), Palette::bevelLight, opaque));
            ++i;
        }

        // Disabling halves the bevel, while the well before it and the lit square after it keep
        // their full alpha. The tolerance of 1 covers how 127.5 is rounded.
        expectBevel (shapes, i, c.box, false, c.enabled ? opaque : halfAlpha, 1);
        i += 4;

        if (c.ticked)
        {
            // The tick shows the disabled state by its colour, not its alpha.
            const auto tick = c.enabled ? Palette::accent : Palette::accentOff;
            EXPECT_EQ (shapes[i].kind, Kind::fillRect);
            EXPECT_TRUE (isRect (shapes[i].area, c.glow));
            EXPECT_TRUE (isColour (shapes[i].colour(), tick, glowAlpha));
            ++i;
            EXPECT_EQ (shapes[i].kind, Kind::fillRect);
            EXPECT_TRUE (isRect (shapes[i].area, c.lit));
            EXPECT_TRUE (isColour (shapes[i].colour(), tick, opaque));
        }

        // The text, after the box, centred in the button's height.
        const auto text = glyphCalls (calls);
        ASSERT_FALSE (text.empty());
        EXPECT_GT (calls.size(), shapes.size());
        // Text has to come last, so that nothing in the box is painted over it.
        EXPECT_EQ (calls.back().kind, Kind::glyphs);

        const auto& font = text.front().font;
        EXPECT_EQ (font.getTypefaceName(), tovrin::sansFamily());
        EXPECT_NEAR (font.getHeight(), c.fontHeight, 1.0e-3f);

        const auto textColour = c.ownTextColour.value_or (Palette::text);
        for (const auto& call : text)
            EXPECT_TRUE (isColour (call.colour(), textColour, c.enabled ? opaque : halfAlpha, 1));

        const auto origins = glyphOrigins (calls);
        ASSERT_FALSE (origins.empty());
        EXPECT_NEAR (origins.front().x, c.textX, 0.25f);
        // For a height of 24 the text's top is (24 - 14.95) / 2 = 4.525, and the baseline lies one
        // ascent below it. The wide tolerance leaves room for a baseline moved to a whole pixel.
        EXPECT_NEAR (origins.front().y, (static_cast<float> (c.height) - c.fontHeight) / 2.0f + font.getAscent(), 0.75f);
    }
}

TEST (ToggleButton, KeepsLongTextOnOneLineInsideTheButton)
{
    tovrin::LookAndFeel lf;
    ToggleButton button ("Hold one colour while you play and tune");
    button.setLookAndFeel (&lf);
    button.setSize (100, 40); // room for two lines of a 14.95-pixel font, but a toggle's text has one

    const auto calls = recordPainting ({ 0, 0, 100, 40 }, 1.0f, [&] (Graphics& g)
                                       { lf.drawToggleButton (g, button, false, false); });
    button.setLookAndFeel (nullptr);

    const auto origins = glyphOrigins (calls);
    ASSERT_FALSE (origins.empty());
    EXPECT_EQ (baselines (calls).size(), 1u);

    // Checks where each glyph starts: no further left than the text start at 23, and before the
    // right edge at 100.
    for (const auto& p : origins)
    {
        EXPECT_GE (p.x, 23.0f - 0.25f);
        EXPECT_LT (p.x, 100.0f);
    }
}

//==============================================================================
// Combo box

TEST (ComboBox, DrawsARaisedFaceWithAnAccentChevron)
{
    // The down case repeats the first case's numbers on purpose, which fixes that a pressed box
    // looks like an unpressed one.
    struct Case
    {
        const char* name;
        int width, height;
        bool enabled, down;
        Point<float> chevron[3];
    };
    // The chevron's middle point 15 from the right edge, 2.25 below the middle; its ends 4 either side.
    const Case cases[] = {
        { "editor's box", 404, 32, true, false, { { 385.0f, 13.75f }, { 389.0f, 18.25f }, { 393.0f, 13.75f } } },
        { "pressed: no pressed look", 404, 32, true, true, { { 385.0f, 13.75f }, { 389.0f, 18.25f }, { 393.0f, 13.75f } } },
        { "disabled", 404, 32, false, false, { { 385.0f, 13.75f }, { 389.0f, 18.25f }, { 393.0f, 13.75f } } },
        { "small", 120, 25, true, false, { { 101.0f, 10.25f }, { 105.0f, 14.75f }, { 109.0f, 10.25f } } },
    };

    tovrin::LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ComboBox box;
        box.setLookAndFeel (&lf);
        box.setSize (c.width, c.height);
        box.setEnabled (c.enabled);

        // The last 30 pixels are passed as the button area. For a width of 404 that is 374 to 404,
        // and the chevron's middle point at 389 is its centre.
        const auto calls = recordPainting ({ 0, 0, c.width, c.height }, 1.0f, [&] (Graphics& g)
                                           { lf.drawComboBox (g, c.width, c.height, c.down, c.width - 30, 0, 30, c.height, box); });
        box.setLookAndFeel (nullptr);

        const auto w = static_cast<float> (c.width);
        const auto h = static_cast<float> (c.height);
        const auto alpha = c.enabled ? opaque : halfAlpha;
        // Face 1, outline 1, bevel 4 and chevron 1. The fixed indices below depend on this total.
        ASSERT_EQ (calls.size(), 7u);

        EXPECT_EQ (calls[0].kind, Kind::fillRect);
        EXPECT_TRUE (isRect (calls[0].area, { 0, 0, w, h }));
        EXPECT_TRUE (isColour (calls[0].colour(), Palette::face, alpha, 1));

        EXPECT_EQ (calls[1].kind, Kind::drawRect);
        EXPECT_TRUE (isRect (calls[1].area, { 0, 0, w, h }));
        EXPECT_FLOAT_EQ (calls[1].thickness, 1.0f);
        EXPECT_TRUE (isColour (calls[1].colour(), Palette::outline.darker (0.5f), alpha));

        // One pixel in from the edge, so the bevel does not cover the outline: for 404 x 32 it is
        // (1, 1, 402, 30).
        expectBevel (calls, 2, { 1, 1, w - 2, h - 2 }, true, alpha, 1);

        const auto& chevron = calls[6];
        ASSERT_EQ (chevron.kind, Kind::strokePath);
        EXPECT_FLOAT_EQ (chevron.thickness, 1.6f);
        EXPECT_EQ (chevron.stroke.getJointStyle(), PathStrokeType::curved);
        EXPECT_EQ (chevron.stroke.getEndStyle(), PathStrokeType::rounded);
        // Stays opaque when disabled and changes to the off accent instead, unlike the face,
        // outline and bevel, which are halved.
        EXPECT_TRUE (isColour (chevron.colour(), c.enabled ? Palette::accent : Palette::accentOff, opaque));

        std::vector<Point<float>> points;
        std::vector<Path::Iterator::PathElementType> elements;
        // For a start or a line element x1 and y1 are its end point. A curve would keep a control
        // point there, so the element types are compared as well. With no closing element in the
        // list, the chevron has to be an open line.
        for (Path::Iterator it (chevron.path); it.next();)
        {
            elements.push_back (it.elementType);
            points.push_back ({ it.x1, it.y1 });
        }

        const std::vector<Path::Iterator::PathElementType> expectedElements { Path::Iterator::startNewSubPath, Path::Iterator::lineTo,
                                                                              Path::Iterator::lineTo };
        EXPECT_EQ (elements, expectedElements);
        ASSERT_EQ (points.size(), 3u);

        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (points[i].x, c.chevron[i].x, 1.0e-4f) << "point " << i;
            EXPECT_NEAR (points[i].y, c.chevron[i].y, 1.0e-4f) << "point " << i;
        }
    }
}

TEST (ComboBox, PutsItsTextLeftOfTheChevronInTheComboBoxFont)
{
    struct Case
    {
        int width, height;
        Rectangle<int> expected;
    };
    // The text area starts at 10, is 26 narrower than the box and leaves one pixel free above and
    // below: 404 - 26 = 378 and 32 - 2 = 30.
    const Case cases[] = {
        { 404, 32, { 10, 1, 378, 30 } },
        { 120, 25, { 10, 1, 94, 23 } },
    };

    tovrin::LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.width) + " x " + String (c.height));
        ComboBox box;
        box.setLookAndFeel (&lf);
        box.setSize (c.width, c.height);

        // Called directly, on a label that starts out elsewhere with another font...
        Label label;
        // Bounds and font begin far from the expected values, so the checks cannot pass unless the
        // call sets both.
        label.setBounds (50, 50, 5, 5);
        label.setFont (Font (FontOptions (30.0f)));
        lf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.expected);
        EXPECT_EQ (label.getFont().getTypefaceName(), tovrin::sansFamily());
        EXPECT_NEAR (label.getFont().getHeight(), 15.525f, 1.0e-3f); // 13.5 x 1.15

        // ...and as the box lays out its own label.
        Label* own = nullptr;
        // The box was given its size while lf was attached, so its own label shows the result of a
        // real layout pass.
        for (auto* child : box.getChildren())
            if (auto* l = dynamic_cast<Label*> (child))
                own = l;

        ASSERT_NE (own, nullptr);
        EXPECT_EQ (own->getBounds(), c.expected);
        EXPECT_NEAR (own->getFont().getHeight(), 15.525f, 1.0e-3f);

        box.setLookAndFeel (nullptr);
    }
}

//==============================================================================
// Labels

/** A 100 x 20 label with a border of 2 above and below and 4 at the sides: its text area is
    (4, 2, 92, 16). */
class LabelDrawing : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for each TEST_F, so settings do not leak between tests.
    // Cases looping inside one test do share this label and must reset or overwrite what they
    // change.
    LabelDrawing()
    {
        label.setLookAndFeel (&lf);
        label.setBounds (0, 0, 100, 20);
        label.setBorderSize (BorderSize<int> (2, 4, 2, 4));
        label.setFont (font);
        label.setText ("Ab", dontSendNotification);
    }

    // Drops the reference while lf still exists. This also covers a test that returns early from
    // an ASSERT or a skip.
    ~LabelDrawing() override { label.setLookAndFeel (nullptr); }

    // Calls the draw method directly, without the label's own paint routine, and uses the current
    // bounds, so a test may resize the label between calls.
    Calls draw()
    {
        return recordPainting (label.getLocalBounds(), 1.0f, [this] (Graphics& g)
                               { lf.drawLabel (g, label); });
    }

    // Declared before the label, so it is destroyed after it.
    tovrin::LookAndFeel lf;
    Label label;
    const Font font = tovrin::sansFont (12.0f); // 13.8 high
};

TEST_F (LabelDrawing, PlacesTheTextInsideTheBorderByItsJustification)
{
    // Measured with the same font instead of written down, so the expectations hold whatever the
    // exact width of the letters is.
    const auto textWidth = GlyphArrangement::getStringWidth (font, "Ab");

    struct Case
    {
        const char* name;
        Justification justification;
        float x, baseline;
    };
    // The text area runs from 4 to 96 across and from 2 to 18 down, with its middle at (50, 10).
    // Centred text has its top at 10 - 13.8 / 2 = 3.1, and one ascent further down is the
    // baseline. Bottom text ends at 18, so its baseline is one descent higher.
    const Case cases[] = {
        { "top left", Justification::topLeft, 4.0f, 2.0f + font.getAscent() },
        { "bottom right", Justification::bottomRight, 96.0f - textWidth, 18.0f - font.getDescent() },
        { "centred", Justification::centred, 50.0f - textWidth / 2.0f, 10.0f - font.getHeight() / 2.0f + font.getAscent() },
        { "centred left", Justification::centredLeft, 4.0f, 10.0f - font.getHeight() / 2.0f + font.getAscent() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        label.setJustificationType (c.justification);
        const auto calls = draw();

        const auto text = glyphCalls (calls);
        ASSERT_FALSE (text.empty());
        EXPECT_EQ (text.front().font.getTypefaceName(), font.getTypefaceName());
        EXPECT_FLOAT_EQ (text.front().font.getHeight(), font.getHeight());

        const auto origins = glyphOrigins (calls);
        // One origin for each letter of "Ab". The first gives the left edge and the baseline.
        ASSERT_EQ (origins.size(), 2u);
        EXPECT_NEAR (origins.front().x, c.x, 0.5f);
        EXPECT_NEAR (origins.front().y, c.baseline, 0.5f);
    }
}

TEST_F (LabelDrawing, FillsAnOpaqueBackgroundDimsWhenDisabledAndNeverOutlines)
{
    const auto own = Colour (0xffff8800);
    const auto translucentRed = Colour (0x80ff0000);

    // An empty optional means the colour is not set on the label at all, which is a different case
    // from setting a transparent one.
    struct Case
    {
        const char* name;
        std::optional<Colour> background;
        std::optional<Colour> outline;
        std::optional<Colour> textColour;
        bool enabled;
        Colour expectedText;
        int expectedAlpha;
    };
    const Case cases[] = {
        { "plain", std::nullopt, std::nullopt, std::nullopt, true, Palette::text, opaque },
        { "transparent background", Colours::transparentBlack, std::nullopt, std::nullopt, true, Palette::text, opaque },
        { "translucent background", translucentRed, std::nullopt, std::nullopt, true, Palette::text, opaque },
        { "outline colour set", std::nullopt, Colours::white, std::nullopt, true, Palette::text, opaque },
        { "own text colour", std::nullopt, std::nullopt, own, true, own, opaque },
        { "disabled", std::nullopt, std::nullopt, std::nullopt, false, Palette::text, halfAlpha },
        { "disabled, own colour, background and outline", translucentRed, Colours::white, own, false, own, halfAlpha },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The label is shared by all cases, so colours from the previous one have to go first.
        // Otherwise the red background of the third case would still be there in the fourth.
        label.removeColour (Label::backgroundColourId);
        label.removeColour (Label::outlineColourId);
        label.removeColour (Label::textColourId);

        if (c.background)
            label.setColour (Label::backgroundColourId, *c.background);
        if (c.outline)
            label.setColour (Label::outlineColourId, *c.outline);
        if (c.textColour)
            label.setColour (Label::textColourId, *c.textColour);

        label.setEnabled (c.enabled);
        const auto calls = draw();

        const auto fills = callsWhere (calls, [] (const Call& call)
                                       { return call.kind != Kind::glyphs; });
        // A background that is set but has alpha 0 must produce no call, while a translucent one
        // is filled as it is.
        const auto filled = c.background.has_value() && c.background->getAlpha() != 0;

        if (filled)
        {
            // Exactly one shape, even in the case that sets an outline colour too, which shows
            // that no outline is drawn.
            ASSERT_EQ (fills.size(), 1u);
            EXPECT_EQ (calls.front().kind, Kind::fillRect);
            EXPECT_TRUE (isRect (calls.front().area, { 0, 0, 100, 20 }));
            // The background keeps its own alpha when the label is disabled. Just the text is
            // halved.
            EXPECT_TRUE (isColour (calls.front().colour(), *c.background, c.background->getAlpha()));
        }
        else
        {
            EXPECT_TRUE (fills.empty()) << fills.size() << " shapes";
        }

        const auto text = glyphCalls (calls);
        ASSERT_FALSE (text.empty());
        for (const auto& call : text)
            EXPECT_TRUE (isColour (call.colour(), c.expectedText, c.expectedAlpha, 1));
    }
}

// While the editor is open it shows the text itself, so a single call, the background, is expected
// and no glyphs.
TEST_F (LabelDrawing, DrawsOnlyTheBackgroundWhileBeingEdited)
{
    label.setColour (Label::backgroundColourId, Colours::darkblue);
    label.setVisible (true);
    label.showEditor();

    if (! label.isBeingEdited())
        GTEST_SKIP() << "no editor without a window";

    const auto calls = draw();
    // Closed before the first ASSERT, so a failure cannot leave the editor open. Passing true
    // discards what the editor holds.
    label.hideEditor (true);

    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls.front().kind, Kind::fillRect);
    EXPECT_TRUE (isColour (calls.front().colour(), Colours::darkblue, opaque));
}

TEST_F (LabelDrawing, WrapsOnlyAsManyLinesAsWholeFontHeightsFitTheTextArea)
{
    struct Case
    {
        const char* name;
        int labelHeight; // the text area is 4 less
        size_t lines;
    };
    // Whole lines that fit, but at least one: 40 / 16 = 2.5 gives 2, 31 / 16 = 1.94 gives 1, and
    // 15 / 16 is below 1 yet still gives 1.
    const Case cases[] = {
        { "40-pixel area: two lines of 16", 44, 2 },
        { "31-pixel area: one line", 35, 1 },
        { "15-pixel area: still one line", 19, 1 },
    };

    // Too wide for one line of the 92-pixel area even squashed to the default 0.7, so the text
    // breaks wherever a second line is allowed; short enough for two.
    const Font sixteen (FontOptions (tovrin::sansFamily(), 16.0f, Font::plain));
    const String text ("Transpose semitones");
    const auto width = GlyphArrangement::getStringWidth (sixteen, text);
    // Preconditions on the font in use. The text must be wider than 92 / 0.7 = 131.4 pixels, or it
    // would fit on one line by squashing, and narrower than 2 x 92 x 0.9 = 165.6, to fit on two.
    // If they fail, pick another text rather than change the line counts.
    ASSERT_GT (0.7f * width, 92.0f);
    ASSERT_LT (width, 2.0f * 92.0f * 0.9f);

    label.setFont (sixteen);
    label.setText (text, dontSendNotification);
    label.setJustificationType (Justification::topLeft);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        label.setSize (100, c.labelHeight);
        const auto calls = draw();
        EXPECT_EQ (baselines (calls).size(), c.lines);
    }
}

TEST_F (LabelDrawing, SquashesTextNoFurtherThanTheLabelsMinimumScale)
{
    // Sixteen capitals of a 13.8-pixel font are about one and a half times the 92-pixel area.
    const String text ("ABCDEFGHIJKLMNOP");
    label.setText (text, dontSendNotification);
    // The scale at which the whole text would just fit. It has to lie between the two minimum
    // scales tried below, so that one allows enough squashing and the other does not.
    const auto needed = 92.0f / GlyphArrangement::getStringWidth (font, text);
    ASSERT_GT (needed, 0.5f);
    ASSERT_LT (needed, 0.95f);

    label.setMinimumHorizontalScale (0.5f);
    // The glyphs are recorded before the scale changes, so both results come from the same label
    // and text.
    const auto squashed = draw();
    EXPECT_EQ (glyphCount (squashed), text.length()); // every letter, squeezed in

    label.setMinimumHorizontalScale (1.0f);
    const auto unsquashed = draw();
    EXPECT_LT (glyphCount (unsquashed), text.length()); // cut short instead
}

//==============================================================================
// Popup menus

TEST (PopupMenu, DrawsThePanelABlackOutlineAndARaisedBevel)
{
    struct Case
    {
        int width, height;
    };
    const Case cases[] = { { 200, 120 }, { 60, 30 } };

    tovrin::LookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.width) + " x " + String (c.height));
        const auto calls = recordPainting ({ 0, 0, c.width, c.height }, 1.0f, [&] (Graphics& g)
                                           { lf.drawPopupMenuBackground (g, c.width, c.height); });
        const auto w = static_cast<float> (c.width);
        const auto h = static_cast<float> (c.height);
        // Panel 1, outline 1 and bevel 4. The indices below depend on this total.
        ASSERT_EQ (calls.size(), 6u);

        EXPECT_EQ (calls[0].kind, Kind::fillRect);
        EXPECT_TRUE (isRect (calls[0].area, { 0, 0, w, h }));
        EXPECT_TRUE (isColour (calls[0].colour(), Palette::panel, opaque));

        EXPECT_EQ (calls[1].kind, Kind::drawRect);
        EXPECT_TRUE (isRect (calls[1].area, { 0, 0, w, h }));
        EXPECT_FLOAT_EQ (calls[1].thickness, 1.0f);
        EXPECT_TRUE (isColour (calls[1].colour(), Colours::black, opaque));

        // Inside the outline by one pixel, so a 60 x 30 menu has its bevel at (1, 1, 58, 28). A
        // menu has no disabled look, so the alpha must match exactly.
        expectBevel (calls, 2, { 1, 1, w - 2, h - 2 }, true, opaque);
    }
}

//==============================================================================
// The editor's own controls, painted as the window paints them

TEST (ControlsInTheEditor, DrawAtTheirLaidOutSizes)
{
    // Positions in the editor's list of children, which follows the order they were added in.
    // Adding or moving a child shifts them. The casts below catch an index that lands on another
    // kind of control, but not one that lands on a different control of the same kind.
    constexpr int transposeSlider = 7;
    constexpr int tunerOnButton = 9;
    constexpr int noteLabelBox = 12;

    TovrinStrobeAudioProcessor processor;
    // Refers to the processor, so it must be declared after it and is destroyed first.
    TovrinStrobeAudioProcessorEditor editor { processor };

    // Paints a child with its own children in its own coordinates, so the results compare directly
    // with the numbers of the tests above. It dereferences the child unchecked, so each block
    // asserts the cast first: an index out of range gives a null pointer, which fails there.
    const auto paintChild = [&editor] (int index)
    {
        auto* c = editor.getChildComponent (index);
        return recordPainting (c->getLocalBounds(), 1.0f, [c] (Graphics& g)
                               { c->paintEntireComponent (g, false); });
    };

    {
        SCOPED_TRACE ("transpose slider");
        ASSERT_NE (dynamic_cast<Slider*> (editor.getChildComponent (transposeSlider)), nullptr);
        // The bevel uses the well's tone too. The height limit drops its 316 x 1 row and the width
        // limit its narrow column, which leaves the well itself.
        const auto wells = callsWhere (paintChild (transposeSlider), [] (const Call& c)
                                       { return c.kind == Kind::fillRect && c.colour() == Palette::well && c.area.getHeight() > 1.0f && c.area.getWidth() > 100.0f; });
        ASSERT_EQ (wells.size(), 1u);
        EXPECT_TRUE (isRect (wells.front().area, { 12, 11, 316, 10 }));
    }

    {
        SCOPED_TRACE ("tuner on button");
        auto* button = dynamic_cast<ToggleButton*> (editor.getChildComponent (tunerOnButton));
        ASSERT_NE (button, nullptr);
        // The numbers below hold for a 24-pixel toggle, so a change of the button's height stops
        // here instead of failing as a wrong box.
        ASSERT_EQ (button->getHeight(), 24);
        const auto calls = paintChild (tunerOnButton);
        ASSERT_FALSE (calls.empty());
        // The well of the tick box is the first thing painted, at the place the direct toggle test
        // expects for this height.
        EXPECT_TRUE (isRect (calls.front().area, { 4, 5, 14, 14 }));
        EXPECT_TRUE (isColour (calls.front().colour(), Palette::well, opaque));

        const auto origins = glyphOrigins (calls);
        ASSERT_FALSE (origins.empty());
        EXPECT_NEAR (origins.front().x, 23.0f, 0.25f);
    }

    {
        SCOPED_TRACE ("note label box");
        ASSERT_NE (dynamic_cast<ComboBox*> (editor.getChildComponent (noteLabelBox)), nullptr);
        const auto strokes = callsWhere (paintChild (noteLabelBox), [] (const Call& c)
                                         { return c.kind == Kind::strokePath; });
        ASSERT_EQ (strokes.size(), 1u);

        std::vector<Point<float>> points;
        for (Path::Iterator it (strokes.front().path); it.next();)
            points.push_back ({ it.x1, it.y1 });

        // The points for a 404 x 32 box, so this also fixes the size the editor gives it. Quarters
        // are exact in float, which allows a comparison without tolerance.
        const std::vector<Point<float>> expected { { 385.0f, 13.75f }, { 389.0f, 18.25f }, { 393.0f, 13.75f } };
        EXPECT_EQ (points, expected);
    }
}
} // namespace
