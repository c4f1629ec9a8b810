#pragma once

#include <juce_core/juce_core.h>

// The bundle the host tests load: the one built beside them, unless TOVRIN_VST3_BUNDLE names
// another (the sanitizer build runs the plain build's host on its own instrumented bundle).
inline juce::File builtBundle()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("TOVRIN_VST3_BUNDLE", TOVRIN_VST3_BUNDLE));
}
