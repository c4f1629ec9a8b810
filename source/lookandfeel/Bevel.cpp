/*
 * Builds a bevel from four filled strips, swapping the two tones to turn a raised edge into a
 * sunken one.
 */
#include "Bevel.h"

#include "Palette.h"

namespace tovrin
{
void drawBevel (juce::Graphics& g, juce::Rectangle<float> r, bool raised, float alpha)
{
    const auto light = Palette::bevelLight.withMultipliedAlpha (alpha);
    const auto dark = Palette::well.withMultipliedAlpha (alpha);
    const auto x = r.getX();
    const auto y = r.getY();
    const auto w = r.getWidth();
    const auto h = r.getHeight();

    g.setColour (raised ? light : dark);
    g.fillRect (juce::Rectangle<float> (x, y, w, 1.0f));
    g.fillRect (juce::Rectangle<float> (x, y, 1.0f, h));

    // Subtracting 1 keeps the strips inside r: at y = 0 and height 4, the bottom one starts at 3.
    g.setColour (raised ? dark : light);
    g.fillRect (juce::Rectangle<float> (x, y + h - 1.0f, w, 1.0f));
    g.fillRect (juce::Rectangle<float> (x + w - 1.0f, y, 1.0f, h));
}
} // namespace tovrin
