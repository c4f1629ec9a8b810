/*
 * Feeds saved and hand-built state blobs to setStateInformation and reads back the parameters, the
 * requested instrument and the tuning store. For hand-built blobs, fullState or tuningState writes
 * the XML text, makeBlob wraps it in the binary layout and restore hands it to a processor; the
 * round-trip tests take theirs from getStateInformation. Several tests first move values away from
 * their defaults, so that a value kept, taken or reset can be told apart. Arrays of parameter
 * values follow the order of testing_helpers::parameterIds.
 */
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using testing_helpers::allRaw;
using testing_helpers::getRaw;
using testing_helpers::setRaw;

namespace
{
/** The saved-state layout written out by hand: "VC2!", the text's length as 32-bit little-endian,
    the text, a zero byte. */
constexpr int lengthOfText = std::numeric_limits<int>::min();

// By default the length field matches the text: "hello, tuner" gives the magic, 0c 00 00 00, its
// 12 characters and a zero, 21 bytes in all. A second argument makes the field disagree with the
// text. The marker for the real length is the smallest int, so that 0 and negative lengths such as
// -5 can be declared too.
std::vector<unsigned char> makeBlob (const std::string& xml, int declaredLength = lengthOfText)
{
    const auto n = static_cast<unsigned int> (declaredLength == lengthOfText ? static_cast<int> (xml.size()) : declaredLength);
    std::vector<unsigned char> blob { 0x56, 0x43, 0x32, 0x21,
                                      static_cast<unsigned char> (n & 0xff), static_cast<unsigned char> ((n >> 8) & 0xff),
                                      static_cast<unsigned char> ((n >> 16) & 0xff), static_cast<unsigned char> ((n >> 24) & 0xff) };
    blob.insert (blob.end(), xml.begin(), xml.end());
    blob.push_back (0);
    return blob;
}

const std::string header = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// Holds nine of the ten parameters: tuning is left out, and tuningState relies on that when it
// adds one. The fixed values all differ from the defaults, so a restored parameter cannot pass for
// an untouched one. a4ref and instrument come in as text, so a test can put something other than a
// number there.
std::string fullState (const char* root, const char* a4, const char* instrument)
{
    return header + "<" + root + ">"
         + R"(<PARAM id="a4ref" value=")" + a4 + R"("/>)"
         + R"(<PARAM id="transpose" value="-3"/>)"
         + R"(<PARAM id="response" value="250"/>)"
         + R"(<PARAM id="instrument" value=")" + instrument + R"("/>)"
         + R"(<PARAM id="gate" value="-60"/>)"
         + R"(<PARAM id="notelabel" value="1"/>)"
         + R"(<PARAM id="tuner_on" value="0"/>)"
         + R"(<PARAM id="mute" value="1"/>)"
         + R"(<PARAM id="steady_colour" value="1"/>)"
         + "</" + root + ">";
}

void restore (TovrinStrobeAudioProcessor& p, const std::vector<unsigned char>& blob)
{
    p.setStateInformation (blob.data(), static_cast<int> (blob.size()));
}

const std::array<float, 10> defaults { 440.0f, 0.0f, 500.0f, 0.0f, -90.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f };
} // namespace

TEST (State, BlobLayoutIsTheBinaryXmlWrapper)
{
    TovrinStrobeAudioProcessor processor;
    setRaw (processor, "a4ref", 432.5f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    // Magic, length and the closing zero take 9 bytes; the reads below need at least those.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The top byte is made unsigned first, since shifting it 24 places as an int could reach the
    // sign bit.
    const auto n = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<unsigned int> (bytes[7]) << 24);
    EXPECT_EQ (n, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), n);
    // The text is a single line: a space, not a line break, parts the XML declaration from the
    // root.
    EXPECT_EQ (text.rfind (header + " <PARAMETERS>", 0), 0u) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_NE (text.find (R"(<PARAM id="a4ref" value="432.5"/>)"), std::string::npos) << text;
    for (const auto* id : testing_helpers::parameterIds)
        EXPECT_NE (text.find (std::string ("id=\"") + id + "\""), std::string::npos) << id;
}

TEST (State, RoundTripsIntoANewProcessor)
{
    TovrinStrobeAudioProcessor source;
    juce::MemoryBlock pristine;
    source.getStateInformation (pristine);

    // Each value differs from its default and already lies on its parameter's step, so it should
    // come back as it went in.
    const std::array<float, 10> changed { 451.3f, 5.0f, 123.0f, 2.0f, -55.5f, 1.0f, 0.0f, 1.0f, 1.0f, 4.0f };
    for (size_t i = 0; i < changed.size(); ++i)
        setRaw (source, testing_helpers::parameterIds[i], changed[i]);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    TovrinStrobeAudioProcessor target;
    target.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto restored = allRaw (target);
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_NEAR (restored[i], changed[i], 1.0e-4f) << testing_helpers::parameterIds[i];
    EXPECT_EQ (target.requestedInstrument.load(), 2);

    TovrinStrobeAudioProcessor fresh;
    fresh.setStateInformation (pristine.getData(), static_cast<int> (pristine.getSize()));
    EXPECT_EQ (allRaw (fresh), defaults);
}

TEST (State, HandWrittenBlobsRestoreAndClamp)
{
    TovrinStrobeAudioProcessor processor;
    // Lower-case root is accepted; 500 Hz clamps to the top of the range.
    restore (processor, makeBlob (fullState ("parameters", "500", "1")));

    // The last place is tuning, which the blob does not mention and which stands at 0.
    const std::array<float, 10> expected { 466.0f, -3.0f, 250.0f, 1.0f, -60.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f };
    EXPECT_EQ (allRaw (processor), expected);
    EXPECT_EQ (processor.requestedInstrument.load(), 1);

    // A declared length beyond the data is cut to what is there.
    TovrinStrobeAudioProcessor cut;
    restore (cut, makeBlob (fullState ("PARAMETERS", "432.5", "2"), 100000));
    EXPECT_FLOAT_EQ (getRaw (cut, "a4ref"), 432.5f);
}

TEST (State, MissingChildKeepsItsValue)
{
    TovrinStrobeAudioProcessor processor;
    // Neither the default of -90 nor the -60 that fullState writes, so only a kept value passes.
    // Tuning does not follow this rule: when it is missing it goes back to 0, as
    // AStateFromBeforeTuningsLoadsAsChromatic expects.
    setRaw (processor, "gate", -70.0f);

    auto xml = fullState ("PARAMETERS", "445", "0");
    const auto gateStart = xml.find (R"(<PARAM id="gate")");
    xml.erase (gateStart, xml.find ("/>", gateStart) + 2 - gateStart);
    restore (processor, makeBlob (xml));

    EXPECT_FLOAT_EQ (getRaw (processor, "gate"), -70.0f);
    EXPECT_FLOAT_EQ (getRaw (processor, "a4ref"), 445.0f);
    EXPECT_FLOAT_EQ (getRaw (processor, "mute"), 1.0f);
}

TEST (State, NonFiniteValuesKeepTheirParameterAndAreNeverSavedBack)
{
    // 1e999 is written as a number but is too large for a double, so it reads as infinity.
    for (const auto* bad : { "nan", "NaN", "-nan", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (bad);
        TovrinStrobeAudioProcessor processor;
        setRaw (processor, "a4ref", 442.0f);
        setRaw (processor, "response", 300.0f);
        setRaw (processor, "gate", -70.0f);

        auto xml = fullState ("PARAMETERS", bad, "1");
        // a4ref got the bad text through fullState; this puts it into the other two. The 7 is the
        // length of the attribute's name, equals sign and opening quote, so the replacement starts
        // at the number itself.
        for (const auto* id : { "response", "gate" })
        {
            const auto at = xml.find (std::string (R"(<PARAM id=")") + id);
            const auto valueStart = xml.find ("value=\"", at) + 7;
            xml.replace (valueStart, xml.find ('"', valueStart) - valueStart, bad);
        }
        restore (processor, makeBlob (xml));

        // The three keep their values; the rest of the blob is taken.
        EXPECT_FLOAT_EQ (getRaw (processor, "a4ref"), 442.0f);
        EXPECT_FLOAT_EQ (getRaw (processor, "response"), 300.0f);
        EXPECT_FLOAT_EQ (getRaw (processor, "gate"), -70.0f);
        EXPECT_FLOAT_EQ (getRaw (processor, "transpose"), -3.0f);
        EXPECT_FLOAT_EQ (getRaw (processor, "instrument"), 1.0f);

        // What is saved next holds numbers only.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // The search covers the whole text, ids included, so a saved name containing these letters
        // would fail it too.
        const auto text = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()))->toString();
        EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;
    }
}

TEST (State, RejectedBlobsChangeNothing)
{
    const auto valid = makeBlob (fullState ("PARAMETERS", "450", "1"));
    auto truncatedHeader = valid;
    truncatedHeader.resize (8);
    auto badMagic = valid;
    badMagic[0] = 0x57;
    auto truncatedText = valid;
    // Leaves 8 bytes of header and 52 of text: the 38 characters of the XML declaration, the
    // opening root tag and two characters of the next tag, so the root is never closed.
    truncatedText.resize (60);

    struct RejectCase
    {
        const char* name;
        std::vector<unsigned char> blob;
    };

    // The random case does contain the right magic, but four bytes late.
    const RejectCase cases[] = {
        { "empty", {} },
        { "header alone", truncatedHeader },
        { "wrong magic", badMagic },
        { "length 0", makeBlob (fullState ("PARAMETERS", "450", "1"), 0) },
        { "negative length", makeBlob (fullState ("PARAMETERS", "450", "1"), -5) },
        { "truncated text", truncatedText },
        { "wrong root", makeBlob (fullState ("SETTINGS", "450", "1")) },
        { "not xml", makeBlob ("hello, tuner") },
        { "random", { 0x13, 0x99, 0x00, 0xfe, 0x56, 0x43, 0x32, 0x21, 0x05, 0x00, 0x00, 0x00, 0x41 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TovrinStrobeAudioProcessor processor;
        setRaw (processor, "instrument", 2.0f);
        // Put back to 0 after setRaw, so that the 2 expected below can only come from
        // setStateInformation.
        processor.requestedInstrument = 0;
        const auto before = allRaw (processor);

        processor.setStateInformation (c.blob.empty() ? nullptr : c.blob.data(), static_cast<int> (c.blob.size()));

        EXPECT_EQ (allRaw (processor), before);
        // The hand-over still runs, with the current choice.
        EXPECT_EQ (processor.requestedInstrument.load(), 2);
    }
}

TEST (State, FuzzedBlobsNeverCrashOrLeaveRange)
{
    // The fixed seed makes a failing iteration repeatable. All 1500 blobs go into one processor,
    // so the values before each are whatever the earlier ones left.
    std::mt19937 rng (20261213);
    const auto valid = makeBlob (fullState ("PARAMETERS", "431.7", "1"));
    TovrinStrobeAudioProcessor processor;

    for (int iteration = 0; iteration < 1500; ++iteration)
    {
        std::vector<unsigned char> blob;

        if (iteration % 3 == 0)
        {
            // Every third blob is random and 0 to 199 bytes long. Those with an even iteration
            // number get the right magic if they have room for it, so that the bytes behind it are
            // looked at too.
            blob.resize (rng() % 200);
            for (auto& b : blob)
                b = static_cast<unsigned char> (rng());
            if (blob.size() >= 4 && iteration % 2 == 0)
                std::copy_n (valid.begin(), 4, blob.begin()); // right magic, random rest
        }
        else
        {
            blob = valid;
            // The other blobs are the valid one with one to six bytes overwritten at random; about
            // one in four is then cut to a shorter length, which may be 0.
            const auto edits = 1 + rng() % 6;
            for (unsigned int e = 0; e < edits; ++e)
                blob[rng() % blob.size()] = static_cast<unsigned char> (rng());
            if (rng() % 4 == 0)
                blob.resize (rng() % blob.size());
        }

        const auto before = allRaw (processor);
        processor.setStateInformation (blob.empty() ? nullptr : blob.data(), static_cast<int> (blob.size()));
        const auto after = allRaw (processor);

        // A blob that does not hold a PARAMETERS tree must change nothing.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.data(), static_cast<int> (blob.size()));
        if (xml == nullptr || ! xml->hasTagName ("PARAMETERS"))
            ASSERT_EQ (after, before) << "iteration " << iteration;

        // Checked after every blob, taken or not: one changed digit can leave a readable state
        // whose value is far out of range.
        for (size_t i = 0; i < after.size(); ++i)
        {
            auto* p = processor.apvts.getParameter (testing_helpers::parameterIds[i]);
            const auto& range = p->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (after[i]));
            ASSERT_GE (after[i], range.start);
            ASSERT_LE (after[i], range.end);
        }
    }
}

namespace
{
/** A state written by hand with a tuning and its strings' part. */
std::string tuningState (const char* tuningChoice, const std::string& strings)
{
    auto xml = fullState ("PARAMETERS", "440", "0");
    xml.insert (xml.rfind ("</PARAMETERS>"), std::string (R"(<PARAM id="tuning" value=")") + tuningChoice + R"("/>)" + strings);
    return xml;
}

juce::MemoryBlock saved (TovrinStrobeAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Positions in the tuning parameter's list of choices, where 0 is chromatic. They depend on the
// order of that list, as does the 15 used for bass-drop-d further down.
constexpr int standard = 1, dadgad = 4, bassFiveString = 13, custom = tunings::customChoice;
} // namespace

TEST (TuningState, SweeteningAndTheOwnTuningRoundTripByteForByte)
{
    TovrinStrobeAudioProcessor source;
    setRaw (source, "tuning", static_cast<float> (dadgad));
    // Offsets are whole tenths of a cent, so -12 comes back as -1.2 cents and 500 as 50.0. They
    // are kept for each tuning apart: the bass gets one here while another tuning is selected.
    source.tuningStore.setOffsetTenths (dadgad, 0, -12);
    source.tuningStore.setOffsetTenths (dadgad, 4, 35);
    source.tuningStore.setOffsetTenths (bassFiveString, 0, 500);
    const int ownNotes[] = { 35, 40, 45, 50, 55, 59, 64 };
    // The own tuning starts with six strings, so its seven notes go in before string 6, the
    // seventh, gets an offset.
    ASSERT_TRUE (source.tuningStore.setCustomStrings (ownNotes, 7));
    source.tuningStore.setOffsetTenths (custom, 6, -499);
    source.tuningStore.setHeldString (dadgad, 2); // held for restringing: not part of the state

    const auto first = saved (source);
    TovrinStrobeAudioProcessor target;
    target.setStateInformation (first.getData(), static_cast<int> (first.getSize()));

    EXPECT_FLOAT_EQ (getRaw (target, "tuning"), static_cast<float> (dadgad));
    const auto strings = target.tuningStore.stringSet (dadgad, 0);
    ASSERT_EQ (strings.numStrings, 6);
    EXPECT_DOUBLE_EQ (strings.offsetsCents[0], -1.2);
    EXPECT_DOUBLE_EQ (strings.offsetsCents[4], 3.5);
    EXPECT_EQ (strings.heldString, -1);
    EXPECT_DOUBLE_EQ (target.tuningStore.stringSet (bassFiveString, 1).offsetsCents[0], 50.0);
    const auto own = target.tuningStore.stringSet (custom, 1);
    ASSERT_EQ (own.numStrings, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (own.notes[static_cast<size_t> (i)], ownNotes[i]);
    EXPECT_DOUBLE_EQ (own.offsetsCents[6], -49.9);

    // Saving the restored processor must give the same bytes, which also catches a loss that the
    // checks above do not name.
    EXPECT_EQ (saved (target), first);
}

TEST (TuningState, AStateFromBeforeTuningsLoadsAsChromatic)
{
    TovrinStrobeAudioProcessor processor;
    // The choice and the offset both start away from their defaults, so a restore that merely left
    // them alone would fail. A state without tunings resets them rather than keeping what was
    // there.
    setRaw (processor, "tuning", static_cast<float> (standard));
    processor.tuningStore.setOffsetTenths (standard, 1, 20);

    restore (processor, makeBlob (fullState ("PARAMETERS", "445", "0")));

    EXPECT_FLOAT_EQ (getRaw (processor, "tuning"), 0.0f);
    EXPECT_FLOAT_EQ (getRaw (processor, "a4ref"), 445.0f);
    EXPECT_EQ (processor.tuningStore.offsetTenths (standard, 1), 0);
    EXPECT_TRUE (processor.tuningStore.stringSet (tunings::chromaticChoice, 0).isChromatic());
}

TEST (TuningState, GarbageInTheTuningsLeavesThemAtTheirDefaults)
{
    struct GarbageCase
    {
        const char* name;
        std::string strings;
    };
    // Both helpers build one STRINGS element: sweet gives offsets to a tuning named by its id, own
    // gives notes and offsets to the custom one.
    const auto sweet = [] (const char* id, const char* offsets)
    { return std::string (R"(<STRINGS id=")") + id + R"(" offsets=")" + offsets + R"("/>)"; };
    const auto own = [] (const char* notes, const char* offsets)
    { return std::string (R"(<STRINGS id="custom" notes=")") + notes + R"(" offsets=")" + offsets + R"("/>)"; };

    // An offset of 501 is 50.1 cents, just past the 50.0 that the round trip above accepts. The
    // own tuning is refused with three strings and with nine, and its offsets must be as many as
    // its notes. The last case puts its numbers under PARAM instead of STRINGS.
    const GarbageCase cases[] = {
        { "too few offsets", sweet ("guitar-standard", "1 2 3 4 5") },
        { "too many offsets", sweet ("guitar-standard", "1 2 3 4 5 6 7") },
        { "offset beyond 50 cents", sweet ("guitar-standard", "0 0 501 0 0 0") },
        { "offset not whole", sweet ("guitar-standard", "0 0 1.5 0 0 0") },
        { "offset not a number", sweet ("guitar-standard", "0 nan 0 0 0 0") },
        { "offset huge", sweet ("guitar-standard", "0 99999999999 0 0 0 0") },
        { "unknown tuning", sweet ("guitar-nashville", "1 2 3 4 5 6") },
        { "own tuning of three strings", own ("40 45 50", "0 0 0") },
        { "own tuning of nine strings", own ("30 35 40 45 50 55 59 64 69", "0 0 0 0 0 0 0 0 0") },
        { "own note out of range", own ("40 45 50 55 59 200", "0 0 0 0 0 0") },
        { "own notes not numbers", own ("E2 A2 D3 G3", "0 0 0 0") },
        { "own offsets of the wrong count", own ("40 45 50 55", "1 2 3") },
        { "tree of the wrong kind", R"(<TUNINGS><PARAM id="guitar-standard" offsets="1 2 3 4 5 6"/></TUNINGS>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TovrinStrobeAudioProcessor processor;
        // Set first, so that the zeros expected below prove a reset and not just a store left
        // alone.
        processor.tuningStore.setOffsetTenths (standard, 2, 40);
        // The last case brings its own TUNINGS wrapper; the others get theirs here.
        const auto strings = c.strings.rfind ("<TUNINGS>", 0) == 0 ? c.strings : "<TUNINGS>" + c.strings + "</TUNINGS>";
        restore (processor, makeBlob (tuningState ("1", strings)));

        // The parameters around it are taken; the tunings stand at their defaults.
        EXPECT_FLOAT_EQ (getRaw (processor, "tuning"), static_cast<float> (standard));
        EXPECT_FLOAT_EQ (getRaw (processor, "transpose"), -3.0f);
        // Looks at each place up to maxStrings in every choice but chromatic, so a number stored
        // against the wrong tuning or past its last string shows.
        for (int choice = 1; choice < tunings::numChoices; ++choice)
            for (int s = 0; s < tunings::maxStrings; ++s)
                ASSERT_EQ (processor.tuningStore.offsetTenths (choice, s), 0) << choice << " " << s;
        EXPECT_EQ (processor.tuningStore.customStringCount(), 6);
        EXPECT_EQ (processor.tuningStore.customNote (0), 40);

        // And what is saved next reads back the same.
        const auto next = saved (processor);
        TovrinStrobeAudioProcessor again;
        again.setStateInformation (next.getData(), static_cast<int> (next.getSize()));
        EXPECT_EQ (saved (again), next);
    }

    // A well-formed part beside a broken one is still taken.
    TovrinStrobeAudioProcessor processor;
    // The 501 spoils only the guitar-standard element. Choice 15, bass-drop-d, still gets its four
    // offsets, with -5 on string 0 and 7 on string 3.
    restore (processor, makeBlob (tuningState ("1", "<TUNINGS>" + sweet ("guitar-standard", "0 0 501 0 0 0")
                                                       + sweet ("bass-drop-d", "-5 0 0 7") + "</TUNINGS>")));
    EXPECT_EQ (processor.tuningStore.offsetTenths (15, 0), -5);
    EXPECT_EQ (processor.tuningStore.offsetTenths (15, 3), 7);
}
