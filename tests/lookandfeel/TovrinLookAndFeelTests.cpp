/*
 * Checks the look and feel's colours and fonts against values written out by hand. One test reads
 * the palette constants, the next reads the colour ids a constructed look and feel answers for,
 * and the last asks it directly for the fonts of a few controls. The two colour tests walk a table
 * of rows and compare packed ARGB numbers. The tests share no state, so they can run in any order,
 * and nothing is drawn.
 */
#include "lookandfeel/Fonts.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/TovrinLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace juce;

TEST (Palette, HoldsTheNamedColours)
{
    struct Case
    {
        const char* name;
        Colour colour;
        // Packed as 0xAARRGGBB, so a change of opacity alone also fails the comparison.
        uint32 argb;
    };
    // Some entries share a value, such as face and knob at 0xff191b20, or accent and textBoxText
    // at 0xffb6ff1a. Each has a row of its own, so changing one constant means changing just its
    // row.
    const Case cases[] = {
        { "background", tovrin::Palette::background, 0xff0b0c0e },
        { "ink", tovrin::Palette::ink, 0xff070809 },
        { "well", tovrin::Palette::well, 0xff060709 },
        { "panel", tovrin::Palette::panel, 0xff121317 },
        { "face", tovrin::Palette::face, 0xff191b20 },
        { "knob", tovrin::Palette::knob, 0xff191b20 },
        { "outline", tovrin::Palette::outline, 0xff2f333c },
        { "bevelLight", tovrin::Palette::bevelLight, 0xff3c414c },
        { "textDim", tovrin::Palette::textDim, 0xff7c828c },
        { "text", tovrin::Palette::text, 0xffd6dae0 },
        { "accent", tovrin::Palette::accent, 0xffb6ff1a },
        { "accentOff", tovrin::Palette::accentOff, 0xff556b2a },
        { "textBoxText", tovrin::Palette::textBoxText, 0xffb6ff1a },
        { "violet", tovrin::Palette::violet, 0xff8a2be2 },
        { "headerLine", tovrin::Palette::headerLine, 0xffb07bff },
        { "headerTop", tovrin::Palette::headerTop, 0xff67209f },
        { "headerBottom", tovrin::Palette::headerBottom, 0xff521d83 },
        { "panelTitle", tovrin::Palette::panelTitle, 0xff9fb84a },
    };

    for (const auto& c : cases)
    {
        // Puts the row's name in the failure message. As EXPECT_EQ does not stop the test, one run
        // reports every row that differs.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.colour.getARGB(), c.argb);
    }
}

TEST (LookAndFeel, InstallsTheColourScheme)
{
    struct Case
    {
        const char* name;
        // JUCE declares its colour ids as enums inside each component class; as plain ints, ids of
        // different classes fit in one table.
        int colourId;
        uint32 argb;
    };
    // The numbers are literals, not palette constants, so a changed palette colour that reaches a
    // control has to be updated here too. The highlights are violet made translucent: 0x8c is 140
    // of 255, about 55%, and 0x66 is 102 of 255, or 40%. The text box background and outline have
    // alpha 0 and so are invisible.
    const Case cases[] = {
        { "window background", ResizableWindow::backgroundColourId, 0xff0b0c0e },
        { "rotary fill", Slider::rotarySliderFillColourId, 0xffb6ff1a },
        { "rotary outline", Slider::rotarySliderOutlineColourId, 0xff2f333c },
        { "thumb", Slider::thumbColourId, 0xffb6ff1a },
        { "track", Slider::trackColourId, 0xffb6ff1a },
        { "slider background", Slider::backgroundColourId, 0xff2f333c },
        { "text box text", Slider::textBoxTextColourId, 0xffb6ff1a },
        { "text box background", Slider::textBoxBackgroundColourId, 0x00000000 },
        { "text box outline", Slider::textBoxOutlineColourId, 0x00000000 },
        { "label text", Label::textColourId, 0xffd6dae0 },
        { "combo background", ComboBox::backgroundColourId, 0xff191b20 },
        { "combo text", ComboBox::textColourId, 0xffd6dae0 },
        { "combo outline", ComboBox::outlineColourId, 0xff2f333c },
        { "combo arrow", ComboBox::arrowColourId, 0xffb6ff1a },
        { "menu background", PopupMenu::backgroundColourId, 0xff121317 },
        { "menu text", PopupMenu::textColourId, 0xffd6dae0 },
        { "menu highlight", PopupMenu::highlightedBackgroundColourId, 0x8c8a2be2 },
        { "menu highlighted text", PopupMenu::highlightedTextColourId, 0xffffffff },
        { "button", TextButton::buttonColourId, 0xff191b20 },
        { "button on", TextButton::buttonOnColourId, 0xff8a2be2 },
        { "button text off", TextButton::textColourOffId, 0xffd6dae0 },
        { "button text on", TextButton::textColourOnId, 0xffffffff },
        { "toggle text", ToggleButton::textColourId, 0xffd6dae0 },
        { "tick", ToggleButton::tickColourId, 0xffb6ff1a },
        { "disabled tick", ToggleButton::tickDisabledColourId, 0xff7c828c },
        { "alert background", AlertWindow::backgroundColourId, 0xff121317 },
        { "alert text", AlertWindow::textColourId, 0xffd6dae0 },
        { "alert outline", AlertWindow::outlineColourId, 0xff2f333c },
        { "editor background", TextEditor::backgroundColourId, 0xff060709 },
        { "editor text", TextEditor::textColourId, 0xffd6dae0 },
        { "editor outline", TextEditor::outlineColourId, 0xff2f333c },
        { "editor focused outline", TextEditor::focusedOutlineColourId, 0xff8a2be2 },
        { "editor highlight", TextEditor::highlightColourId, 0x668a2be2 },
    };

    tovrin::LookAndFeel lookAndFeel;
    // A plain framework instance to compare with, so the inherited colours need no literals here.
    LookAndFeel_V4 framework;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Checked apart from the value, because findColour falls back to black for an id nobody
        // has set.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (c.colourId));
        EXPECT_EQ (lookAndFeel.findColour (c.colourId).getARGB(), c.argb);
    }

    // Everything else keeps the framework's dark scheme.
    EXPECT_EQ (lookAndFeel.findColour (ListBox::backgroundColourId), framework.findColour (ListBox::backgroundColourId));
    EXPECT_EQ (lookAndFeel.findColour (ScrollBar::thumbColourId), framework.findColour (ScrollBar::thumbColourId));
}

TEST (LookAndFeel, ReturnsItsFontsForComboBoxesMenusSliderPopupsAndLabels)
{
    tovrin::LookAndFeel lookAndFeel;
    // The components are not attached to the look and feel; they serve only as arguments to the
    // font calls below.
    ComboBox box;
    Slider slider;
    Label label;
    // Family, height and weight all differ from what the other controls are expected to get, so a
    // label given one of those fonts would show.
    label.setFont (Font (FontOptions ("Some Family", 21.0f, Font::bold)));

    const auto combo = lookAndFeel.getComboBoxFont (box);
    EXPECT_EQ (combo.getTypefaceName(), tovrin::sansFamily());
    // EXPECT_FLOAT_EQ allows a few units in the last place, which leaves room for rounding in the
    // scaled height.
    EXPECT_FLOAT_EQ (combo.getHeight(), 15.525f); // 13.5 x 1.15
    EXPECT_FALSE (combo.isBold());

    const auto menu = lookAndFeel.getPopupMenuFont();
    EXPECT_EQ (menu.getTypefaceName(), tovrin::sansFamily());
    EXPECT_FLOAT_EQ (menu.getHeight(), 16.1f); // 14 x 1.15

    const auto popup = lookAndFeel.getSliderPopupFont (slider);
    EXPECT_EQ (popup.getTypefaceName(), tovrin::monoFamily());
    EXPECT_FLOAT_EQ (popup.getHeight(), 14.56f); // 13 x 1.12

    // A label keeps the font set on it: all three properties must come back unchanged.
    const auto labelFont = lookAndFeel.getLabelFont (label);
    EXPECT_EQ (labelFont.getTypefaceName(), "Some Family");
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 21.0f);
    EXPECT_TRUE (labelFont.isBold());
}
} // namespace
