// Loads the built "Tovrin Grell.vst3" through JUCE's own VST3 hosting, as a DAW would.
#include "BuiltBundle.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Fixture that scans the built bundle, creates one instance at 48 kHz with 512-sample blocks and
// gives the tests a lookup by parameter name. gtest builds a new fixture object for every test, so
// parameter values or state set in one test do not reach the next.
class BundleInHost : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // instance without checking it for null.
        ASSERT_TRUE (builtBundle().isDirectory()) << builtBundle().getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, builtBundle().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        // Copied out because found deletes its descriptions when SetUp returns, while the state
        // tests need this one again to create a second instance.
        description = *found[0];

        juce::String error;
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    // Searches by displayed name, so it does not depend on parameter order. The first match wins,
    // and an unknown name gives nullptr, which callers assert against before use.
    juce::AudioProcessorParameter* parameter (const juce::String& name)
    {
        for (auto* p : instance->getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    // Declared after format, so it is destroyed before the format that created it.
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

TEST_F (BundleInHost, DescribesItself)
{
    EXPECT_EQ (description.name, "Tovrin Grell");
    EXPECT_EQ (description.manufacturerName, "Kestrune");
    EXPECT_EQ (description.version, "0.6.2");
    EXPECT_TRUE (description.category.contains ("Analyzer")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getName(), "Tovrin Grell");
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (BundleInHost, ShowsItsAutomatableParameters)
{
    struct Expected
    {
        const char* name;
        const char* defaultText;
    };
    // Order matters here: entry i is compared with parameter i. The state tests rely on the same
    // positions when they read index 0 as Reference A4 and index 9 as Tuning.
    const Expected expected[] = {
        { "Reference A4", "440.0 Hz" }, { "Transpose", "0 semis" }, { "Response", "500 ms" },
        { "Instrument", "Guitar" }, { "Input Gate", "Off" }, { "Note Labels", "Sharps" },
        { "Tuner On", "On" }, { "Mute Output", "Off" }, { "Steady Colour", "Off" }, { "Tuning", "Chromatic" },
    };
    constexpr auto count = static_cast<int> (std::size (expected));

    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), count); // the wrapper may add the host's bypass switch after ours

    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (params[i]->getName (100), expected[i].name);
        EXPECT_EQ (params[i]->getCurrentValueAsText(), expected[i].defaultText);
        EXPECT_TRUE (params[i]->isAutomatable());
    }

    auto* transpose = parameter ("Transpose");
    ASSERT_NE (transpose, nullptr);
    // getText takes a normalised value, so 1.0 and 0.0 are the two ends of the range, 12 semitones
    // either way.
    EXPECT_EQ (transpose->getText (1.0f, 100), "+12 semis");
    EXPECT_EQ (transpose->getText (0.0f, 100), "-12 semis");
}

TEST_F (BundleInHost, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    const auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    // These calls ask whether a layout would be accepted and leave the instance's own layout as it
    // is. Matching channel counts pass, mixed ones are refused.
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
}

TEST_F (BundleInHost, PassesAudioAndMutes)
{
    // Both channel counts run on the same instance, so the second pass also covers changing the
    // layout after a release. The layout has to be set before prepareToPlay.
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (set);
        l.outputBuses.add (set);
        ASSERT_TRUE (instance->setBusesLayout (l));

        instance->prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (channels, 512);

        // Rewrites the whole buffer, needed before every block because processBlock works in
        // place. Channel 1 is raised by 0.1 against channel 0, so swapped or duplicated channels
        // would not match.
        const auto fill = [&]
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.25f * std::sin (0.05f * static_cast<float> (i)) + 0.1f * static_cast<float> (ch));
        };

        fill();
        instance->processBlock (buffer, midi);
        // Exact comparison with the formula used in fill: unmuted audio must come through with no
        // gain, delay or rounding. The two expressions must stay identical.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.25f * std::sin (0.05f * static_cast<float> (i)) + 0.1f * static_cast<float> (ch));

        auto* mute = parameter ("Mute Output");
        ASSERT_NE (mute, nullptr);
        mute->setValueNotifyingHost (1.0f);
        fill();
        instance->processBlock (buffer, midi); // the fade
        fill();
        instance->processBlock (buffer, midi);
        // Checks the second block after muting, across all channels, because the first may still
        // carry the ramp down. From here on the output must be exactly zero, not merely quiet.
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

        // Unmutes and runs a block before releasing, so the stereo pass does not begin muted and
        // fail its exact comparison.
        mute->setValueNotifyingHost (0.0f);
        fill();
        instance->processBlock (buffer, midi);
        instance->releaseResources();
    }
}

TEST_F (BundleInHost, StateRoundTripsThroughTheHost)
{
    auto* a4 = parameter ("Reference A4");
    auto* gate = parameter ("Input Gate");
    ASSERT_NE (a4, nullptr);
    ASSERT_NE (gate, nullptr);

    // Normalises by hand over 415 to 466 Hz: (432 - 415) / 51 = 1/3. The gate on the next line
    // gets (-60 + 90) / 50 = 0.6.
    a4->setValueNotifyingHost ((432.0f - 415.0f) / (466.0f - 415.0f));
    gate->setValueNotifyingHost ((-60.0f + 90.0f) / 50.0f);
    EXPECT_EQ (a4->getCurrentValueAsText(), "432.0 Hz");

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // Moves both parameters off the saved values, so the checks after restoring cannot pass on
    // leftovers. By the mapping above, 0.5 is 440.5 Hz.
    a4->setValueNotifyingHost (0.5f);
    gate->setValueNotifyingHost (0.0f);
    EXPECT_NE (a4->getCurrentValueAsText(), "432.0 Hz");

    instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (a4->getCurrentValueAsText(), "432.0 Hz");
    EXPECT_EQ (gate->getCurrentValueAsText(), "-60.0 dB");

    // The same blob restores into a second instance.
    juce::String error;
    auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // Read by index because parameter() searches only the fixture's own instance.
    EXPECT_EQ (second->getParameters()[0]->getCurrentValueAsText(), "432.0 Hz");
}

namespace
{
/** The processor's part of a VST3 host's state: the plug-in's IComponent data, in the host's own
    wrapper (base64 in a "VST3PluginState" tree). */
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    // Stays empty if the host state is not readable XML or has no IComponent element; callers
    // check the size before reading into it.
    juce::MemoryBlock data;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* component = xml->getChildByName ("IComponent"))
            data.fromBase64Encoding (component->getAllSubText());
    return data;
}

// The reverse of componentState: swaps in new component data and keeps the other elements of the
// host's tree. Returns an empty block when there is no IComponent to fill.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& data)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    auto* component = xml->getChildByName ("IComponent");
    // The old text has to go first, since componentState joins all text below the element and
    // would read old and new data as one string.
    component->deleteAllTextElements();
    // JUCE's own base64 form, which is what fromBase64Encoding reads back; a standard encoder's
    // output would not do.
    component->addTextElement (data.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

/** A saved state written out by hand: "VC2!", the text's length (32-bit little-endian), the text
    and a zero byte. */
juce::MemoryBlock handWrittenState (const std::string& xml)
{
    // The length counts the text alone, without header or zero byte: three characters of text make
    // 4 + 4 + 3 + 1 = 12 bytes.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (xml.size()));
    out.write (xml.data(), xml.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

TEST_F (BundleInHost, TuningsAndTheirOffsetsSurviveSaveAndReload)
{
    // Both strings are later searched for verbatim in the saved bytes, so attribute order and
    // spacing must match what the processor writes.
    const std::string sweetened = R"(<STRINGS id="guitar-drop-d" offsets="0 15 0 0 0 -7"/>)";
    const std::string own = R"(<STRINGS id="custom" notes="35 40 45 50 55 59 64" offsets="0 0 0 0 0 0 12"/>)";
    const auto ours = handWrittenState (R"(<?xml version="1.0" encoding="UTF-8"?><PARAMETERS><PARAM id="tuning" value="2"/><TUNINGS>)"
                                        + sweetened + own + "</TUNINGS></PARAMETERS>");

    // The host's state of a fresh instance, with the processor's own blob replaced by ours (what the
    // wrapper appends after it, if anything, kept).
    juce::MemoryBlock fresh;
    instance->getStateInformation (fresh);
    const auto freshData = componentState (fresh);
    // More than 8 bytes are needed before the length at offset 4 can be read.
    ASSERT_GT (freshData.getSize(), 8u);
    // Magic and length field, then the text, then its zero byte: a text of 300 bytes gives 309.
    // Whatever lies beyond that is not the processor's.
    const auto ownLength = 8 + static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (freshData.getData()) + 4)) + 1;
    // Keeps the subtraction below from wrapping around, as both sizes are unsigned.
    ASSERT_LE (ownLength, freshData.getSize());
    auto data = ours;
    data.append (static_cast<const char*> (freshData.getData()) + ownLength, freshData.getSize() - ownLength);
    const auto given = withComponentState (fresh, data);
    ASSERT_GT (given.getSize(), 0u);

    instance->setStateInformation (given.getData(), static_cast<int> (given.getSize()));
    auto* tuning = parameter ("Tuning");
    ASSERT_NE (tuning, nullptr);
    EXPECT_EQ (tuning->getCurrentValueAsText(), "Guitar Drop D");

    // Saved again, the offsets and the player's own tuning are there as they were given...
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    const auto savedData = componentState (saved);
    // Built with an explicit size because the blob contains zero bytes, at which a plain C string
    // would end.
    const std::string text (static_cast<const char*> (savedData.getData()), savedData.getSize());
    EXPECT_NE (text.find (sweetened), std::string::npos) << text;
    EXPECT_NE (text.find (own), std::string::npos) << text;

    // ...and a second instance restored from it saves the very same bytes.
    juce::String error;
    auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Compares the processor's part alone, not the host's whole wrapper.
    EXPECT_EQ (componentState (again), savedData);
    EXPECT_EQ (second->getParameters()[9]->getCurrentValueAsText(), "Guitar Drop D");
}
