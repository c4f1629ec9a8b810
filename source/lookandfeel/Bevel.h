#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin
{
/** Draws the one-pixel two-tone edge of r: a raised bevel is light at the top and left and dark at
    the bottom and right, a sunken one the other way round. Both tones get their alpha multiplied by
    alpha. The bottom and right edges are drawn last and cover the corners they share with the top
    and left. Message thread (it draws into g).
*/
void drawBevel (juce::Graphics& g, juce::Rectangle<float> r, bool raised, float alpha);
} // namespace tovrin
