#pragma once

#include "Lv2Plugin.h"

#include <lv2/ui/ui.h>

/** The LV2 plug-in's window: the processor's own editor in an X11 window inside the one the host
    gives.

    With the host's instance access it shows the running processor as the VST3 window does.
    Without it, it keeps a processor of its own that never hears audio: the host's port events set
    its parameters and the reading ports make its readings.

    Either way, a control the player moves becomes a port write to the host (with touch, where the
    host offers it), so the host's automation and undo see it; a port the host sets moves the
    control.

    Threads: everything here is called on the host's UI thread, except the processor listener's
    callbacks, which come on the library's message thread (where the editor lives, and where the
    plug-in tells the parameters' listeners of what its ports set) or on a thread restoring a
    state. The two meet only in the per-port atomics of PortTraffic.
*/
class Lv2Ui : private juce::AudioProcessorListener
{
public:
    struct HostFeatures
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        void* parent = nullptr;
        Lv2Plugin* instance = nullptr;      ///< with instance access
        const LV2UI_Resize* resize = nullptr;
        const LV2UI_Touch* touch = nullptr;
        int numChannels = 2;                ///< of the form the window is for: its ports' indices
    };

    explicit Lv2Ui (const HostFeatures& host);
    ~Lv2Ui() override;

    /** The X11 window the host embeds. */
    LV2UI_Widget widget() const noexcept { return widgetHandle; }

    void portEvent (uint32_t index, uint32_t bufferSize, uint32_t format, const void* buffer);

    /** Sends the player's changes to the host. */
    int idle();

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    int portOfParameter (int parameterIndex) const noexcept;
    /** True when a parameter's value is what the host's port already holds (or a restore is at
        work), so writing it would hand the host its own value. */
    bool hostHolds (size_t port, float value) const noexcept;
    /** A port's value as its parameter takes it: clamped, and on the parameter's steps. */
    float asParameterTakesIt (size_t port, float value) const noexcept;
    void showReading();

    /** One port's traffic between the player's controls and the host. */
    struct PortTraffic
    {
        std::atomic<float> valueToWrite { 0.0f };
        std::atomic<bool> writePending { false };
        std::atomic<bool> touchBegin { false };
        std::atomic<bool> touchEnd { false };
        std::atomic<float> hostValue { 0.0f }; ///< the last value the host's port event told
        std::atomic<bool> hostValueKnown { false };
        std::atomic<bool> applyingHostValue { false }; ///< while a port event moves the control
    };

    juce::SharedResourcePointer<Lv2MessageThread> messageThread;
    HostFeatures host;
    std::unique_ptr<TovrinStrobeAudioProcessor> ownProcessor;
    TovrinStrobeAudioProcessor* processor = nullptr;
    std::vector<lv2ports::Port> ports;
    std::unique_ptr<PortTraffic[]> traffic;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    LV2UI_Widget widgetHandle = nullptr;

    /** Without instance access: the reading as the ports last told it, shown at the next idle.
        Host UI thread. */
    std::vector<float> readingValues;
    bool readingChanged = false;
};
