/*
 * Turns parameter values into the text a host displays and builds the layout that the processor's
 * constructor hands to its value tree state. The numeric parameters carry a small lambda that
 * ignores the maximum text length and calls the matching text function. The constructor then looks
 * the raw values up by the same ids, so ids, ranges and the order of choices are all part of what
 * a saved state means.
 */
#include "Parameters.h"

#include <cmath>

namespace ParameterText
{
juce::String a4Ref (float hz)
{
    return juce::String (hz, 1) + " Hz";
}

juce::String transpose (int semitones)
{
    // The number brings its own minus sign, so just the plus has to be added; zero gets neither.
    const auto prefix = semitones > 0 ? juce::String ("+") : juce::String();
    const auto unit = std::abs (semitones) == 1 ? " semi" : " semis";
    return prefix + juce::String (semitones) + unit;
}

juce::String response (float ms)
{
    return juce::String (juce::roundToInt (ms)) + " ms";
}

juce::String gate (float db)
{
    // With the parameter's 0.1 dB steps, -90.0 to -89.5 read "Off" and -89.4 is the first to show
    // as a level.
    if (db <= gateOffThresholdDb)
        return "Off";

    return juce::String (db, 1) + " dB";
}
} // namespace ParameterText

#include "TovrinStrobeAudioProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout TovrinStrobeAudioProcessor::createParameterLayout()
{
    using namespace juce;
    constexpr int versionHint = 1;
    const auto id = [] (const char* name) { return ParameterID { name, versionHint }; };

    AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<AudioParameterFloat> (
        id (ParameterIds::a4Ref), "Reference A4", NormalisableRange<float> (415.0f, 466.0f, 0.1f, 1.0f), 440.0f,
        AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return ParameterText::a4Ref (v); })));

    layout.add (std::make_unique<AudioParameterInt> (
        id (ParameterIds::transpose), "Transpose", -12, 12, 0,
        AudioParameterIntAttributes().withStringFromValueFunction ([] (int v, int) { return ParameterText::transpose (v); })));

    layout.add (std::make_unique<AudioParameterFloat> (
        id (ParameterIds::response), "Response", NormalisableRange<float> (100.0f, 1000.0f, 1.0f, 1.0f), 500.0f,
        AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return ParameterText::response (v); })));

    // The raw value is the position in this list, so reordering the names would change what a
    // saved 1 (Bass) selects.
    layout.add (std::make_unique<AudioParameterChoice> (
        id (ParameterIds::instrument), "Instrument", StringArray { "Guitar", "Bass", "Wide" }, 0));

    // The default lies below gateOffThresholdDb, so the gate starts out off.
    layout.add (std::make_unique<AudioParameterFloat> (
        id (ParameterIds::gate), "Input Gate", NormalisableRange<float> (-90.0f, -40.0f, 0.1f, 1.0f), -90.0f,
        AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int) { return ParameterText::gate (v); })));

    layout.add (std::make_unique<AudioParameterChoice> (
        id (ParameterIds::noteLabel), "Note Labels", StringArray { "Sharps", "Flats" }, 0));

    layout.add (std::make_unique<AudioParameterBool> (id (ParameterIds::tunerOn), "Tuner On", true));
    layout.add (std::make_unique<AudioParameterBool> (id (ParameterIds::mute), "Mute Output", false));
    layout.add (std::make_unique<AudioParameterBool> (id (ParameterIds::steadyColour), "Steady Colour", false));

    // Last, so that the earlier parameters keep their places (and an LV2 host its ports).
    StringArray tuningNames;
    // Names are added in ascending order, so the host's index is the same choice number that
    // TuningStore takes.
    for (int choice = 0; choice < tunings::numChoices; ++choice)
        tuningNames.add (tunings::hostChoiceName (choice));
    layout.add (std::make_unique<AudioParameterChoice> (id (ParameterIds::tuning), "Tuning", tuningNames, tunings::chromaticChoice));

    return layout;
}
