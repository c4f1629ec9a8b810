// An LV2 host of our own, on Debian's lilv: it finds the real bundle from the build tree (the test
// points LV2_PATH at it), reads its Turtle data, instantiates it, runs audio through it, sets its
// parameters with patch:Set messages as hosts do, and saves and restores its state.

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string pluginUri = TOVRIN_LV2_URI;
const std::string parameterPrefix = pluginUri + ":";
constexpr double sampleRate = 48000.0;
constexpr int32_t blockSize = 256;

/** The URID map a host hands to its plug-ins: every URI gets the next number, for good. */
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map map { this, &UridMap::mapUri };
    LV2_URID_Unmap unmap { this, &UridMap::unmapUrid };

    LV2_URID operator() (const std::string& uri) { return mapUri (this, uri.c_str()); }

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        self.uris.emplace_back (uri);
        return static_cast<LV2_URID> (self.uris.size());
    }

    static const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (handle);
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }
};

/** The world with the bundle loaded, and the features every instance gets. */
struct Lv2World
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    int32_t minBlock = 1, maxBlock = blockSize;
    float rate = static_cast<float> (sampleRate);
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &urids.map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    Lv2World()
    {
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        const auto intType = urids (LV2_ATOM__Int);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids (LV2_PARAMETERS__sampleRate), sizeof (float), urids (LV2_ATOM__Float), &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        optionsFeature.data = options.data();
    }

    ~Lv2World() { lilv_world_free (world); }

    /** The one value of subject's property in the loaded data, as text; empty when there is none. */
    std::string value (const std::string& subject, const char* property) const
    {
        auto* s = lilv_new_uri (world, subject.c_str());
        auto* p = lilv_new_uri (world, property);
        auto* v = lilv_world_get (world, s, p, nullptr);
        std::string text = v != nullptr ? lilv_node_as_string (v) : "";
        if (v != nullptr && lilv_node_is_float (v))
            text = std::to_string (lilv_node_as_float (v));
        else if (v != nullptr && lilv_node_is_int (v))
            text = std::to_string (static_cast<float> (lilv_node_as_int (v)));
        lilv_node_free (v);
        lilv_node_free (p);
        lilv_node_free (s);
        return text;
    }

    /** The labels of a parameter's scale points, by value. */
    std::map<float, std::string> scalePoints (const std::string& subject) const
    {
        std::map<float, std::string> result;
        auto* s = lilv_new_uri (world, subject.c_str());
        auto* p = lilv_new_uri (world, LILV_NS_LV2 "scalePoint");
        auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
        auto* value = lilv_new_uri (world, LILV_NS_RDF "value");
        auto* points = lilv_world_find_nodes (world, s, p, nullptr);
        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            auto* l = lilv_world_get (world, point, label, nullptr);
            auto* v = lilv_world_get (world, point, value, nullptr);
            if (l != nullptr && v != nullptr)
                result[lilv_node_as_float (v)] = lilv_node_as_string (l);
            lilv_node_free (l);
            lilv_node_free (v);
        }
        lilv_nodes_free (points);
        lilv_node_free (value);
        lilv_node_free (label);
        lilv_node_free (p);
        lilv_node_free (s);
        return result;
    }
};

/** One running instance with its own port buffers, stereo in and out. */
struct Lv2Instance
{
    Lv2World& host;
    LilvInstance* instance = nullptr;
    std::vector<float> in[2], out[2];
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
    static constexpr size_t atomCapacity = 8192;
    alignas (8) std::array<uint8_t, atomCapacity> control {}, notify {};
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};

    explicit Lv2Instance (Lv2World& w) : host (w)
    {
        instance = lilv_plugin_instantiate (host.plugin, sampleRate, host.features);
        if (instance == nullptr)
            return;

        for (auto& b : in)
            b.assign (blockSize, 0.0f);
        for (auto& b : out)
            b.assign (blockSize, 0.0f);

        connect ("audio_in_1", in[0].data());
        connect ("audio_in_2", in[1].data());
        connect ("audio_out_1", out[0].data());
        connect ("audio_out_2", out[1].data());
        connect ("in", control.data());
        connect ("out", notify.data());
        connect ("latency", &latency);
        connect ("freeWheeling", &freeWheeling);
        connect ("enabled", &enabled);

        lv2_atom_forge_init (&forge, &host.urids.map);
        startMessages();
        lilv_instance_activate (instance);
    }

    ~Lv2Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    void connect (const char* symbol, void* data)
    {
        auto* node = lilv_new_string (host.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (host.plugin, node);
        lilv_node_free (node);
        ASSERT_NE (port, nullptr) << symbol;
        lilv_instance_connect_port (instance, lilv_port_get_index (host.plugin, port), data);
    }

    /** Starts the control sequence of the next block afresh. */
    void startMessages()
    {
        lv2_atom_forge_set_buffer (&forge, control.data(), control.size());
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
    }

    /** Queues a patch:Set of one parameter, in its own units, at the start of the next block. */
    void setParameter (const std::string& id, float value)
    {
        lv2_atom_forge_frame_time (&forge, 0);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (&forge, &object, 0, host.urids (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, host.urids (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, host.urids (parameterPrefix + id));
        lv2_atom_forge_key (&forge, host.urids (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    /** Runs one block of `input` (both channels) and returns the parameter values the plug-in
        told the host about in it. */
    std::map<std::string, float> run (const float* input)
    {
        std::copy (input, input + blockSize, in[0].begin());
        std::copy (input, input + blockSize, in[1].begin());

        auto* outSequence = reinterpret_cast<LV2_Atom_Sequence*> (notify.data());
        outSequence->atom.type = host.urids (LV2_ATOM__Chunk);
        outSequence->atom.size = static_cast<uint32_t> (atomCapacity - sizeof (LV2_Atom));

        lilv_instance_run (instance, blockSize);
        startMessages();

        std::map<std::string, float> told;
        if (outSequence->atom.type != host.urids (LV2_ATOM__Sequence))
            return told;

        LV2_ATOM_SEQUENCE_FOREACH (outSequence, event)
        {
            if (! lv2_atom_forge_is_object_type (&forge, event->body.type))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != host.urids (LV2_PATCH__Set))
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, host.urids (LV2_PATCH__property), &property,
                                 host.urids (LV2_PATCH__value), &value, 0);
            if (property != nullptr && value != nullptr && property->type == host.urids (LV2_ATOM__URID)
                && value->type == host.urids (LV2_ATOM__Float))
            {
                const std::string uri = host.urids.unmap.unmap (host.urids.unmap.handle,
                                                                reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                told[uri.substr (parameterPrefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            }
        }
        return told;
    }

    /** The state blob the plug-in stores through its state interface, as the host receives it. */
    std::string storedStateString()
    {
        const auto* iface = static_cast<const LV2_State_Interface*> (
            lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        if (iface == nullptr)
            return {};

        struct Store
        {
            Lv2World* host;
            std::string text;
            static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size,
                                           uint32_t type, uint32_t)
            {
                auto& self = *static_cast<Store*> (h);
                if (type == self.host->urids (LV2_ATOM__String)
                    && std::string (self.host->urids.unmap.unmap (self.host->urids.unmap.handle, key))
                           == pluginUri + ":StateString")
                    self.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                return LV2_STATE_SUCCESS;
            }
        } store { &host, {} };

        iface->save (lilv_instance_get_handle (instance), &Store::store, &store,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, host.features);
        return store.text;
    }
};

std::vector<float> pluckedTone (double hz, int blocks)
{
    std::vector<float> samples (static_cast<size_t> (blocks * blockSize));
    for (size_t n = 0; n < samples.size(); ++n)
    {
        const auto t = static_cast<double> (n) / sampleRate;
        samples[n] = static_cast<float> (0.5 * std::exp (-1.5 * t)
                                         * (std::sin (2.0 * M_PI * hz * t) + 0.4 * std::sin (4.0 * M_PI * hz * t)));
    }
    return samples;
}

bool isSilent (const std::vector<float>& b)
{
    return std::all_of (b.begin(), b.end(), [] (float x) { return x == 0.0f; });
}

class Lv2Host : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE (lv2.plugin, nullptr) << "LV2_PATH does not reach " << pluginUri; }

    Lv2World lv2;
};
} // namespace

TEST_F (Lv2Host, DescribesTheParametersWithTheirNamesRangesDefaultsAndChoices)
{
    struct Expected
    {
        const char* id;
        const char* label;
        float minimum, defaultValue, maximum;
        std::map<float, std::string> choices;
    };
    const std::vector<Expected> expected {
        { "a4ref", "Reference A4", 415.0f, 440.0f, 466.0f, {} },
        { "transpose", "Transpose", -12.0f, 0.0f, 12.0f, {} },
        { "response", "Response", 100.0f, 500.0f, 1000.0f, {} },
        { "instrument", "Instrument", 0.0f, 0.0f, 2.0f, { { 0.0f, "Guitar" }, { 1.0f, "Bass" }, { 2.0f, "Wide" } } },
        { "gate", "Input Gate", -90.0f, -90.0f, -40.0f, {} },
        { "notelabel", "Note Labels", 0.0f, 0.0f, 1.0f, { { 0.0f, "Sharps" }, { 1.0f, "Flats" } } },
        { "tuner_on", "Tuner On", 0.0f, 1.0f, 1.0f, { { 0.0f, "Off" }, { 1.0f, "On" } } },
        { "mute", "Mute Output", 0.0f, 0.0f, 1.0f, { { 0.0f, "Off" }, { 1.0f, "On" } } },
        { "steady_colour", "Steady Colour", 0.0f, 0.0f, 1.0f, { { 0.0f, "Off" }, { 1.0f, "On" } } },
        { "tuning", "Tuning", 0.0f, 0.0f, 17.0f,
          { { 0.0f, "Chromatic" }, { 1.0f, "Guitar Standard" }, { 2.0f, "Guitar Drop D" }, { 3.0f, "Guitar Double Drop D" },
            { 4.0f, "Guitar DADGAD" }, { 5.0f, "Guitar Open D" }, { 6.0f, "Guitar Open G" }, { 7.0f, "Guitar Open E" },
            { 8.0f, "Guitar Half Step Down" }, { 9.0f, "Guitar Whole Step Down" }, { 10.0f, "Guitar Drop C" },
            { 11.0f, "Guitar Seven-String Standard" }, { 12.0f, "Bass Four-String" }, { 13.0f, "Bass Five-String" },
            { 14.0f, "Bass Six-String" }, { 15.0f, "Bass Drop D" }, { 16.0f, "Bass Half Step Down" }, { 17.0f, "Custom" } } },
    };

    // The host may set and read every one of them.
    auto* writable = lilv_new_uri (lv2.world, LV2_PATCH__writable);
    auto* readable = lilv_new_uri (lv2.world, LV2_PATCH__readable);
    auto* writables = lilv_plugin_get_value (lv2.plugin, writable);
    auto* readables = lilv_plugin_get_value (lv2.plugin, readable);
    EXPECT_EQ (lilv_nodes_size (writables), expected.size());
    EXPECT_EQ (lilv_nodes_size (readables), expected.size());

    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        const auto subject = parameterPrefix + e.id;
        auto* node = lilv_new_uri (lv2.world, subject.c_str());
        EXPECT_TRUE (lilv_nodes_contains (writables, node));
        EXPECT_TRUE (lilv_nodes_contains (readables, node));
        lilv_node_free (node);

        EXPECT_EQ (lv2.value (subject, LILV_NS_RDFS "label"), e.label);
        EXPECT_EQ (lv2.value (subject, LILV_NS_LV2 "minimum"), std::to_string (e.minimum));
        EXPECT_EQ (lv2.value (subject, LILV_NS_LV2 "default"), std::to_string (e.defaultValue));
        EXPECT_EQ (lv2.value (subject, LILV_NS_LV2 "maximum"), std::to_string (e.maximum));
        EXPECT_EQ (lv2.scalePoints (subject), e.choices);
    }

    lilv_nodes_free (readables);
    lilv_nodes_free (writables);
    lilv_node_free (readable);
    lilv_node_free (writable);
}

TEST_F (Lv2Host, PassesAudioThroughBitExactWithNoLatencyAndGoesSilentWhenMuted)
{
    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);

    const auto tone = pluckedTone (110.0, 200);
    for (int b = 0; b < 100; ++b)
    {
        plugin.run (tone.data() + b * blockSize);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (plugin.out[ch].data(), tone.data() + b * blockSize, sizeof (float) * blockSize), 0)
                << "block " << b << ", channel " << ch;
    }
    EXPECT_EQ (plugin.latency, 0.0f);

    // The mute fades out over the first block, then holds.
    plugin.setParameter ("mute", 1.0f);
    plugin.run (tone.data() + 100 * blockSize);
    EXPECT_FALSE (isSilent (plugin.out[0]));
    for (int b = 101; b < 200; ++b)
    {
        plugin.run (tone.data() + b * blockSize);
        ASSERT_TRUE (isSilent (plugin.out[0]) && isSilent (plugin.out[1])) << "block " << b;
    }
}

TEST_F (Lv2Host, StateSavedByOneInstanceComesBackInASecondAsTheVst3sBlob)
{
    const std::map<std::string, float> settings {
        { "a4ref", 442.0f }, { "transpose", -2.0f }, { "response", 100.0f }, { "instrument", 1.0f },
        { "gate", -60.0f }, { "notelabel", 1.0f }, { "mute", 1.0f }, { "steady_colour", 1.0f },
    };
    const auto tone = pluckedTone (82.41, 4);

    Lv2Instance first (lv2);
    ASSERT_NE (first.instance, nullptr);
    for (const auto& [id, value] : settings)
        first.setParameter (id, value);
    first.run (tone.data());

    auto* saved = lilv_state_new_from_instance (lv2.plugin, first.instance, &lv2.urids.map, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, lv2.features);
    ASSERT_NE (saved, nullptr);

    // The blob is the processor's own state, as the VST3 saves it: the same parameters set on a
    // processor of our own give the same bytes.
    {
        TovrinStrobeAudioProcessor reference;
        for (const auto& [id, value] : settings)
        {
            auto* parameter = reference.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
        juce::MemoryBlock expectedBlob;
        reference.getStateInformation (expectedBlob);

        juce::MemoryBlock storedBlob;
        ASSERT_TRUE (storedBlob.fromBase64Encoding (first.storedStateString()));
        EXPECT_EQ (storedBlob, expectedBlob);
    }

    Lv2Instance second (lv2);
    ASSERT_NE (second.instance, nullptr);
    lilv_state_restore (saved, second.instance, nullptr, nullptr, 0, lv2.features);
    const auto told = second.run (tone.data() + blockSize);

    for (const auto& [id, value] : settings)
    {
        ASSERT_EQ (told.count (id), 1u) << id << " was not reported after the restore";
        EXPECT_FLOAT_EQ (told.at (id), value) << id;
    }
    second.run (tone.data() + 2 * blockSize);
    EXPECT_TRUE (isSilent (second.out[0])) << "the restored mute is in force";

    auto* again = lilv_state_new_from_instance (lv2.plugin, second.instance, &lv2.urids.map, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr,
                                                LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, lv2.features);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (lilv_state_equals (saved, again));
    EXPECT_EQ (second.storedStateString(), first.storedStateString());

    lilv_state_free (again);
    lilv_state_free (saved);
}

namespace
{
/** Hands a plug-in's state interface one state string to restore, as a host's store would. */
struct StateText
{
    Lv2World* host;
    std::string text;
    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& self = *static_cast<StateText*> (h);
        if (std::string (self.host->urids.unmap.unmap (self.host->urids.unmap.handle, key)) != pluginUri + ":StateString")
            return nullptr;
        *size = self.text.size() + 1;
        *type = self.host->urids (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD;
        return self.text.c_str();
    }
};
} // namespace

TEST_F (Lv2Host, TuningsAndTheirOffsetsComeBackThroughTheStateInterface)
{
    // A processor of our own with a tuning, offsets and an own tuning of seven strings.
    TovrinStrobeAudioProcessor reference;
    auto* tuning = reference.apvts.getParameter ("tuning");
    tuning->setValueNotifyingHost (tuning->convertTo0to1 (13.0f)); // the five-string bass
    reference.tuningStore.setOffsetTenths (13, 0, -25);
    reference.tuningStore.setOffsetTenths (2, 5, 7);
    const int own[] = { 35, 40, 45, 50, 55, 59, 64 };
    ASSERT_TRUE (reference.tuningStore.setCustomStrings (own, 7));
    juce::MemoryBlock blob;
    reference.getStateInformation (blob);

    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    const auto tone = pluckedTone (41.2, 3);
    plugin.run (tone.data());
    const auto* iface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (plugin.instance, LV2_STATE__interface));
    ASSERT_NE (iface, nullptr);

    StateText given { &lv2, blob.toBase64Encoding().toStdString() };
    iface->restore (lilv_instance_get_handle (plugin.instance), &StateText::retrieve, &given, 0, lv2.features);
    const auto told = plugin.run (tone.data() + blockSize);
    ASSERT_EQ (told.count ("tuning"), 1u);
    EXPECT_FLOAT_EQ (told.at ("tuning"), 13.0f);

    // What the plug-in saves next is the same blob, byte for byte: every offset and string kept.
    juce::MemoryBlock stored;
    ASSERT_TRUE (stored.fromBase64Encoding (plugin.storedStateString()));
    EXPECT_EQ (stored, blob);
}

TEST_F (Lv2Host, AGarbageStateLeavesTheParametersAsTheyWere)
{
    Lv2Instance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.setParameter ("a4ref", 438.0f);
    const auto tone = pluckedTone (110.0, 3);
    plugin.run (tone.data());
    const auto before = plugin.storedStateString();

    const auto* iface = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (plugin.instance, LV2_STATE__interface));
    ASSERT_NE (iface, nullptr);

    for (const std::string junk : { "", "not base64 at all", "12.AAAAAAAAAAAAAAAAAAAAAA", "99999999.QUJD" })
    {
        StateText garbage { &lv2, junk };
        iface->restore (lilv_instance_get_handle (plugin.instance), &StateText::retrieve, &garbage, 0, lv2.features);
        plugin.run (tone.data() + blockSize);
        EXPECT_EQ (plugin.storedStateString(), before) << "after \"" << junk << "\"";
    }
}
