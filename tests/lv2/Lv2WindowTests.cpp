// The LV2 plug-in's window as a host embeds it, on a real X display (ctest runs these on Xvfb;
// without a display they skip, unless TOVRIN_REQUIRE_DISPLAY is set): the host's window is an X
// window of ours, the UI descriptor comes from the bundle's own library, and a click on the
// window's MUTE switch is made with xdotool, as a player's would be.

#include "Lv2TestHost.h"

#include <gtest/gtest.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

using namespace lv2test;

namespace
{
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
    Lv2World lv2;
    const LilvPlugin* plugin = lv2.plugin;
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
    }

    uint32_t portIndex (const char* symbol) const
    {
        auto* node = lilv_new_string (lv2.world, symbol);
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
    Lv2Instance plugin (host.lv2, false);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.port ("mute") = 1.0f;
    lilv_instance_activate (plugin.instance);
    const std::vector<float> silence (blockSize);
    plugin.run (silence.data());

    LV2UI_Widget widget = nullptr;
    auto* ui = host.open (widget, lilv_instance_get_handle (plugin.instance));
    ASSERT_NE (ui, nullptr);
    const auto window = static_cast<Window> (reinterpret_cast<uintptr_t> (widget));
    ASSERT_TRUE (host.idleUntil (ui, [&] { return host.isViewable (window); }));

    // The window shows the processor's mute (on, though no port event told it), so the click turns
    // it off, and the host hears so.
    const auto mute = host.portIndex ("mute");
    UiHost::click (widget);
    EXPECT_TRUE (host.idleUntil (ui, [&] { return host.wrote (mute, 0.0f); }));
    EXPECT_FALSE (host.wrote (mute, 1.0f));

    host.descriptor->cleanup (ui);
}

TEST_F (Lv2Window, OpeningOverARestoredStateLeavesItsValues)
{
    // A session restored with only the state: its value stands though the host's port holds the
    // default, and the host telling the opening window of that port changes nothing.
    Lv2Instance plugin (host.lv2);
    ASSERT_NE (plugin.instance, nullptr);
    const std::vector<float> silence (blockSize);
    plugin.run (silence.data());

    const auto blob = referenceBlob ({ { "a4ref", 442.0f } });
    StateText given { &host.lv2, blob.toBase64Encoding().toStdString() };
    ASSERT_EQ (plugin.stateInterface()->restore (lilv_instance_get_handle (plugin.instance), &StateText::retrieve, &given, 0, host.lv2.features),
               LV2_STATE_SUCCESS);
    plugin.run (silence.data());

    LV2UI_Widget widget = nullptr;
    auto* ui = host.open (widget, lilv_instance_get_handle (plugin.instance));
    ASSERT_NE (ui, nullptr);
    const auto a4 = host.portIndex ("a4ref");
    host.descriptor->port_event (ui, a4, sizeof (float), 0, &plugin.port ("a4ref"));
    host.idleUntil (ui, [] { return true; });
    plugin.run (silence.data());

    EXPECT_EQ (plugin.storedBlob(), blob);
    EXPECT_TRUE (host.writes.empty()) << "the window wrote to the host unasked";

    host.descriptor->cleanup (ui);
}
