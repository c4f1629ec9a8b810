#pragma once

#include "Lv2PortTable.h"

/** The LV2 bundle's description in Turtle, written from the port table at build time. */
namespace lv2turtle
{
/** The two forms of the plug-in in the bundle: stereo, and mono for hosts (pedalboards among
    them) that feed a plug-in one channel. */
struct Form
{
    juce::String uri;
    juce::String name;       ///< what hosts list it as
    juce::String file;       ///< its Turtle file in the bundle
    int numChannels = 2;
};

struct Bundle
{
    juce::String uri;        ///< the stereo form's URI; the window's is uri + ":UI"
    juce::String name;       ///< the stereo form's name
    juce::String maker;
    juce::String binary;     ///< the shared library's file name inside the bundle
    int minorVersion = 0;
    int microVersion = 0;
};

inline constexpr const char* uiFile = "tovrin-grell-ui.ttl";

/** The mono form's URI for a stereo form's. */
juce::String monoUri (const juce::String& uri);

/** The stereo form, then the mono one. */
std::vector<Form> forms (const Bundle& bundle);

juce::String uiUri (const Bundle& bundle);

/** manifest.ttl: what a host reads to find both forms and the window. */
juce::String manifest (const Bundle& bundle);

/** One form: name, maker, version, features and every port of its table. */
juce::String plugin (const Bundle& bundle, const Form& form, const std::vector<lv2ports::Port>& ports);

/** The window, one for both forms: an X11 UI inside the host's window, told of the reading ports
    (the same symbols in both forms). */
juce::String ui (const Bundle& bundle, const std::vector<lv2ports::Port>& ports);
} // namespace lv2turtle
