#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin
{
/** Fills a rectangle with the current colour, giving the very pixels Graphics::fillRect gives.
    Where the colour is opaque and the rectangle lies on whole device pixels of an image drawn by
    the software renderer, with a clip that is a list of rectangles, each piece's first row is set
    as the renderer sets it and copied to the piece's other rows, without the renderer's work for
    every pixel; anywhere else it is Graphics::fillRect.

    Message thread, within one paint.
*/
struct OpaqueFill
{
    /** Whether a fill of area goes straight into the image. */
    static bool isDirect (juce::Graphics& g, juce::Rectangle<int> area);

    /** Fills area; true when it went straight into the image. */
    static bool fill (juce::Graphics& g, juce::Rectangle<int> area);
};
} // namespace tovrin
