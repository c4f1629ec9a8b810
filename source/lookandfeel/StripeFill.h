#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tovrin
{
/** Fills stripes (rectangles of one top and height, side by side with gaps between them) in the
    current colour, with the very pixels a Graphics::fillRect of each stripe gives, in one pass
    over the rows and without the renderer's clip work for every rectangle.

    The one pass needs to know the clip: it applies inside `whole` (in the Graphics' coordinates
    at construction), where the clip is then a list of rectangles that holds all of `whole`, on a
    software renderer whose transform keeps rectangles upright; the caller may reduce the clip
    after that with shapes that hold all of `whole` (an outline around it) and must not change the
    transform. Each band checks that the clip is whole over its part of `whole` before it trusts
    it. A stripe that reaches outside `whole` (unless the band's pass runs across the whole field,
    see the constructor), every stripe of a band whose stripes share a pixel, and every stripe when
    the one pass does not apply are filled with Graphics::fillRect.

    Message thread, within one paint.
*/
class StripeFill
{
public:
    /** With onePassAllowed false, every stripe is filled alone (the same pixels, the slow way).
        The field (the Graphics' coordinates) is where the clip may end: a band whose rows the clip
        covers in full across all of it, and not at all beside it, takes the one pass across all
        of it, a stripe over either side cut there as the clip cuts it. Its sides must lie on
        whole device pixels for that; an empty field asks for nothing of it. */
    StripeFill (juce::Graphics& g, juce::Rectangle<float> whole, juce::Rectangle<float> field, bool onePassAllowed = true);

    /** Within the band, fills the stripe (x, top, width, height) for each x in xs, in order, in
        the current colour and clip; true when the one pass drew them (the clip there found whole).
        Where the caller knows every pixel beneath to be of one colour (plainBeneath, the
        Graphics' coordinates; its whole device pixels count), rows there are alike without
        being compared. */
    bool fill (juce::Graphics& g, juce::Rectangle<int> band, const std::vector<float>& xs, float top, float width, float height,
               juce::Rectangle<int> plainBeneath = {});

    /** How a stripe of a band is drawn. */
    enum class Way : unsigned char
    {
        none,     ///< nothing to draw: empty, or outside the clip
        fillRect, ///< reaches where the clip is not known: the renderer draws it
        onePass,  ///< inside the whole part: drawn in the rows' pass
    };

private:
    /** A stripe's horizontal extent in the renderer's units: 1/256 of a device pixel. */
    struct Span
    {
        int x1, x2;
    };

    bool fillInOnePass (juce::Graphics& g, juce::Rectangle<int> band, const std::vector<float>& xs, float top, float width, float height,
                        juce::Rectangle<int> plainBeneath);

    bool onePass = false;
    juce::AffineTransform transformAtStart;
    juce::Rectangle<int> wholePixels; ///< device pixels where the clip is surely whole
    juce::Range<int> fieldColumns;    ///< device columns of the field, when its sides are whole pixels
    std::vector<Span> spans;          ///< per stripe of the band; reused from band to band
    std::vector<Way> ways;            ///< per stripe of the band: how it is drawn
    /** A band's whole row as it lay beneath the stripes and as they left it (raw pixel bytes over
        the columns they touch), copied to the band's other rows that lie over the same pixels. */
    std::vector<juce::uint8> modelBeneath, modelDrawn;
};
} // namespace tovrin
