// Writes the LV2 bundle's description beside its library: manifest.ttl, the ports of the plug-in's
// stereo and mono forms as the processor's parameters make them, and the window's.
// Usage: tovrin_lv2_turtle BUNDLE_FOLDER URI VERSION BINARY_NAME

#include "plugin/Lv2Turtle.h"
#include "plugin/TovrinStrobeAudioProcessor.h"

#include <iostream>

// Fills one bundle record from the arguments and a live processor, then generates each text from
// it and writes it into the folder. The exit code is 2 for a wrong argument count, 1 if the folder
// or a file cannot be written, otherwise 0. Files written before a failure stay.
int main (int argc, char* argv[])
{
    if (argc != 5)
    {
        std::cerr << "usage: tovrin_lv2_turtle BUNDLE_FOLDER URI VERSION BINARY_NAME\n";
        return 2;
    }

    // Declared before the processor, so JUCE is running until after the processor is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;

    // An absolute argument is taken as it stands.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::StringArray version = juce::StringArray::fromTokens (argv[3], ".", "");

    lv2turtle::Bundle bundle;
    bundle.uri = argv[2];
    bundle.binary = argv[4];
    // The first field goes unused: 1.4.2 gives minor 4 and micro 2, a bare 1 gives 0 for both.
    bundle.minorVersion = version.size() > 1 ? version[1].getIntValue() : 0;
    bundle.microVersion = version.size() > 2 ? version[2].getIntValue() : 0;

    TovrinStrobeAudioProcessor processor;
    bundle.name = processor.getName();
    bundle.maker = "Kestrune";

    const auto write = [&folder] (const char* name, const juce::String& text)
    {
        if (! folder.getChildFile (name).replaceWithText (text, false, false, "\n"))
        {
            std::cerr << "tovrin_lv2_turtle: could not write " << folder.getChildFile (name).getFullPathName() << "\n";
            return false;
        }
        return true;
    };

    if (! folder.createDirectory())
    {
        std::cerr << "tovrin_lv2_turtle: could not make " << folder.getFullPathName() << "\n";
        return 1;
    }

    auto ok = write ("manifest.ttl", lv2turtle::manifest (bundle))
              && write (lv2turtle::uiFile, lv2turtle::ui (bundle, lv2ports::makeTable (processor, 2)));

    // Once ok is false, && skips the remaining writes.
    for (const auto& form : lv2turtle::forms (bundle))
        ok = ok && write (form.file.toRawUTF8(), lv2turtle::plugin (bundle, form, lv2ports::makeTable (processor, form.numChannels)));

    return ok ? 0 : 1;
}
