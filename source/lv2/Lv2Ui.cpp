#include "Lv2Ui.h"

#include <cmath>
#include <cstring>

Lv2Ui::Lv2Ui (const HostFeatures& features)
    : host (features)
{
    messageThread->call ([this]
    {
        if (host.instance != nullptr)
        {
            processor = &host.instance->getProcessor();
        }
        else
        {
            ownProcessor = std::make_unique<TovrinStrobeAudioProcessor>();
            processor = ownProcessor.get();
        }

        ports = lv2ports::makeTable (*processor);
        traffic = std::make_unique<PortTraffic[]> (ports.size());
        readingValues.assign (ports.size(), 0.0f);
        static_cast<juce::AudioProcessor*> (processor)->addListener (this);

        editor.reset (processor->createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->setVisible (true);
            editor->addToDesktop (0, host.parent);
            widgetHandle = editor->getWindowHandle();
        }
    });

    if (editor != nullptr && host.resize != nullptr)
        host.resize->ui_resize (host.resize->handle, editor->getWidth(), editor->getHeight());
}

Lv2Ui::~Lv2Ui()
{
    messageThread->call ([this]
    {
        static_cast<juce::AudioProcessor*> (processor)->removeListener (this);
        editor.reset();
        ownProcessor.reset();
    });
}

int Lv2Ui::portOfParameter (int parameterIndex) const noexcept
{
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].role == lv2ports::Role::parameter && ports[i].parameterIndex == parameterIndex)
            return static_cast<int> (i);

    return -1;
}

bool Lv2Ui::hostHolds (size_t port, float value) const noexcept
{
    const auto& t = traffic[port];

    if (t.hostValueKnown.load() && juce::exactlyEqual (t.hostValue.load(), value))
        return true;

    return host.instance != nullptr && juce::exactlyEqual (host.instance->followedValue (port), value);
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

    const auto plain = parameter->convertFrom0to1 (newValue);

    if (hostHolds ((size_t) port, plain))
        return;

    auto& t = traffic[(size_t) port];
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
    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto& t = traffic[i];
        const auto index = static_cast<uint32_t> (i);

        if (t.touchBegin.exchange (false, std::memory_order_acquire) && host.touch != nullptr)
            host.touch->touch (host.touch->handle, index, true);

        if (t.writePending.exchange (false, std::memory_order_acquire) && host.write != nullptr)
        {
            const auto value = t.valueToWrite.load();
            t.hostValue.store (value);
            t.hostValueKnown.store (true);
            host.write (host.controller, index, sizeof (float), 0, &value);
        }

        if (t.touchEnd.exchange (false, std::memory_order_acquire) && host.touch != nullptr)
            host.touch->touch (host.touch->handle, index, false);
    }

    return 0;
}

void Lv2Ui::portEvent (uint32_t index, uint32_t bufferSize, uint32_t format, const void* buffer)
{
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr || index >= ports.size())
        return;

    float value;
    std::memcpy (&value, buffer, sizeof (float));

    if (! std::isfinite (value))
        return;

    const auto& port = ports[index];

    if (port.role == lv2ports::Role::parameter)
    {
        traffic[index].hostValue.store (value);
        traffic[index].hostValueKnown.store (true);

        // The control follows the host's port before this returns, whether or not audio runs.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[port.parameterIndex]);

        if (parameter != nullptr)
        {
            messageThread->call ([parameter, value]
            {
                const auto normalised = parameter->convertTo0to1 (value);

                if (! juce::exactlyEqual (parameter->getValue(), normalised))
                    parameter->setValueNotifyingHost (normalised);
            });
        }

        return;
    }

    if (host.instance == nullptr && port.kind == lv2ports::Kind::controlOut && port.role != lv2ports::Role::latency)
    {
        readingValues[index] = value;
        showReading();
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

    s.valid = s.noteNumber >= 0;
    const auto numStrings = processor->currentStrings().numStrings;

    if (s.valid && stringNumber > 0 && stringNumber <= numStrings)
    {
        s.stringIndex = numStrings - stringNumber;
        s.targetNote = s.noteNumber;
        s.targetHz = s.frequencyHz / std::pow (2.0f, s.cents / 1200.0f);
    }

    processor->snapshots.publish (s);
}
