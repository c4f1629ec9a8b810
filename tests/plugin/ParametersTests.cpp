/*
 * Compares the processor's parameters with hand-written tables, in the order and units a host
 * presents them: identity and range first, then the texts shown for values, then the rounding of
 * values that are set. The tables hold plain units such as Hz or ms, while JUCE's parameter calls
 * work from 0 to 1, so the tests convert between the two.
 */
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

using testing_helpers::setRaw;
using testing_helpers::getRaw;

namespace
{
struct ParameterCase
{
    const char* id;
    const char* name;
    float defaultValue;
    float minValue;
    float maxValue;
    const char* defaultText;
};

// Host order, names, ranges and defaults as a host sees them.
const ParameterCase parameterTable[] = {
    { "a4ref", "Reference A4", 440.0f, 415.0f, 466.0f, "440.0 Hz" },
    { "transpose", "Transpose", 0.0f, -12.0f, 12.0f, "0 semis" },
    { "response", "Response", 500.0f, 100.0f, 1000.0f, "500 ms" },
    { "instrument", "Instrument", 0.0f, 0.0f, 2.0f, "Guitar" },
    { "gate", "Input Gate", -90.0f, -90.0f, -40.0f, "Off" },
    { "notelabel", "Note Labels", 0.0f, 0.0f, 1.0f, "Sharps" },
    { "tuner_on", "Tuner On", 1.0f, 0.0f, 1.0f, "On" },
    { "mute", "Mute Output", 0.0f, 0.0f, 1.0f, "Off" },
    { "steady_colour", "Steady Colour", 0.0f, 0.0f, 1.0f, "Off" },
    { "tuning", "Tuning", 0.0f, 0.0f, 17.0f, "Chromatic" },
};
} // namespace

TEST (Parameters, HostOrderNamesRangesDefaultsAndAttributes)
{
    TovrinStrobeAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test on a mismatch, because the loop uses the parameter's index to read the table.
    // A new parameter needs a row at the same position.
    ASSERT_EQ (params.size(), static_cast<int> (std::size (parameterTable)));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = parameterTable[i];
        SCOPED_TRACE (expected.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // getDefaultValue is on the 0 to 1 scale: for gate it is 0, which converts to the range's
        // start of -90.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, expected.minValue);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, expected.maxValue);
        EXPECT_FLOAT_EQ (getRaw (processor, expected.id), expected.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), expected.defaultText);
    }
}

TEST (Parameters, ValueTextsIgnoreTheLengthLimit)
{
    struct TextCase
    {
        const char* id;
        float value;
        const char* text;
    };

    // The cases sit on the edges of the wording: only 1 and -1 take the singular "semi", positive
    // values carry a plus sign and 0 has none, and gate reads "Off" up to -89.5 but shows its
    // figure from -89.4.
    const TextCase cases[] = {
        { "a4ref", 440.0f, "440.0 Hz" }, { "a4ref", 415.0f, "415.0 Hz" }, { "a4ref", 432.5f, "432.5 Hz" },
        { "a4ref", 466.0f, "466.0 Hz" },
        { "transpose", -12.0f, "-12 semis" }, { "transpose", -2.0f, "-2 semis" }, { "transpose", -1.0f, "-1 semi" },
        { "transpose", 0.0f, "0 semis" }, { "transpose", 1.0f, "+1 semi" }, { "transpose", 2.0f, "+2 semis" },
        { "transpose", 7.0f, "+7 semis" }, { "transpose", 12.0f, "+12 semis" },
        { "response", 100.0f, "100 ms" }, { "response", 500.0f, "500 ms" }, { "response", 1000.0f, "1000 ms" },
        { "gate", -90.0f, "Off" }, { "gate", -89.7f, "Off" }, { "gate", -89.5f, "Off" },
        { "gate", -89.4f, "-89.4 dB" }, { "gate", -60.0f, "-60.0 dB" }, { "gate", -40.0f, "-40.0 dB" },
        { "instrument", 1.0f, "Bass" }, { "instrument", 2.0f, "Wide" }, { "notelabel", 1.0f, "Flats" },
    };

    TovrinStrobeAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.value));
        // getText takes a 0 to 1 value, so each number is converted there and back before it
        // becomes text, and the rounding on the way must not change a digit.
        auto* p = processor.apvts.getParameter (c.id);
        // A host asking for 4 characters still gets the whole text.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 4), c.text);
    }
}

TEST (Parameters, ValuesSnapToTheirSteps)
{
    struct SnapCase
    {
        const char* id;
        float set;
        float expected;
    };

    // The steps are 0.1 for a4ref and gate and 1 for response and transpose, so 432.46 goes up to
    // 432.5 and 3.4 down to 3. The last case is a clamp: 500 lies above the range and ends at 466.
    const SnapCase cases[] = {
        { "a4ref", 440.04f, 440.0f }, { "a4ref", 432.46f, 432.5f }, { "response", 250.6f, 251.0f },
        { "gate", -60.04f, -60.0f }, { "transpose", 3.4f, 3.0f }, { "a4ref", 500.0f, 466.0f },
    };

    TovrinStrobeAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.set));
        setRaw (processor, c.id, c.set);
        // Tenths have no exact float form, hence the tolerance, which is far smaller than a step.
        EXPECT_NEAR (getRaw (processor, c.id), c.expected, 1.0e-4f);
    }
}
