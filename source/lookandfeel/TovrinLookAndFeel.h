#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin
{
/** The plug-in's look and feel: a dark, flat hardware panel with a lime accent and violet highlights.

    The constructor installs the colour scheme; the font overrides use the cached families of
    Fonts.h. The editor owns one by value and installs it on itself, so every child draws through
    it. All calls arrive on the message thread.
*/
struct LookAndFeel : public juce::LookAndFeel_V4
{
    LookAndFeel();

    /** Mono font of size 13. */
    juce::Font getSliderPopupFont (juce::Slider&) override;

    /** The label's own font. */
    juce::Font getLabelFont (juce::Label&) override;

    /** Sans font of size 13.5. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** Sans font of size 14. */
    juce::Font getPopupMenuFont() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace tovrin
