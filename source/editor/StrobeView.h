#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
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

    /** Paint the quick way where the window's pixel scale is a whole number: away from the
        rounded corners the clip stays a plain rectangle, and each stripe's whole pixels take the
        opaque colour a stripe gives over the ink, so that the renderer blends only its edges;
        just the four corners are clipped to the field's rounded shape. Off, the whole field is
        clipped to that shape and every stripe filled as one rectangle. The pixels are the same
        either way but on soft edges, whose coverage the renderer rounds a level or two apart
        under a shape's clip. */
    bool quickPaint = true;

    /** Below this brightness the bands give way to "no signal". */
    static constexpr float brightnessFloor = 0.01f;

    /** Stripe colour when fully sharp: the accent with its hue turned slightly. */
    static juce::Colour sharpTint();
    /** Stripe colour when fully flat: a lighter violet. */
    static juce::Colour flatTint();

private:
    /** The field's rounded shape and its frame, whole or a corner's piece. */
    struct Shape
    {
        juce::Path field;          ///< the ink's shape
        juce::Path outline;        ///< the frame's centre line, half a pixel in
        juce::Path strokedOutline; ///< the frame as strokePath fills it at strokedAtScale
        float strokedAtScale = 0.0f;
    };

    /** Where band i and its stripes lie, and how strongly they are drawn. */
    struct Band
    {
        float top, height, period, alpha;
        juce::Rectangle<int> clip; ///< the rows it keeps to, across the field
    };

    void resized() override;
    Band band (int i) const noexcept;
    /** Paints the field clipped to the shape (the whole field, or a corner's piece where the
        caller's clip keeps to that corner), or with none, where the caller's clip keeps away from
        the corners, with the stripes' whole pixels set straight. */
    void paintPart (juce::Graphics& g, Shape* shape, int pixelsPerPoint);
    /** Fills band b's stripes in the colour at pixelsPerPoint device pixels a point (a whole number),
        with the band's ink; the caller's clip keeps to the band, away from the corners. */
    void fillStripesByPixels (juce::Graphics& g, const Band& b, juce::Colour colour, int pixelsPerPoint);

    /** The opaque colour of a stripe of this colour over the field's ink, as the renderer blends it. */
    static juce::Colour overInk (juce::Colour stripe);

    juce::Rectangle<float> area;   ///< the field, inside the margin
    /** A rounded corner of the field, as the quick way paints it. */
    struct Corner
    {
        juce::Rectangle<int> square; ///< the whole points that hold its curve and the outline's
        juce::Rectangle<int> clip;   ///< the square grown by a point towards the field's middle
        Shape shape;                 ///< its piece of the field: a rounded rectangle twice the square across, only this corner rounded
    };

    Shape whole;                    ///< the field's shape
    std::array<Corner, 4> corners;  ///< top left, top right, bottom left, bottom right
    std::vector<float> stripeLefts; ///< one band's stripes, reused from paint to paint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrobeView)
};
