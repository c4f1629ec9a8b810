// The LV2 plug-in's window as a host embeds it, on a real X display (ctest runs these on Xvfb;
// without a display they skip, unless TOVRIN_REQUIRE_DISPLAY is set): the host's window is an X
// window of ours, the UI descriptor comes from the bundle's own library, and a click on the
// window's MUTE switch is made with xdotool, as a player's would be.

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string pluginUri = TOVRIN_LV2_URI;
/** The MUTE switch, in the window's own coordinates. */
constexpr int muteX = 330, muteY = 90;

struct Write
{
    uint32_t port;
    float value;
};

/** What a host gives the window, and what the window gives back. */
struct UiHost
{
    Display* display = nullptr;
    Window parent = 0;
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    std::string bundlePath;
    std::vector<Write> writes;
    int width = 0, height = 0;
    LV2UI_Resize resize { this, [] (LV2UI_Feature_Handle h, int w, int ht)
                          {
                              auto& self = *static_cast<UiHost*> (h);
                              self.width = w;
                              self.height = ht;
                              return 0;
                          } };

    UiHost()
    {
        // As a host's toolkit (GTK, Qt) does: Xlib's own handler would end the process at the
        // first failed request of any client in it.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay (nullptr);
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (display == nullptr || plugin == nullptr)
            return;

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 600, 800, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        auto* uis = lilv_plugin_get_uis (plugin);
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        auto* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        auto* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        bundlePath = bundle;
        library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free (bundle);
        lilv_free (binary);
        lilv_uis_free (uis);

        if (library != nullptr)
            if (auto* entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor")))
                descriptor = entry (0);
    }

    ~UiHost()
    {
        if (library != nullptr)
            dlclose (library);
        if (display != nullptr)
            XCloseDisplay (display);
        lilv_world_free (world);
    }

    uint32_t portIndex (const char* symbol) const
    {
        auto* node = lilv_new_string (world, symbol);
        const auto index = lilv_port_get_index (plugin, lilv_plugin_get_port_by_symbol (plugin, node));
        lilv_node_free (node);
        return index;
    }

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& self = *static_cast<UiHost*> (controller);
        if (protocol == 0 && size == sizeof (float))
            self.writes.push_back ({ port, *static_cast<const float*> (buffer) });
    }

    /** Opens the window, with the instance's handle where the host offers instance access. */
    LV2UI_Handle open (LV2UI_Widget& widget, void* instanceHandle)
    {
        LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, instanceHandle };
        std::vector<const LV2_Feature*> features { &parentFeature, &idleFeature, &resizeFeature };
        if (instanceHandle != nullptr)
            features.push_back (&instanceFeature);
        features.push_back (nullptr);

        return descriptor->instantiate (descriptor, pluginUri.c_str(), bundlePath.c_str(), &UiHost::write, this,
                                        &widget, features.data());
    }

    /** Calls the window's idle function until pred holds, for at most ten seconds. */
    template <typename Pred>
    bool idleUntil (LV2UI_Handle ui, Pred pred)
    {
        const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        for (int i = 0; i < 1000; ++i)
        {
            idle->idle (ui);
            if (pred())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    bool isViewable (Window w) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    Window parentOf (Window w) const
    {
        Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parentWindow, &children, &count) != 0 && children != nullptr)
            XFree (children);
        return parentWindow;
    }

    bool wrote (uint32_t port, float value) const
    {
        for (const auto& w : writes)
            if (w.port == port && w.value == value)
                return true;
        return false;
    }

    static void click (LV2UI_Widget widget)
    {
        const auto command = "xdotool mousemove --window " + std::to_string (reinterpret_cast<uintptr_t> (widget)) + " "
                             + std::to_string (muteX) + " " + std::to_string (muteY) + " click 1";
        ASSERT_EQ (std::system (command.c_str()), 0) << command;
    }
};

/** A URID map and the plug-in's state string, as a host keeps them. */
struct StateHost
{
    std::vector<std::string> uris;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri)
                       {
                           auto& self = *static_cast<StateHost*> (h);
                           for (size_t i = 0; i < self.uris.size(); ++i)
                               if (self.uris[i] == uri)
                                   return static_cast<LV2_URID> (i + 1);
                           self.uris.emplace_back (uri);
                           return static_cast<LV2_URID> (self.uris.size());
                       } };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* features[2] { &mapFeature, nullptr };
    std::string text;

    LV2_URID urid (const std::string& uri) { return map.map (this, uri.c_str()); }

    /** Restores the processor's state with Reference A4 at a4, as an earlier version saved it. */
    LV2_State_Status restoreA4 (const LV2_State_Interface& state, LV2_Handle instance, float a4)
    {
        TovrinStrobeAudioProcessor reference;
        auto* parameter = reference.apvts.getParameter ("a4ref");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (a4));
        juce::MemoryBlock blob;
        reference.getStateInformation (blob);
        text = blob.toBase64Encoding().toStdString();

        return state.restore (instance, [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
                              {
                                  auto& self = *static_cast<StateHost*> (h);
                                  if (key != self.urid (pluginUri + ":StateString"))
                                      return nullptr;
                                  *size = self.text.size() + 1;
                                  *type = self.urid (LV2_ATOM__String);
                                  *flags = LV2_STATE_IS_POD;
                                  return self.text.c_str();
                              },
                              this, 0, features);
    }

    /** Reference A4 in the state the plug-in saves now. */
    float savedA4 (const LV2_State_Interface& state, LV2_Handle instance)
    {
        text.clear();
        state.save (instance, [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
                    {
                        static_cast<StateHost*> (h)->text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                        return LV2_STATE_SUCCESS;
                    },
                    this, LV2_STATE_IS_POD, features);
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (text);
        TovrinStrobeAudioProcessor check;
        check.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        return check.apvts.getRawParameterValue ("a4ref")->load();
    }
};

/** A running instance of the plug-in, every control port at its default (or as set before
    start()), run a block at a time, as the host whose window the tests open. */
struct RunningInstance
{
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> buffers;

    RunningInstance (const LilvPlugin* plugin, const LV2_Feature* const* features)
    {
        instance = lilv_plugin_instantiate (plugin, 48000.0, features);
        if (instance == nullptr)
            return;

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        buffers.assign (numPorts, std::vector<float> (256, 0.0f));
        std::vector<float> mins (numPorts), maxs (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            buffers[i][0] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, buffers[i].data());
        }
    }

    ~RunningInstance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    void start() { lilv_instance_activate (instance); run(); }
    void run() { lilv_instance_run (instance, 256); }
    void* handle() const { return lilv_instance_get_handle (instance); }
};

class Lv2Window : public testing::Test
{
protected:
    void SetUp() override
    {
        if (host.display == nullptr)
        {
            if (std::getenv ("TOVRIN_REQUIRE_DISPLAY") != nullptr)
                FAIL() << "no X display (DISPLAY=" << (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "unset") << ")";
            GTEST_SKIP() << "no X display";
        }
        ASSERT_NE (host.plugin, nullptr) << "LV2_PATH does not reach " << pluginUri;
        ASSERT_NE (host.descriptor, nullptr) << "the bundle's library has no window";
    }

    UiHost host;
};
} // namespace

TEST_F (Lv2Window, WithoutInstanceAccessFollowsTheHostsPortsAndWritesThePlayersClick)
{
    LV2UI_Widget widget = nullptr;
    auto* ui = host.open (widget, nullptr);
    ASSERT_NE (ui, nullptr);
    ASSERT_NE (widget, nullptr);

    const auto window = static_cast<Window> (reinterpret_cast<uintptr_t> (widget));
    EXPECT_EQ (host.parentOf (window), host.parent) << "the window lies inside the host's";
    EXPECT_EQ (host.width, 532);
    EXPECT_EQ (host.height, 726);
    ASSERT_TRUE (host.idleUntil (ui, [&] { return host.isViewable (window); }));

    // The host's mute is on: the switch follows, so the player's click turns it off, and the host
    // hears so. The host's own value never comes back to it.
    const auto mute = host.portIndex ("mute");
    const float on = 1.0f;
    host.descriptor->port_event (ui, mute, sizeof (float), 0, &on);
    UiHost::click (widget);
    EXPECT_TRUE (host.idleUntil (ui, [&] { return host.wrote (mute, 0.0f); }));
    EXPECT_FALSE (host.wrote (mute, 1.0f)) << "the window wrote the host's own value back";

    host.descriptor->cleanup (ui);
}

TEST_F (Lv2Window, WithInstanceAccessShowsTheRunningProcessorAndWritesThePlayersClick)
{
    // The host's ports: every control at its default, mute on; the processor follows in run().
    RunningInstance plugin (host.plugin, nullptr);
    ASSERT_NE (plugin.instance, nullptr);
    const auto mute = host.portIndex ("mute");
    plugin.buffers[mute][0] = 1.0f;
    plugin.start();

    LV2UI_Widget widget = nullptr;
    auto* ui = host.open (widget, plugin.handle());
    ASSERT_NE (ui, nullptr);
    const auto window = static_cast<Window> (reinterpret_cast<uintptr_t> (widget));
    ASSERT_TRUE (host.idleUntil (ui, [&] { return host.isViewable (window); }));

    // The window shows the processor's mute (on, though no port event told it), so the click turns
    // it off, and the host hears so.
    UiHost::click (widget);
    EXPECT_TRUE (host.idleUntil (ui, [&] { return host.wrote (mute, 0.0f); }));
    EXPECT_FALSE (host.wrote (mute, 1.0f));

    host.descriptor->cleanup (ui);
}

TEST_F (Lv2Window, OpeningOverARestoredStateLeavesItsValues)
{
    // A session restored with only the state: its value stands though the host's port holds the
    // default, and the host telling the opening window of that port changes nothing.
    StateHost states;
    RunningInstance plugin (host.plugin, states.features);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.start();

    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (plugin.instance, LV2_STATE__interface));
    ASSERT_NE (state, nullptr);
    ASSERT_EQ (states.restoreA4 (*state, plugin.handle(), 442.0f), LV2_STATE_SUCCESS);
    plugin.run();

    LV2UI_Widget widget = nullptr;
    auto* ui = host.open (widget, plugin.handle());
    ASSERT_NE (ui, nullptr);
    const auto a4 = host.portIndex ("a4ref");
    host.descriptor->port_event (ui, a4, sizeof (float), 0, plugin.buffers[a4].data());
    host.idleUntil (ui, [] { return true; });
    plugin.run();

    EXPECT_EQ (states.savedA4 (*state, plugin.handle()), 442.0f);
    EXPECT_TRUE (host.writes.empty()) << "the window wrote to the host unasked";

    host.descriptor->cleanup (ui);
}
