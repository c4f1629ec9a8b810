// An LV2 host of our own, on Debian's lilv: it finds the real bundle from the build tree (the test
// points LV2_PATH at it), reads its Turtle data, instantiates it, runs audio through it, sets its
// parameters through their control ports as hosts do, reads the reading ports, and saves and
// restores its state.

#include "Lv2TestHost.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace lv2test;

namespace
{
// gtest builds a fresh fixture for each test, so the tests share no loaded world. A fatal failure
// in SetUp keeps the test body from running, which is why the bodies use lv2.plugin without
// checking it again.
class Lv2Host : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (lv2.plugin, nullptr) << "LV2_PATH does not reach " << pluginUri; }

    // The instances made inside a test body hold a reference to this world. They are locals, so
    // they are destroyed before it, as their deactivate and free calls need.
    Lv2World lv2;
};
} // namespace

// The ports are compared by index, not looked up by symbol, so a port that is moved, inserted or
// removed fails here even when its own description is right.
TEST_F (Lv2Host, DescribesEveryPortAsAHostShowsIt)
{
    // The values are single bits, so a port can carry several at once: toggled | integer is 3. The
    // enum is unscoped so that the result converts to the int in Expected::flags.
    enum Flags
    {
        none = 0,
        toggled = 1,
        integer = 2,
        enumeration = 4
    };

    struct Expected
    {
        const char* symbol;
        const char* name;
        const char* classes; ///< "in audio", "out control", ...
        float minimum, defaultValue, maximum;
        int flags;
        const char* unit;        ///< the last part of the unit's URI, or ""
        const char* designation; ///< the last part of the designation's URI, or ""
        // A map makes the order in which the bundle lists its scale points irrelevant. The keys
        // are compared as exact floats, which works here because the values are whole numbers.
        std::map<float, std::string> scalePoints;
    };

    // Written out by hand: what a host that draws its own controls shows, port by port.
    const std::vector<Expected> expected {
        { "audio_in_1", "Audio In 1", "in audio", 0, 0, 0, none, "", "", {} },
        { "audio_in_2", "Audio In 2", "in audio", 0, 0, 0, none, "", "", {} },
        { "audio_out_1", "Audio Out 1", "out audio", 0, 0, 0, none, "", "", {} },
        { "audio_out_2", "Audio Out 2", "out audio", 0, 0, 0, none, "", "", {} },
        { "latency", "Latency", "out control", 0, 0, 0, integer, "frame", "latency", {} },
        { "enabled", "Enabled", "in control", 0, 1, 1, toggled | integer, "", "enabled", {} },
        { "free_wheeling", "Free Wheeling", "in control", 0, 0, 1, toggled | integer, "", "freeWheeling", {} },
        { "note", "Note", "out control", -1, -1, 127, integer, "", "", {} },
        { "cents", "Cents", "out control", -50, 0, 50, none, "cent", "", {} },
        { "frequency", "Frequency", "out control", 0, 0, 5000, none, "hz", "", {} },
        { "offset", "Offset", "out control", -200, 0, 200, none, "hz", "", {} },
        { "clarity", "Clarity", "out control", 0, 0, 1, none, "", "", {} },
        { "steady", "Steady", "out control", 0, 0, 1, toggled | integer, "", "", {} },
        { "string", "String", "out control", 0, 0, 8, integer, "", "", {} },
        { "a4ref", "Reference A4", "in control", 415, 440, 466, none, "hz", "", {} },
        { "transpose", "Transpose", "in control", -12, 0, 12, integer, "semitone12TET", "", {} },
        { "response", "Response", "in control", 100, 500, 1000, none, "ms", "", {} },
        { "instrument", "Instrument", "in control", 0, 0, 2, integer | enumeration, "", "",
          { { 0.0f, "Guitar" }, { 1.0f, "Bass" }, { 2.0f, "Wide" } } },
        { "gate", "Input Gate", "in control", -90, -90, -40, none, "db", "", { { -90.0f, "Off" } } },
        { "notelabel", "Note Labels", "in control", 0, 0, 1, integer | enumeration, "", "", { { 0.0f, "Sharps" }, { 1.0f, "Flats" } } },
        { "tuner_on", "Tuner On", "in control", 0, 1, 1, toggled | integer, "", "", {} },
        { "mute", "Mute Output", "in control", 0, 0, 1, toggled | integer, "", "", {} },
        { "steady_colour", "Steady Colour", "in control", 0, 0, 1, toggled | integer, "", "", {} },
        { "tuning", "Tuning", "in control", 0, 0, 17, integer | enumeration, "", "",
          { { 0.0f, "Chromatic" }, { 1.0f, "Guitar Standard" }, { 2.0f, "Guitar Drop D" }, { 3.0f, "Guitar Double Drop D" },
            { 4.0f, "Guitar DADGAD" }, { 5.0f, "Guitar Open D" }, { 6.0f, "Guitar Open G" }, { 7.0f, "Guitar Open E" },
            { 8.0f, "Guitar Half Step Down" }, { 9.0f, "Guitar Whole Step Down" }, { 10.0f, "Guitar Drop C" },
            { 11.0f, "Guitar Seven-String Standard" }, { 12.0f, "Bass Four-String" }, { 13.0f, "Bass Five-String" },
            { 14.0f, "Bass Six-String" }, { 15.0f, "Bass Drop D" }, { 16.0f, "Bass Half Step Down" }, { 17.0f, "Custom" } } },
    };

    auto* w = lv2.world;
    const auto uri = [w] (const std::string& text) { return lilv_new_uri (w, text.c_str()); };
    auto* inputClass = uri (LV2_CORE__InputPort);
    auto* outputClass = uri (LV2_CORE__OutputPort);
    auto* audioClass = uri (LV2_CORE__AudioPort);
    auto* controlClass = uri (LV2_CORE__ControlPort);
    auto* unitProperty = uri (LV2_UNITS__unit);
    auto* designationProperty = uri (LV2_CORE__designation);

    // This one must be fatal: the loop below asks for a port at each index of the table and uses
    // it without a null check.
    ASSERT_EQ (lilv_plugin_get_num_ports (lv2.plugin), expected.size());

    for (uint32_t index = 0; index < expected.size(); ++index)
    {
        const auto& e = expected[index];
        SCOPED_TRACE (e.symbol);
        const auto* port = lilv_plugin_get_port_by_index (lv2.plugin, index);
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (lv2.plugin, port)), e.symbol);

        // Unlike the symbol, which stays the property of the port, the name comes back as a new
        // node that the caller has to free.
        auto* name = lilv_port_get_name (lv2.plugin, port);
        EXPECT_STREQ (lilv_node_as_string (name), e.name);
        lilv_node_free (name);

        // The direction comes first and the kind second, with the space belonging to the kind, so
        // an audio input gives "in" plus " audio". A port of both directions would give "inout"
        // and match no row.
        std::string classes = lilv_port_is_a (lv2.plugin, port, inputClass) ? "in" : "";
        classes += lilv_port_is_a (lv2.plugin, port, outputClass) ? "out" : "";
        classes += lilv_port_is_a (lv2.plugin, port, audioClass) ? " audio" : "";
        classes += lilv_port_is_a (lv2.plugin, port, controlClass) ? " control" : "";
        EXPECT_EQ (classes, e.classes);
        // The comparison above only sees the four classes it asks for. Counting the classes
        // catches a fifth, such as a port that is also declared as some other type.
        EXPECT_EQ (lilv_nodes_size (lilv_port_get_classes (lv2.plugin, port)), 2u) << "no other kind of port";

        // Audio ports have no range to check, so the three zeros in their rows are fillers that
        // are never compared.
        if (std::string (e.classes).find ("control") != std::string::npos)
        {
            // lilv leaves a pointer null when the bundle does not declare that value, so all three
            // are checked before they are read. The nodes are copies and are freed here.
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (lv2.plugin, port, &def, &min, &max);
            ASSERT_TRUE (def != nullptr && min != nullptr && max != nullptr);
            EXPECT_EQ (lilv_node_as_float (min), e.minimum);
            EXPECT_EQ (lilv_node_as_float (def), e.defaultValue);
            EXPECT_EQ (lilv_node_as_float (max), e.maximum);
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);
        }

        // Each property is checked in both directions: a flag missing from the bundle fails, and
        // so does one that the table does not list.
        const auto has = [&] (const char* property)
        {
            auto* p = uri (property);
            const auto result = lilv_port_has_property (lv2.plugin, port, p);
            lilv_node_free (p);
            return result;
        };
        EXPECT_EQ (has (LV2_CORE__toggled), (e.flags & toggled) != 0);
        EXPECT_EQ (has (LV2_CORE__integer), (e.flags & integer) != 0);
        EXPECT_EQ (has (LV2_CORE__enumeration), (e.flags & enumeration) != 0);

        // Takes ownership of the nodes and frees them on every path. No value, or more than one,
        // gives an empty text, so a port with two units cannot match a row that names one.
        const auto lastPart = [] (LilvNodes* nodes)
        {
            std::string text;
            if (nodes != nullptr && lilv_nodes_size (nodes) == 1)
            {
                text = lilv_node_as_uri (lilv_nodes_get_first (nodes));
                // Cuts after the last # or /, so a URI ending in "units#hz" gives "hz". With
                // neither character find_last_of returns npos, and npos + 1 wraps to 0, which
                // keeps the whole text.
                text = text.substr (text.find_last_of ("#/") + 1);
            }
            lilv_nodes_free (nodes);
            return text;
        };
        EXPECT_EQ (lastPart (lilv_port_get_value (lv2.plugin, port, unitProperty)), e.unit);
        EXPECT_EQ (lastPart (lilv_port_get_value (lv2.plugin, port, designationProperty)), e.designation);

        std::map<float, std::string> points;
        // lilv returns null for a port without scale points. The map then stays empty and matches
        // the {} of the table.
        if (auto* scalePoints = lilv_port_get_scale_points (lv2.plugin, port))
        {
            LILV_FOREACH (scale_points, i, scalePoints)
            {
                const auto* point = lilv_scale_points_get (scalePoints, i);
                // The point and its label belong to the collection, so the label is copied into
                // the map before the collection is freed below.
                points[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
            }
            lilv_scale_points_free (scalePoints);
        }
        EXPECT_EQ (points, e.scalePoints);
    }

    for (auto* node : { inputClass, outputClass, audioClass, controlClass, unitProperty, designationProperty })
        lilv_node_free (node);
}

TEST_F (Lv2Host, NamesItsMakerAndVersionAndNeedsNothingOfTheHost)
{
    auto* maker = lilv_plugin_get_author_name (lv2.plugin);
    ASSERT_NE (maker, nullptr);
    EXPECT_STREQ (lilv_node_as_string (maker), "Kestrune");
    lilv_node_free (maker);
    EXPECT_EQ (lilv_plugin_get_author_email (lv2.plugin), nullptr);
    EXPECT_EQ (lilv_plugin_get_author_homepage (lv2.plugin), nullptr);

    // The project's version, 0.MINOR.MICRO.
    const auto version = juce::StringArray::fromTokens (TOVRIN_VERSION, ".", "");
    // Fatal because the two lines below index the parts: in a version 0.4.2, part 1 is the minor
    // number 4 and part 2 the micro number 2.
    ASSERT_EQ (version.size(), 3);
    // Lv2World::value formats a number as a float whether the Turtle holds an integer or a
    // decimal. The expected number takes the same route, so a minor version of 4 is compared as
    // "4.000000" on both sides.
    EXPECT_EQ (lv2.value (pluginUri, LILV_NS_LV2 "minorVersion"), std::to_string (static_cast<float> (version[1].getIntValue())));
    EXPECT_EQ (lv2.value (pluginUri, LILV_NS_LV2 "microVersion"), std::to_string (static_cast<float> (version[2].getIntValue())));

    auto* required = lilv_plugin_get_required_features (lv2.plugin);
    EXPECT_EQ (lilv_nodes_size (required), 0u) << "a host with no features at all (lv2apply) can run it";
    lilv_nodes_free (required);

    // No presets that would set only some of the ports.
    auto* presetClass = lilv_new_uri (lv2.world, LV2_PRESETS__Preset);
    auto* presets = lilv_plugin_get_related (lv2.plugin, presetClass);
    EXPECT_EQ (lilv_nodes_size (presets), 0u);
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

TEST_F (Lv2Host, PassesAudioThroughBitExactWithNoLatencyAndGoesSilentWhenMuted)
{
    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);

    const auto tone = pluckedTone (110.0, 200);
    for (int b = 0; b < 100; ++b)
    {
        plugin.run (tone.data() + b * blockSize);
        // memcmp compares bits, which is stricter than comparing floats: even a zero that changed
        // its sign would fail. Any gain, filter or delay left in the path shows up here.
        for (const auto* out : { "audio_out_1", "audio_out_2" })
            ASSERT_EQ (std::memcmp (plugin.audio (out).data(), tone.data() + b * blockSize, sizeof (float) * blockSize), 0)
                << "block " << b << ", " << out;
    }
    EXPECT_EQ (plugin.port ("latency"), 0.0f);

    // The mute fades out over the first block, then holds.
    plugin.port ("mute") = 1.0f;
    plugin.run (tone.data() + 100 * blockSize);
    EXPECT_FALSE (isSilent (plugin.audio ("audio_out_1")));
    for (int b = 101; b < 200; ++b)
    {
        plugin.run (tone.data() + b * blockSize);
        ASSERT_TRUE (isSilent (plugin.audio ("audio_out_1")) && isSilent (plugin.audio ("audio_out_2"))) << "block " << b;
    }

    // Bypassed by the host while muted, the audio comes back over one block, without a click,
    // then passes as it comes.
    plugin.port ("enabled") = 0.0f;
    // The tone's 200 blocks are used up, so an earlier stretch is played again. Its first sample,
    // number 12800, lies 29.33 periods into the 110 Hz tone and is about 0.17, so the exact zero
    // expected below can only come from the gain, not from the signal.
    plugin.run (tone.data() + 50 * blockSize);
    const auto& faded = plugin.audio ("audio_out_1");
    EXPECT_EQ (faded.front(), 0.0f);
    // Sample 51 * 256 - 1 = 13055 is the last one of block 50. The tolerance is 1 % of its own
    // size, so the gain must have reached at least 0.99 by the end of the block.
    EXPECT_NEAR (faded.back(), tone[51 * blockSize - 1], std::abs (tone[51 * blockSize - 1]) * 0.01f);
    plugin.run (tone.data() + 51 * blockSize);
    EXPECT_EQ (std::memcmp (plugin.audio ("audio_out_1").data(), tone.data() + 51 * blockSize, sizeof (float) * blockSize), 0);
}

TEST_F (Lv2Host, ASessionSavedWithItsPortsComesBackInASecondInstance)
{
    const std::map<std::string, float> settings {
        { "a4ref", 442.0f }, { "transpose", -2.0f }, { "response", 100.0f }, { "instrument", 1.0f },
        { "gate", -60.0f }, { "notelabel", 1.0f }, { "mute", 1.0f }, { "steady_colour", 1.0f },
    };
    const auto tone = pluckedTone (82.41, 4);

    Lv2Instance first (lv2);
    ASSERT_NE (first.instance, nullptr);
    for (const auto& [id, value] : settings)
        first.port (id) = value;
    // Writing a port only changes the host's buffer. The plug-in takes the values up when it runs,
    // so this block has to come before the state is read or saved.
    first.run (tone.data());

    // The blob is the processor's own state, as the VST3 saves it.
    EXPECT_EQ (first.storedBlob(), referenceBlob (settings));

    // The lilv state holds two things: the port values, fetched through Lv2Instance::portValue,
    // and the blob from the plug-in's state interface. The caller owns it and frees it at the end.
    auto* saved = first.saveWithPorts();
    ASSERT_NE (saved, nullptr);

    Lv2Instance second (lv2);
    ASSERT_NE (second.instance, nullptr);
    // Nothing has run yet when the ports are compared below, so that check covers only what lilv
    // wrote into the host's buffers. What the plug-in itself took over is checked after the two
    // blocks.
    second.restoreWithPorts (saved);
    for (const auto& [id, value] : settings)
        EXPECT_EQ (second.port (id), value) << id << ": the host's port";
    second.run (tone.data() + blockSize);
    // A change of mute fades over a block, so the silence is judged on the second block after the
    // restore.
    second.run (tone.data() + 2 * blockSize);
    EXPECT_TRUE (isSilent (second.audio ("audio_out_1"))) << "the restored mute is in force";
    EXPECT_EQ (second.storedBlob(), first.storedBlob());

    auto* again = second.saveWithPorts();
    ASSERT_NE (again, nullptr);
    // Compares the port values as well as the stored properties, so saving, restoring and saving
    // again must lose nothing. Both instances use the same world and thus the same URID numbers.
    EXPECT_TRUE (lilv_state_equals (saved, again));

    lilv_state_free (again);
    lilv_state_free (saved);
}


TEST_F (Lv2Host, AStateFromBeforeThePortsStandsUntilAPortMoves)
{
    // A session saved with only the state string (as every earlier version saved it), holding a
    // tuning, offsets, an own tuning of seven strings and a reference of 442 Hz.
    TovrinStrobeAudioProcessor reference;
    for (const auto& [id, value] : std::map<std::string, float> { { "tuning", 13.0f }, { "a4ref", 442.0f } })
    {
        auto* parameter = reference.apvts.getParameter (id);
        // setValueNotifyingHost expects a value normalised to 0..1, so the plain value, such as
        // 442, has to be converted through the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    // The offsets and the custom strings live in the tuning store and not in the parameters, so
    // referenceBlob, which sets parameters only, cannot build this state.
    reference.tuningStore.setOffsetTenths (13, 0, -25);
    reference.tuningStore.setOffsetTenths (2, 5, 7);
    const int own[] = { 35, 40, 45, 50, 55, 59, 64 };
    ASSERT_TRUE (reference.tuningStore.setCustomStrings (own, 7));
    juce::MemoryBlock blob;
    reference.getStateInformation (blob);

    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    const auto tone = pluckedTone (41.2, 3);
    // This block lets the plug-in see the ports at their defaults before the restore. Later blocks
    // with the same values then count as ports that have not moved.
    plugin.run (tone.data());
    const auto* iface = plugin.stateInterface();
    ASSERT_NE (iface, nullptr);

    StateText given { &lv2, blob.toBase64Encoding().toStdString() };
    // The state interface is called directly instead of through lilv_state_restore, because the
    // latter would also write the ports, and this state must arrive while they keep their old
    // values.
    EXPECT_EQ (iface->restore (lilv_instance_get_handle (plugin.instance), &StateText::retrieve, &given, 0, lv2.features),
               LV2_STATE_SUCCESS);

    // The ports still hold their defaults; the restored values stand all the same, byte for byte.
    plugin.run (tone.data() + blockSize);
    EXPECT_EQ (plugin.port ("a4ref"), 440.0f);
    EXPECT_EQ (plugin.storedBlob(), blob);

    // Once the host moves a port, the port counts.
    plugin.port ("a4ref") = 441.0f;
    // 441 differs both from the 440 the port held and from the 442 restored, so the stored value
    // tells which of the three won.
    plugin.run (tone.data() + 2 * blockSize);
    TovrinStrobeAudioProcessor check;
    const auto stored = plugin.storedBlob();
    check.setStateInformation (stored.getData(), static_cast<int> (stored.getSize()));
    EXPECT_EQ (check.apvts.getRawParameterValue ("a4ref")->load(), 441.0f);
    // The tuning port still holds its default of 0, yet the restored 13 remains: moving one port
    // must not bring in the values of the others.
    EXPECT_EQ (check.apvts.getRawParameterValue ("tuning")->load(), 13.0f);
    EXPECT_EQ (check.tuningStore.stringSet (tunings::customChoice, 2).numStrings, 7);
}

TEST_F (Lv2Host, AStateRestoredBeforeTheHostConnectsThePortsStandsAgainstTheirDefaults)
{
    // Some hosts restore a session before they connect the ports, then connect them holding their
    // defaults: a session saved with the state alone keeps its values.
    const auto blob = referenceBlob ({ { "a4ref", 442.0f }, { "mute", 1.0f } });
    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    // Lv2Instance connects its buffers in the constructor, so they are disconnected again here to
    // put the plug-in in the position of one whose host has not connected anything yet.
    for (uint32_t i = 0; i < plugin.buffers.size(); ++i)
        lilv_instance_connect_port (plugin.instance, i, nullptr);

    StateText given { &lv2, blob.toBase64Encoding().toStdString() };
    ASSERT_EQ (plugin.stateInterface()->restore (lilv_instance_get_handle (plugin.instance), &StateText::retrieve, &given, 0, lv2.features),
               LV2_STATE_SUCCESS);

    // The buffers were not written in between, so the control inputs still hold the defaults that
    // the constructor gave them, here 440 for a4ref and 0 for mute.
    for (uint32_t i = 0; i < plugin.buffers.size(); ++i)
        lilv_instance_connect_port (plugin.instance, i, plugin.buffers[i].data());
    const auto tone = pluckedTone (110.0, 3);
    plugin.run (tone.data());
    plugin.run (tone.data() + blockSize);
    EXPECT_TRUE (isSilent (plugin.audio ("audio_out_1"))) << "the restored mute is in force";
    EXPECT_EQ (plugin.storedBlob(), blob);

    // A switch port is on above zero, as LV2 has it.
    plugin.port ("mute") = 0.0f;
    plugin.run (tone.data());
    // 0.25 lies nearer to 0 than to 1, so a port that was rounded would switch the mute off. Two
    // blocks follow so that a fade back to sound would have shown.
    plugin.port ("mute") = 0.25f;
    plugin.run (tone.data() + blockSize);
    plugin.run (tone.data() + 2 * blockSize);
    EXPECT_TRUE (isSilent (plugin.audio ("audio_out_1")));
}

TEST_F (Lv2Host, AGarbageStateLeavesTheParametersAsTheyWere)
{
    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    // A value other than the default of 440, so that a failed restore which resets the parameters
    // would show as a change.
    plugin.port ("a4ref") = 438.0f;
    const auto tone = pluckedTone (110.0, 3);
    plugin.run (tone.data());
    const auto before = plugin.storedStateString();

    const auto* iface = plugin.stateInterface();
    ASSERT_NE (iface, nullptr);

    // The same instance takes the texts one after another, and each result is compared with the
    // state before the first, so damage from one text cannot hide behind the next. In the last,
    // the number before the dot, where JUCE's encoding puts the size, is far larger than the data
    // after it.
    for (const std::string junk : { "", "not base64 at all", "12.AAAAAAAAAAAAAAAAAAAAAA", "99999999.QUJD" })
    {
        StateText garbage { &lv2, junk };
        // The returned status is left open. What counts is the state after another block, by which
        // time anything taken over late would show too.
        iface->restore (lilv_instance_get_handle (plugin.instance), &StateText::retrieve, &garbage, 0, lv2.features);
        plugin.run (tone.data() + blockSize);
        EXPECT_EQ (plugin.storedStateString(), before) << "after \"" << junk << "\"";
    }
}

TEST_F (Lv2Host, APortBeyondItsRangeIsClampedAndOneThatIsNotANumberIgnored)
{
    // Hosts do not all hold a port to its range (Ardour's Lua sets any number).
    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    const auto tone = pluckedTone (110.0, 6);

    // Reads the values the plug-in really holds by loading its saved state into a separate
    // processor. The port buffers would only give back what the host wrote, such as 500.
    const auto parameters = [&plugin]
    {
        TovrinStrobeAudioProcessor check;
        const auto blob = plugin.storedBlob();
        check.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        std::map<std::string, float> values;
        for (const auto* id : { "a4ref", "transpose", "tuning", "mute" })
            values[id] = check.apvts.getRawParameterValue (id)->load();
        return values;
    };

    plugin.port ("a4ref") = 500.0f;
    plugin.port ("transpose") = -40.0f;
    plugin.port ("tuning") = 99.0f;
    plugin.run (tone.data());
    // 500 comes down to the maximum 466, -40 up to the minimum -12, and 99 down to the last
    // tuning, 17. The mute port was not touched and stays at 0.
    const std::map<std::string, float> clamped { { "a4ref", 466.0f }, { "transpose", -12.0f }, { "tuning", 17.0f }, { "mute", 0.0f } };
    EXPECT_EQ (parameters(), clamped);

    plugin.port ("a4ref") = std::numeric_limits<float>::quiet_NaN();
    // Infinity is above zero, so without a check for finite numbers it would switch the mute on.
    // The bit-exact audio below shows that it did not.
    plugin.port ("mute") = std::numeric_limits<float>::infinity();
    plugin.run (tone.data() + blockSize);
    EXPECT_EQ (parameters(), clamped) << "a value that is not a finite number changes nothing";
    EXPECT_EQ (std::memcmp (plugin.audio ("audio_out_1").data(), tone.data() + blockSize, sizeof (float) * blockSize), 0);
}

TEST_F (Lv2Host, TheReadingPortsShowTheNoteItsCentsAndTheString)
{
    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);

    // An A2 3 cents sharp, sustained, fed at about the pace a host feeds it, until the reading
    // comes (bounded: the analysis runs on its own thread).
    const auto hz = 110.0 * std::pow (2.0, 3.0 / 1200.0);
    std::vector<float> block (blockSize);
    // Kept outside playUntil so that the phase runs on from one call to the next. Starting again
    // at 0 would put a jump into the tone between the phases of the test.
    long sample = 0;
    const auto playUntil = [&] (auto done)
    {
        // 4000 blocks are about 21 seconds of audio. With the pause of 2 ms per block, a reading
        // that never comes fails after at least 8 seconds instead of hanging.
        for (int b = 0; b < 4000; ++b)
        {
            for (auto& x : block)
            {
                const auto t = static_cast<double> (sample++) / sampleRate;
                x = static_cast<float> (0.3 * (std::sin (2.0 * M_PI * hz * t) + 0.5 * std::sin (4.0 * M_PI * hz * t)));
            }
            plugin.run (block.data());
            // The condition is not asked during the first 201 blocks, a little over a second of
            // audio, so that a reading left from before the last port change has time to be
            // replaced.
            if (b > 200 && done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    };

    ASSERT_TRUE (playUntil ([&] { return plugin.port ("note") == 45.0f && std::abs (plugin.port ("cents") - 3.0f) < 0.2f; }))
        << "note " << plugin.port ("note") << ", cents " << plugin.port ("cents");
    EXPECT_EQ (plugin.port ("steady"), 0.0f) << "3 cents out is not in tune";
    EXPECT_NEAR (plugin.port ("frequency"), hz, 0.05);
    EXPECT_NEAR (plugin.port ("offset"), hz - 110.0, 0.01);
    EXPECT_GT (plugin.port ("clarity"), 0.9f);
    EXPECT_EQ (plugin.port ("string"), 0.0f) << "no tuning, no string";

    // In the standard guitar tuning it is string 5.
    plugin.port ("tuning") = 1.0f;
    ASSERT_TRUE (playUntil ([&] { return plugin.port ("string") == 5.0f; }));
    EXPECT_EQ (plugin.port ("note"), 45.0f);

    // Switched off, the tuner shows no reading.
    plugin.port ("tuner_on") = 0.0f;
    // -1 is the note port's minimum and stands for no note, since 0 is itself a valid note number.
    ASSERT_TRUE (playUntil ([&] { return plugin.port ("note") == -1.0f; }));
    EXPECT_EQ (plugin.port ("cents"), 0.0f);
    EXPECT_EQ (plugin.port ("steady"), 0.0f);
}

TEST_F (Lv2Host, RunAllocatesNothing)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "the sanitizer runtime owns operator new";

    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    const auto tone = pluckedTone (110.0, 400);

    // The counter sees what the plug-in's library allocates: saving its state does.
    {
        const auto* iface = plugin.stateInterface();
        ASSERT_NE (iface, nullptr);
        // Accepts each property and keeps nothing, so the host's store callback adds no
        // allocations of its own to the count.
        const auto ignore = [] (LV2_State_Handle, uint32_t, const void*, size_t, uint32_t, uint32_t) { return LV2_STATE_SUCCESS; };
        ScopedAllocationCounter counter;
        iface->save (lilv_instance_get_handle (plugin.instance), ignore, nullptr, LV2_STATE_IS_POD, lv2.features);
        // Without this check the loop below would prove nothing: a counter blind to the plug-in's
        // library would also report zero there.
        ASSERT_GT (counter.getCount(), 0u);
    }

    // Every port moving now and then, the reading ports written on every block.
    for (int b = 0; b < 400; ++b)
    {
        // The periods differ so that the changes meet in many combinations. a4ref moves on every
        // block through 440 to 446, and the tuning moves every 20 blocks, so its 18 values take
        // 360 of the 400 blocks.
        plugin.port ("mute") = (b / 50) % 2 == 0 ? 0.0f : 1.0f;
        plugin.port ("a4ref") = 440.0f + static_cast<float> (b % 7);
        plugin.port ("tuning") = static_cast<float> ((b / 20) % 18);
        plugin.port ("enabled") = (b / 70) % 2 == 0 ? 1.0f : 0.0f;

        // Starts after the ports are written, because looking up a port builds a std::string.
        // Lv2Instance::run does the same inside the count, but its port names are ten characters
        // long and fit in the string's own storage; much longer ones would allocate and fail the
        // test.
        ScopedAllocationCounter counter;
        plugin.run (tone.data() + b * blockSize);
        ASSERT_EQ (counter.getCount(), 0u) << "block " << b;
    }
}

TEST (Lv2MonoForm, HasTheStereoFormsPortsWithOneAudioChannelAndPassesItThroughOrMutesIt)
{
    Lv2World stereo;
    // The mono form is a plugin of its own with its own URI, and an Lv2World holds one plugin, so
    // this test makes two worlds and does without the fixture.
    Lv2World mono (pluginUri + "#mono");
    ASSERT_NE (mono.plugin, nullptr) << "LV2_PATH does not reach the mono form";
    ASSERT_NE (stereo.plugin, nullptr);

    auto* name = lilv_plugin_get_name (mono.plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Tovrin Grell (Mono)");
    lilv_node_free (name);

    // The same ports, the second audio channel apart, in the same order.
    const auto symbols = [] (const Lv2World& w)
    {
        std::vector<std::string> result;
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (w.plugin); ++i)
            result.emplace_back (lilv_node_as_string (lilv_port_get_symbol (w.plugin, lilv_plugin_get_port_by_index (w.plugin, i))));
        return result;
    };
    auto expected = symbols (stereo);
    // rfind starting at 0 tests for a prefix. Asking for "audio_" as well as a final 2 removes
    // only audio_in_2 and audio_out_2, and would keep a control port whose symbol happens to end
    // in 2.
    expected.erase (std::remove_if (expected.begin(), expected.end(), [] (const std::string& s) { return s.back() == '2' && s.rfind ("audio_", 0) == 0; }),
                    expected.end());
    EXPECT_EQ (symbols (mono), expected);

    Lv2Instance plugin (mono);
    ASSERT_NE (plugin.instance, nullptr);
    const auto tone = pluckedTone (110.0, 40);
    for (int b = 0; b < 20; ++b)
    {
        // Lv2Instance::run skips input ports the plugin does not have, so the same call feeds one
        // channel here and two in the stereo form.
        plugin.run (tone.data() + b * blockSize);
        ASSERT_EQ (std::memcmp (plugin.audio ("audio_out_1").data(), tone.data() + b * blockSize, sizeof (float) * blockSize), 0) << "block " << b;
    }

    plugin.port ("mute") = 1.0f;
    plugin.run (tone.data() + 20 * blockSize);
    plugin.run (tone.data() + 21 * blockSize);
    EXPECT_TRUE (isSilent (plugin.audio ("audio_out_1")));

    // Its state is the same processor's: a blob saved by the stereo form loads.
    Lv2Instance fromStereo (stereo);
    fromStereo.port ("a4ref") = 442.0f;
    fromStereo.run (tone.data());
    auto* saved = fromStereo.saveWithPorts();
    ASSERT_NE (saved, nullptr);
    // The saved ports carry the type number from the stereo world's URID map. Both worlds map
    // their URIs in the same order when they are built, so Float is 5 in each and setPortValue
    // accepts the values.
    plugin.restoreWithPorts (saved);
    plugin.run (tone.data() + 22 * blockSize);
    // The mono instance was muted and the stereo one was not, so equal blobs show that the restore
    // replaced the mute as well as bringing in the 442.
    EXPECT_EQ (plugin.storedBlob(), fromStereo.storedBlob());
    lilv_state_free (saved);
}
