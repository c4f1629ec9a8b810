#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

/** The strobe band display: five bands of evenly spaced stripes that stand still when the string is
    in tune and drift right when it is sharp, left when it is flat, each band twice as fast as the one
    above it.

    The view computes nothing over time: paint draws exactly what the fields hold. The editor's
    timer is their only writer. Message thread only (fields and paint alike).
*/
class StrobeView : public juce::Component
{
public:
    StrobeView();
    ~StrobeView() override;

    /** Draws the band field, the stripes (or "no signal"), the centre marker and the frame. */
    void paint (juce::Graphics& g) override;

    /** The part of the view, in its own coordinates, that paint always covers with opaque paint
        (the field inside its rounded corners): what lies beneath it need not be drawn. */
    juce::Rectangle<int> getOpaqueArea() const noexcept;

    static constexpr int numBands = 5;

    /** Phase of each band in cycles, in [0, 1); band 0 is the top and slowest band. */
    std::array<float, numBands> bandPhase {};
    /** How strongly the bands are drawn, 0 to 1; below brightnessFloor the view shows "no signal". */
    float brightness = 0.0f;
    /** The timer's smoothed copy of the snapshot's offsetHz, in Hz (not drawn). */
    float smoothedOffsetHz = 0.0f;
    /** The timer's count of seconds since the last valid snapshot (not drawn). */
    float silentSeconds = 0.0f;
    /** The tuning is steady: the centre marker becomes a lit dot. */
    bool steady = false;
    /** Smoothed relative detune in [-1, 1] (full scale about 25 cents); positive when sharp. */
    float deviation = 0.0f;
    /** Stripes keep the plain accent colour whatever the detune ("steady_colour"). */
    bool holdColour = false;

    /** Paint the quick ways where the software renderer allows them: the stripes between the
        rounded corners in one pass, the opaque ink straight into the image, the field's and the
        outline's shapes from edge tables kept from paint to paint. Off, every stripe and shape
        goes through plain Graphics calls. The pixels are the same either way. */
    bool quickPaint = true;

    /** Below this brightness the bands give way to "no signal". */
    static constexpr float brightnessFloor = 0.01f;

    /** Stripe colour when fully sharp: the accent with its hue turned slightly. */
    static juce::Colour sharpTint();
    /** Stripe colour when fully flat: a lighter violet. */
    static juce::Colour flatTint();

private:
    struct Shapes;

    std::vector<float> stripeLefts; ///< one band's stripes, reused from paint to paint
    std::unique_ptr<Shapes> shapes; ///< the field's and the outline's edge tables, kept

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrobeView)
};
