#pragma once

// A small LV2 host on Debian's lilv, shared by the LV2 tests: it finds the real bundle through
// LV2_PATH (pointed at the build tree), gives the plug-in the features a host gives, runs an
// instance with a buffer for every port, and saves and restores its state as hosts do.

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace lv2test
{
inline const std::string pluginUri = TOVRIN_LV2_URI;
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

    explicit Lv2World (const std::string& formUri = pluginUri)
    {
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, formUri.c_str());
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
};

/** One running instance with a buffer for every port: audio ports get a block each, control ports
    one value, the inputs starting at the defaults the bundle declares, as a host sets them. */
struct Lv2Instance
{
    Lv2World& host;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> buffers;
    std::map<std::string, uint32_t> indexOf;

    explicit Lv2Instance (Lv2World& w, bool activate = true) : host (w)
    {
        instance = lilv_plugin_instantiate (host.plugin, sampleRate, host.features);
        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (host.plugin);
        buffers.resize (numPorts);
        auto* audio = lilv_new_uri (host.world, LV2_CORE__AudioPort);

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (host.plugin, i);
            indexOf[lilv_node_as_string (lilv_port_get_symbol (host.plugin, port))] = i;

            if (lilv_port_is_a (host.plugin, port, audio))
            {
                buffers[i].assign (blockSize, 0.0f);
            }
            else
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (host.plugin, port, &def, nullptr, nullptr);
                buffers[i].assign (1, def != nullptr ? lilv_node_as_float (def) : 0.0f);
                lilv_node_free (def);
            }

            lilv_instance_connect_port (instance, i, buffers[i].data());
        }

        lilv_node_free (audio);

        if (activate)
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

    float& port (const std::string& symbol) { return buffers.at (indexOf.at (symbol)).front(); }
    std::vector<float>& audio (const char* symbol) { return buffers.at (indexOf.at (symbol)); }

    /** Runs one block of `input` on every input channel. */
    void run (const float* input)
    {
        for (const auto* in : { "audio_in_1", "audio_in_2" })
            if (indexOf.count (in) != 0)
                std::copy (input, input + blockSize, audio (in).begin());
        lilv_instance_run (instance, blockSize);
    }

    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    }

    /** The state blob the plug-in stores through its state interface, as the host receives it. */
    std::string storedStateString()
    {
        const auto* iface = stateInterface();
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

    /** The processor's own state, decoded from what the plug-in stores. */
    juce::MemoryBlock storedBlob()
    {
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (storedStateString());
        return blob;
    }

    /** A lilv state of the instance with its input ports' values, as a host saves a session. */
    LilvState* saveWithPorts()
    {
        return lilv_state_new_from_instance (host.plugin, instance, &host.urids.map, nullptr, nullptr, nullptr, nullptr,
                                             &Lv2Instance::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                             host.features);
    }

    /** Restores a lilv state, ports and all, as a host loads a session. */
    void restoreWithPorts (const LilvState* state)
    {
        lilv_state_restore (state, instance, &Lv2Instance::setPortValue, this, 0, host.features);
    }

    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& me = *static_cast<Lv2Instance*> (self);
        *size = sizeof (float);
        *type = me.host.urids (LV2_ATOM__Float);
        return &me.port (symbol);
    }

    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& me = *static_cast<Lv2Instance*> (self);
        if (size == sizeof (float) && type == me.host.urids (LV2_ATOM__Float))
            std::memcpy (&me.port (symbol), value, sizeof (float));
    }
};

/** The processor's state with these parameters set on a processor of our own, as the VST3 saves it. */
inline juce::MemoryBlock referenceBlob (const std::map<std::string, float>& settings)
{
    TovrinStrobeAudioProcessor reference;
    for (const auto& [id, value] : settings)
    {
        auto* parameter = reference.apvts.getParameter (id);
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::MemoryBlock blob;
    reference.getStateInformation (blob);
    return blob;
}

inline std::vector<float> pluckedTone (double hz, int blocks)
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

inline bool isSilent (const std::vector<float>& b)
{
    return std::all_of (b.begin(), b.end(), [] (float x) { return x == 0.0f; });
}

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
} // namespace lv2test
