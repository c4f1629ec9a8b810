#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tovrin
{
/** The plug-in's named colours (0xAARRGGBB, all opaque). Several names share a value on purpose:
    each name is a role, and a role may change colour on its own later.
*/
namespace Palette
{
    inline const juce::Colour background { 0xff0b0c0e };   ///< window background
    inline const juce::Colour ink { 0xff070809 };          ///< darkest tone: dial track base, strobe band field
    inline const juce::Colour well { 0xff060709 };         ///< sunken wells, dark bevel edge, text-editor background
    inline const juce::Colour panel { 0xff121317 };        ///< popup menus, alert windows, titled panels
    inline const juce::Colour face { 0xff191b20 };         ///< face of combo boxes and slider thumbs
    inline const juce::Colour knob { 0xff191b20 };         ///< dial body
    inline const juce::Colour outline { 0xff2f333c };      ///< outlines, the strobe band's frame
    inline const juce::Colour bevelLight { 0xff3c414c };   ///< light bevel edge, dial ticks, tick-box hover outline
    inline const juce::Colour textDim { 0xff7c828c };      ///< disabled ticks, the strobe band's "no signal"
    inline const juce::Colour text { 0xffd6dae0 };         ///< text
    inline const juce::Colour accent { 0xffb6ff1a };       ///< lime accent: values, ticks, arrows, strobe stripes
    inline const juce::Colour accentOff { 0xff556b2a };    ///< accent of a disabled control
    inline const juce::Colour textBoxText { 0xffb6ff1a };  ///< slider text-box text
    inline const juce::Colour violet { 0xff8a2be2 };       ///< highlights; base of the strobe band's flat tint
    inline const juce::Colour headerLine { 0xffb07bff };   ///< header scan lines and top rule
    inline const juce::Colour headerTop { 0xff67209f };    ///< header gradient, top edge
    inline const juce::Colour headerBottom { 0xff521d83 }; ///< header gradient, bottom edge
    inline const juce::Colour panelTitle { 0xff9fb84a };   ///< titled-panel heading text
} // namespace Palette
} // namespace tovrin
