/*
 * Moves values both ways between the editor's controls and the host's ports. A change in the
 * editor arrives as a listener callback, waits in the flags of its port's traffic entry and leaves
 * in idle(), while portEvent() carries the host's values to the parameters. hostHolds() stands
 * between the two, so that a value from the host is not sent back to it. Without the running
 * instance, portEvent() also gathers the reading ports' values, which idle() turns into one
 * snapshot.
 */
#include "Lv2Ui.h"

#include <cmath>
#include <cstring>

Lv2Ui::Lv2Ui (const HostFeatures& features)
    : host (features)
{
    messageThread->call ([this]
    {
        // A processor shows one window at a time: a second window of the same instance works from
        // the ports, as without instance access.
        if (host.instance != nullptr && host.instance->getProcessor().getActiveEditor() != nullptr)
            host.instance = nullptr;

        if (host.instance != nullptr)
        {
            processor = &host.instance->getProcessor();
        }
        else
        {
            ownProcessor = std::make_unique<TovrinStrobeAudioProcessor>();
            processor = ownProcessor.get();
        }

        // A position in this table is the host's port index, so the channel count must be the
        // form's own: the first parameter is port 14 in stereo but 12 in mono.
        ports = lv2ports::makeTable (*processor, host.numChannels);
        traffic = std::make_unique<PortTraffic[]> (ports.size());
        readingValues.assign (ports.size(), 0.0f);
        // The callbacks look into ports and traffic, so the window starts to listen only once both
        // are filled.
        static_cast<juce::AudioProcessor*> (processor)->addListener (this);

        // The caller owns what this returns. An instance that already had an editor was given up
        // above, so the pointer is not one another window owns.
        editor.reset (processor->createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->setVisible (true);
            // The native window exists only from here on, so its handle is read afterwards.
            editor->addToDesktop (0, host.parent);
            widgetHandle = editor->getWindowHandle();
        }
    });

    if (editor != nullptr && host.resize != nullptr)
        host.resize->ui_resize (host.resize->handle, editor->getWidth(), editor->getHeight());
}

Lv2Ui::~Lv2Ui()
{
    // The order matters: first no more callbacks, then the editor, and last the processor the
    // editor works on.
    messageThread->call ([this]
    {
        static_cast<juce::AudioProcessor*> (processor)->removeListener (this);
        editor.reset();
        ownProcessor.reset();
    });
}

// The result is both an index into ports and traffic and the host's port index; -1 means the
// parameter has no port.
int Lv2Ui::portOfParameter (int parameterIndex) const noexcept
{
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].role == lv2ports::Role::parameter && ports[i].parameterIndex == parameterIndex)
            return static_cast<int> (i);

    return -1;
}

// The trip to the 0 to 1 range and back gives the value the parameter would report. A NaN passes
// unchanged: it equals nothing, so a port not yet followed never counts as holding a value.
float Lv2Ui::asParameterTakesIt (size_t port, float value) const noexcept
{
    const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[ports[port].parameterIndex]);

    if (parameter == nullptr || ! std::isfinite (value))
        return value;

    // Must agree with portEvent(), where 0.3 also switches a toggle on.
    if (ports[port].toggled)
        return value > 0.0f ? 1.0f : 0.0f;

    return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
}

bool Lv2Ui::hostHolds (size_t port, float value) const noexcept
{
    const auto& t = traffic[port];

    if (t.applyingHostValue.load())
        return true;

    const auto toldByHost = t.hostValueKnown.load();
    const auto heldAsTold = toldByHost && juce::exactlyEqual (asParameterTakesIt (port, t.hostValue.load()), value);

    if (host.instance == nullptr)
        return heldAsTold;

    // With the running processor: what it last took from the port, unless the host has told of
    // (or been sent) another value since.
    if (host.instance->isRestoring())
        return true;

    // Both must agree. If the processor took 0.5 and idle() has since sent 0.7, a control moved
    // back to 0.5 before the next run() still differs from what the host was told, so 0.5 is
    // written.
    return juce::exactlyEqual (asParameterTakesIt (port, host.instance->followedValue (port)), value)
           && (! toldByHost || heldAsTold);
}

void Lv2Ui::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    const auto port = portOfParameter (parameterIndex);

    if (port < 0)
        return;

    const auto* parameter = ports[(size_t) port].parameterIndex >= 0
                                ? dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[parameterIndex])
                                : nullptr;

    if (parameter == nullptr)
        return;

    // Listeners get the value from 0 to 1; ports carry it in the parameter's own range.
    const auto plain = parameter->convertFrom0to1 (newValue);
    auto& t = traffic[(size_t) port];

    // Back where the host has it (or never away): nothing to write, not even a change queued
    // before.
    if (hostHolds ((size_t) port, plain))
    {
        t.writePending.store (false, std::memory_order_release);
        return;
    }

    // The value goes in before the flag is raised, so idle() finds it once it sees the flag.
    // Changes between two idles overwrite each other: after 0.2, 0.4 and 0.6 only 0.6 is sent.
    t.valueToWrite.store (plain);
    t.writePending.store (true, std::memory_order_release);
}

void Lv2Ui::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    if (const auto port = portOfParameter (parameterIndex); port >= 0)
        traffic[(size_t) port].touchBegin.store (true, std::memory_order_release);
}

void Lv2Ui::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    if (const auto port = portOfParameter (parameterIndex); port >= 0)
        traffic[(size_t) port].touchEnd.store (true, std::memory_order_release);
}

int Lv2Ui::idle()
{
    if (readingChanged)
    {
        readingChanged = false;
        showReading();
    }

    // Touch, write and release go out in this order, so a quick click that falls between two idles
    // still reaches the host as a complete gesture.
    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto& t = traffic[i];
        const auto index = static_cast<uint32_t> (i);

        // The exchange comes first in the test, so the flag is cleared even for a host without
        // touch.
        if (t.touchBegin.exchange (false, std::memory_order_acquire) && host.touch != nullptr)
            host.touch->touch (host.touch->handle, index, true);

        if (t.writePending.exchange (false, std::memory_order_acquire) && host.write != nullptr)
        {
            const auto value = t.valueToWrite.load();
            // What is sent now counts as the host's value, and hostHolds() measures later changes
            // against it.
            t.hostValue.store (value);
            t.hostValueKnown.store (true);
            host.write (host.controller, index, sizeof (float), 0, &value);
        }

        if (t.touchEnd.exchange (false, std::memory_order_acquire) && host.touch != nullptr)
            host.touch->touch (host.touch->handle, index, false);
    }

    // Zero tells the host that the window is still open.
    return 0;
}

void Lv2Ui::portEvent (uint32_t index, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    // Format 0 is LV2's plain float protocol; events in another form are dropped.
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr || index >= ports.size())
        return;

    float value;
    std::memcpy (&value, buffer, sizeof (float));

    if (! std::isfinite (value))
        return;

    const auto& port = ports[index];

    if (port.role == lv2ports::Role::parameter)
    {
        // Stored even if the control need not move, because hostHolds() compares later changes
        // with it.
        traffic[index].hostValue.store (value);
        traffic[index].hostValueKnown.store (true);

        // The running processor already has what it took from the port (a host tells the window
        // every port as it opens): only a value the processor has not taken moves the control.
        if (host.instance != nullptr && juce::exactlyEqual (value, host.instance->followedValue (index)))
            return;

        // The control follows the host's port before this returns, whether or not audio runs.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[port.parameterIndex]);

        if (parameter != nullptr)
        {
            // The change this makes is the host's own: it is not written back.
            traffic[index].applyingHostValue.store (true);
            // Setting the parameter calls audioProcessorParameterChanged(), which must find the
            // flag still up; it is lowered only after this call.
            messageThread->call ([parameter, value, toggled = port.toggled]
            {
                const auto normalised = toggled ? (value > 0.0f ? 1.0f : 0.0f) : parameter->convertTo0to1 (value);

                if (! juce::exactlyEqual (parameter->getValue(), normalised))
                    parameter->setValueNotifyingHost (normalised);
            });
            traffic[index].applyingHostValue.store (false);
        }

        return;
    }

    if (host.instance == nullptr && lv2ports::isReading (port))
    {
        readingValues[index] = value;
        readingChanged = true;
    }
}

void Lv2Ui::showReading()
{
    // Without the running processor, its reading comes through the ports: rebuilt here as a
    // snapshot for the window's own processor, which hears no audio and publishes nothing else.
    TuningSnapshot s;
    int stringNumber = 0;

    for (size_t i = 0; i < ports.size(); ++i)
    {
        const auto v = readingValues[i];

        switch (ports[i].role)
        {
            case lv2ports::Role::readingNote:      s.noteNumber = juce::roundToInt (v); break;
            case lv2ports::Role::readingCents:     s.cents = v; break;
            case lv2ports::Role::readingFrequency: s.frequencyHz = v; break;
            case lv2ports::Role::readingOffset:    s.offsetHz = v; break;
            case lv2ports::Role::readingClarity:   s.clarity = v; break;
            case lv2ports::Role::readingSteady:    s.steady = v > 0.5f; break;
            case lv2ports::Role::readingString:    stringNumber = juce::roundToInt (v); break;
            case lv2ports::Role::audio:
            case lv2ports::Role::latency:
            case lv2ports::Role::enabled:
            case lv2ports::Role::freeWheeling:
            case lv2ports::Role::parameter:
                break;
        }
    }

    // The note port carries -1 when there is no reading.
    s.valid = s.noteNumber >= 0;
    const auto numStrings = processor->currentStrings().numStrings;

    if (s.valid && stringNumber > 0 && stringNumber <= numStrings)
    {
        // Undoes the count in readingValue(): with four strings, number 1 is index 3 and number 4
        // is index 0.
        s.stringIndex = numStrings - stringNumber;
        s.targetNote = s.noteNumber;
        // Takes the deviation back out of the frequency: 452.89 Hz at +50 cents gives a target of
        // about 440 Hz.
        s.targetHz = s.frequencyHz / std::pow (2.0f, s.cents / 1200.0f);
    }

    processor->snapshots.publish (s);
}
