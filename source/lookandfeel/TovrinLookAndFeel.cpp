#include "TovrinLookAndFeel.h"

#include "Fonts.h"
#include "Palette.h"

namespace tovrin
{
namespace
{
    constexpr juce::uint8 menuHighlightAlpha = 140;
    constexpr juce::uint8 textHighlightAlpha = 102;

    constexpr float sliderPopupFontSize = 13.0f;
    constexpr float comboBoxFontSize = 13.5f;
    constexpr float popupMenuFontSize = 14.0f;
} // namespace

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
    setColour (Slider::textBoxBackgroundColourId, Colours::transparentBlack);
    setColour (Slider::textBoxOutlineColourId, Colours::transparentBlack);
    setColour (Label::textColourId, Palette::text);
    setColour (ComboBox::backgroundColourId, Palette::face);
    setColour (ComboBox::textColourId, Palette::text);
    setColour (ComboBox::outlineColourId, Palette::outline);
    setColour (ComboBox::arrowColourId, Palette::accent);
    setColour (PopupMenu::backgroundColourId, Palette::panel);
    setColour (PopupMenu::textColourId, Palette::text);
    setColour (PopupMenu::highlightedBackgroundColourId, Palette::violet.withAlpha (menuHighlightAlpha));
    setColour (PopupMenu::highlightedTextColourId, Colours::white);
    setColour (TextButton::buttonColourId, Palette::face);
    setColour (TextButton::buttonOnColourId, Palette::violet);
    setColour (TextButton::textColourOffId, Palette::text);
    setColour (TextButton::textColourOnId, Colours::white);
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

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return sansFont (comboBoxFontSize);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return sansFont (popupMenuFontSize);
}
} // namespace tovrin
