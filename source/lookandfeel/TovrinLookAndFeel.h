#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tovrin
{
/** The sizes a dial is drawn with, all derived from the rotary area the slider hands over: a 4-pixel
    margin all round, and every ring, stroke and detail in proportion to the radius.
*/
struct DialGeometry
{
    float radius = 0.0f;         ///< R: half the smaller side of the area less its margins
    float centreX = 0.0f;        ///< cx
    float centreY = 0.0f;        ///< cy
    float trackThickness = 0.0f; ///< T
    float knobRadius = 0.0f;     ///< inner: the bevelled knob
    float capRadius = 0.0f;      ///< k: the brushed cap on the knob
    float arcRadius = 0.0f;      ///< arcR: the centre line of the track and of the value arc

    static DialGeometry forArea (int x, int y, int width, int height) noexcept;

    /** The scale ticks need a dial of radius 20 or more. */
    bool hasTicks() const noexcept;

    /** The bezel's three grooves need a bezel ring at least 8 device pixels wide. */
    bool hasGrooves (float pixelScale) const noexcept;

    /** Circles of brushed grain on the cap: one per 3 device pixels of cap radius, at most three
        times a count that grows with the dial's size. */
    int grainCircles (float pixelScale) const noexcept;
};

/** The context's device pixels per logical pixel, clamped to 0.5 .. 4; hairlines are 1 / this wide. */
float pixelScaleOf (juce::Graphics& g) noexcept;

/** The plug-in's look and feel: a dark, flat hardware panel with a lime accent and violet highlights.

    The constructor installs the colour scheme; the font overrides use the cached families of
    Fonts.h. Dials are machined knobs drawn from vector primitives; linear sliders, tick boxes,
    combo boxes and menus are whole-pixel rectangles with one-pixel bevels. Disabled controls are
    drawn, dimmed, never skipped. The editor owns one by value and installs it on itself, so every
    child draws through it. All calls arrive on the message thread.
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

    /** A machined dial: recessed track with ticks, bevelled knob with a brushed cap, glowing value
        arc and pointer. Fine detail appears only when there are device pixels enough for it. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Horizontal sliders: a sunken well filled in the accent up to a raised thumb with a lit
        centre line. Other styles are drawn the framework's way. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    /** The framework's text box; a rotary slider without a text colour of its own shows its value in
        the text colour rather than the text-box accent. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** A sunken tick box at the left, the text in the sans font after it. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    /** A sunken square, outlined on hover, with a lit square and a faint glow when ticked. */
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool enabled, bool highlighted, bool down) override;

    /** A raised face with an accent chevron at the right; no pressed state. */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    /** The text left of the chevron, in the combo box font. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Background when it is not transparent, then the fitted text inside the border; never an outline. */
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The panel colour, a black outline and a raised bevel. */
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

private:
    /** The annulus between the two radii around centre (even-odd filled). */
    static juce::Path makeRing (juce::Point<float> centre, float outerRadius, float innerRadius);

    /** Two soft highlights a quarter turn either side of baseAngle, at 0.42 of radius r. */
    static void drawGlints (juce::Graphics&, juce::Point<float> centre, float r, float baseAngle, float alpha);

    /** A round-capped stroke along angle from radius r1 to r2, shifted by (dx, dy). */
    static void strokeSpoke (juce::Graphics&, juce::Point<float> centre, float angle, float r1, float r2,
                             float dx, float dy, float thickness);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace tovrin
