// The LV2 entry points: the plug-in's and its window's descriptors, in C, around Lv2Plugin and
// Lv2Ui. Nothing else of the library is visible to a host.

#include "Lv2Plugin.h"
#include "Lv2Ui.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>

#ifndef TOVRIN_LV2_URI
 #error "TOVRIN_LV2_URI must name the plug-in's URI"
#endif

namespace
{
// The stereo form, and the mono form for hosts (pedalboards among them) that feed one channel.
const char* const pluginUri = TOVRIN_LV2_URI;
// Adjacent string literals join at compile time, so the macro has to expand to a quoted literal.
// Hosts store these URIs in their sessions: changing one cuts existing sessions off from the
// plug-in.
const char* const monoPluginUri = TOVRIN_LV2_URI "#mono";
const char* const uiUri = TOVRIN_LV2_URI ":UI";

// The whole URI has to match, so the "#mono" form gives 1 and is never taken for the stereo one.
// Null or an unknown URI gives 0, which instantiateUi uses as its test for a plug-in that isn't
// ours.
int channelsOf (const char* uri)
{
    if (uri != nullptr && std::strcmp (uri, pluginUri) == 0)
        return 2;
    if (uri != nullptr && std::strcmp (uri, monoPluginUri) == 0)
        return 1;
    return 0;
}

// Walks the host's null-terminated array; a null array counts as empty. A feature present with
// null data gives the same nullptr as an absent one, so where presence itself matters, hasFeature
// has to be asked.
template <typename Data>
const Data* feature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return static_cast<const Data*> ((*f)->data);

    return nullptr;
}

bool hasFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return true;

    return false;
}

Lv2Plugin* asPlugin (LV2_Handle h) { return static_cast<Lv2Plugin*> (h); }

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char*, const LV2_Feature* const* features)
{
    // A host that maps no URIs (lv2apply) still gets the plug-in: only its state needs them.
    const auto* map = feature<LV2_URID_Map> (features, LV2_URID__map);

    // The caller is C, so no exception may leave this function; a null handle is how LV2 reports a
    // failed instantiation.
    try
    {
        return new Lv2Plugin (sampleRate, channelsOf (descriptor->URI), map);
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle h, uint32_t port, void* data) { asPlugin (h)->connectPort (port, data); }
// Lv2Plugin::run() only copies input to output while its active flag is down, so the processor is
// fed just between activate and deactivate.
void activate (LV2_Handle h) { asPlugin (h)->activate(); }
void run (LV2_Handle h, uint32_t numSamples) { asPlugin (h)->run (numSamples); }
void deactivate (LV2_Handle h) { asPlugin (h)->deactivate(); }
void cleanup (LV2_Handle h) { delete asPlugin (h); }

LV2_State_Status saveState (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
{
    auto* plugin = asPlugin (h);
    juce::MemoryBlock block;

    // LV2 never maps a URI to 0, so a zero key means there is no property to save under. An empty
    // state fails too, before anything reaches the host's store.
    if (plugin->stateKey == 0 || ! plugin->saveState (block))
        return LV2_STATE_ERR_UNKNOWN;

    // Text in the framework's base-64 form, as the plug-in has always saved it, so that sessions
    // saved by earlier versions load and these load in them.
    const auto text = block.toBase64Encoding();
    // The size counts the terminating zero, as LV2 strings do: 10 bytes of text are stored as 11.
    return store (handle, plugin->stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                  plugin->stringType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
{
    auto* plugin = asPlugin (h);

    if (plugin->stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    // The returned data stays the host's: it is decoded before this function returns and never
    // freed here.
    const auto* data = retrieve (handle, plugin->stateKey, &size, &type, &flags);

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != plugin->stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    const auto* text = static_cast<const char*> (data);
    juce::MemoryBlock block;

    // The length stops at the first zero or at size, whichever comes first, so an unterminated
    // value isn't read past its end. Malformed text returns here, before the plug-in's current
    // state has been touched.
    if (! block.fromBase64Encoding (juce::String::fromUTF8 (text, static_cast<int> (strnlen (text, size)))))
        return LV2_STATE_ERR_UNKNOWN;

    plugin->restoreState (block.getData(), block.getSize());
    return LV2_STATE_SUCCESS;
}

const void* extensionData (const char* uri)
{
    // Static, because the host keeps the pointer after this call returns.
    static const LV2_State_Interface state { saveState, restoreState };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &state;

    return nullptr;
}

// The two descriptors differ only in their URI, from which instantiate works out the channel
// count.
const LV2_Descriptor stereoDescriptor { pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
const LV2_Descriptor monoDescriptor { monoPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };

Lv2Ui* asUi (LV2UI_Handle h) { return static_cast<Lv2Ui*> (h); }

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* plugin, const char*, LV2UI_Write_Function write,
                            LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (channelsOf (plugin) == 0 || widget == nullptr)
        return nullptr;

    Lv2Ui::HostFeatures host;
    host.numChannels = channelsOf (plugin);
    host.write = write;
    host.controller = controller;
    host.resize = feature<LV2UI_Resize> (features, LV2_UI__resize);
    host.touch = feature<LV2UI_Touch> (features, LV2_UI__touch);

    // The parent's X11 window comes as the feature's data itself.
    if (! hasFeature (features, LV2_UI__parent))
        return nullptr;

    // No null test on features is needed: hasFeature has just found an entry in it. The instance
    // cast holds because instantiate hands out an Lv2Plugin pointer as its handle.
    for (auto* const* f = features; *f != nullptr; ++f)
    {
        if (std::strcmp ((*f)->URI, LV2_UI__parent) == 0)
            host.parent = (*f)->data;
        else if (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0)
            host.instance = static_cast<Lv2Plugin*> ((*f)->data);
    }

    try
    {
        auto ui = std::make_unique<Lv2Ui> (host);

        // Until release() the unique_ptr owns the window, so this return or an exception destroys
        // it, and the host's widget is written only on success.
        if (ui->widget() == nullptr)
            return nullptr;

        *widget = ui->widget();
        return ui.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanupUi (LV2UI_Handle h) { delete asUi (h); }

void portEvent (LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    asUi (h)->portEvent (port, size, format, buffer);
}

// A non-zero result tells the host that the window has been closed.
int idleUi (LV2UI_Handle h) { return asUi (h)->idle(); }

const void* uiExtensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idle { idleUi };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;

    return nullptr;
}

const LV2UI_Descriptor uiDescriptor { uiUri, instantiateUi, cleanupUi, portEvent, uiExtensionData };
} // namespace

extern "C"
{
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Hosts count up from 0 until they get null, so the indices must stay without gaps.
    switch (index)
    {
        case 0: return &stereoDescriptor;
        case 1: return &monoDescriptor;
        default: return nullptr;
    }
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}
}
