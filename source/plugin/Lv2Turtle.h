#pragma once

#include "Lv2PortTable.h"

/** The LV2 bundle's description in Turtle, written from the port table at build time. */
namespace lv2turtle
{
struct Bundle
{
    juce::String uri;        ///< the plug-in's URI; its window's is uri + ":UI"
    juce::String name;       ///< what hosts list it as
    juce::String maker;
    juce::String binary;     ///< the shared library's file name inside the bundle
    int minorVersion = 0;
    int microVersion = 0;
};

inline constexpr const char* pluginFile = "tovrin-grell.ttl";
inline constexpr const char* uiFile = "tovrin-grell-ui.ttl";

juce::String uiUri (const Bundle& bundle);

/** manifest.ttl: what a host reads to find the plug-in and its window. */
juce::String manifest (const Bundle& bundle);

/** The plug-in: name, maker, version, features and every port of the table. */
juce::String plugin (const Bundle& bundle, const std::vector<lv2ports::Port>& ports);

/** The window: an X11 UI inside the host's window, told of the reading ports. */
juce::String ui (const Bundle& bundle, const std::vector<lv2ports::Port>& ports);
} // namespace lv2turtle
