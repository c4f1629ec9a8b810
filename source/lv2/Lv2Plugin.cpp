#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
/** The framework is told no block is longer than this; the processor handles any length. */
constexpr int nominalBlockSize = 4096;
/** How often the processor's listeners hear of the values the host's ports set. */
constexpr int notifyRateHz = 30;
/** Without a new hop for this long (a stopped host, a bounce), the reading ports show none. */
constexpr double staleAfterSeconds = 0.25;

/** The state's one property: the key the plug-in's state has always been saved under. */
const char* const stateKeyUri = TOVRIN_LV2_URI ":StateString";

bool isParameter (const lv2ports::Port& p) noexcept
{
    return p.role == lv2ports::Role::parameter && p.parameterIndex >= 0;
}
} // namespace

Lv2Plugin::Lv2Plugin (double rate, int channels, const LV2_URID_Map* map)
    : sampleRate (rate > 0.0 && std::isfinite (rate) ? rate : 48000.0),
      numChannels (channels == 1 ? 1 : 2)
{
    if (map != nullptr)
    {
        stateKey = map->map (map->handle, stateKeyUri);
        stringType = map->map (map->handle, LV2_ATOM__String);
    }

    messageThread->call ([this]
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        processor = std::make_unique<TovrinStrobeAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        if (numChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor->setBusesLayout (mono);
        }
    });

    ports = lv2ports::makeTable (*processor, numChannels);
    portData.assign (ports.size(), nullptr);
    followedValues = std::make_unique<std::atomic<float>[]> (ports.size());
    parameterOf.assign (ports.size(), nullptr);
    rawValueOf.assign (ports.size(), nullptr);
    changedByHost = std::make_unique<std::atomic<bool>[]> (ports.size());

    const auto& parameters = processor->getParameters();
    int numIns = 0, numOuts = 0;

    for (size_t i = 0; i < ports.size(); ++i)
    {
        followedValues[i].store (std::numeric_limits<float>::quiet_NaN());
        changedByHost[i].store (false);

        if (isParameter (ports[i]))
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[ports[i].parameterIndex]);
            parameterOf[i] = ranged;
            rawValueOf[i] = processor->apvts.getRawParameterValue (ranged->paramID);
        }
        else if (ports[i].kind == lv2ports::Kind::audioIn && numIns < numChannels)
        {
            inPorts[numIns++] = static_cast<int> (i);
        }
        else if (ports[i].kind == lv2ports::Kind::audioOut && numOuts < numChannels)
        {
            outPorts[numOuts++] = static_cast<int> (i);
        }
    }

    tunerOnRaw = processor->apvts.getRawParameterValue (ParameterIds::tunerOn);
    midi.ensureSize (1);

    messageThread->call ([this]
    {
        notifier = std::make_unique<juce::TimedCallback> ([this] { notifyChangedParameters(); });
        notifier->startTimerHz (notifyRateHz);
    });
}

Lv2Plugin::~Lv2Plugin()
{
    messageThread->call ([this]
    {
        notifier.reset();
        processor.reset();
    });
}

void Lv2Plugin::connectPort (uint32_t index, void* data) noexcept
{
    if (index < portData.size())
        portData[index] = static_cast<float*> (data);
}

void Lv2Plugin::activate()
{
    processor->setRateAndBufferSizeDetails (sampleRate, nominalBlockSize);
    processor->prepareToPlay (sampleRate, nominalBlockSize);
    samplesWithoutNewHop = 0.0;
    active = true;
}

void Lv2Plugin::deactivate()
{
    active = false;
    processor->releaseResources();
}

float Lv2Plugin::followedValue (size_t port) const noexcept
{
    return port < ports.size() ? followedValues[port].load (std::memory_order_relaxed)
                               : std::numeric_limits<float>::quiet_NaN();
}

void Lv2Plugin::applyParameterPort (size_t port, float value) noexcept
{
    auto* parameter = parameterOf[port];
    // A toggle is on above zero, as LV2 has it.
    const auto normalised = ports[port].toggled ? (value > 0.0f ? 1.0f : 0.0f) : parameter->convertTo0to1 (value);
    parameter->setValue (normalised);

    // What the processor reads, at once; the parameter's listeners hear of it on the message thread.
    rawValueOf[port]->store (parameter->convertFrom0to1 (normalised));
    changedByHost[port].store (true, std::memory_order_release);
}

void Lv2Plugin::run (uint32_t numSamples) noexcept
{
    auto enabled = true;
    auto freeWheeling = false;
    const auto baseline = portsToBaseline.exchange (false);

    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto* data = portData[i];

        if (data != nullptr && ports[i].role == lv2ports::Role::latency)
            *data = 0.0f;

        if (data == nullptr || ports[i].kind != lv2ports::Kind::controlIn)
            continue;

        const auto value = *data;

        // Above zero is on, as LV2 has it; a bypass port that is not a number bypasses nothing.
        if (ports[i].role == lv2ports::Role::enabled)
            enabled = ! (value <= 0.0f);
        else if (ports[i].role == lv2ports::Role::freeWheeling)
            freeWheeling = value > 0.0f;
        else if (isParameter (ports[i]) && std::isfinite (value)
                 && ! juce::exactlyEqual (value, followedValues[i].load (std::memory_order_relaxed)))
        {
            // Only a port that moves is followed: a value restored from a state stands until then.
            followedValues[i].store (value, std::memory_order_relaxed);

            if (! baseline)
                applyParameterPort (i, value);
        }
    }

    const float* in[2] {};
    float* out[2] {};

    for (int channel = 0; channel < numChannels; ++channel)
    {
        in[channel] = portData[(size_t) inPorts[channel]];
        out[channel] = portData[(size_t) outPorts[channel]];

        if (in[channel] == nullptr || out[channel] == nullptr)
            return;
    }

    // The processor works in place on the output buffers. A host may hand one buffer for an input
    // and an output, the same channel's or, crossed, the other's: each input is read before its
    // buffer is written.
    if (numChannels == 2 && out[0] == in[1] && out[1] == in[0])
    {
        std::swap_ranges (out[0], out[0] + numSamples, out[1]);
    }
    else
    {
        const auto firstChannel = numChannels == 2 && out[0] == in[1] ? 1 : 0;

        for (int i = 0; i < numChannels; ++i)
        {
            const auto channel = (firstChannel + i) % numChannels;

            if (in[channel] != out[channel])
                std::memmove (out[channel], in[channel], sizeof (float) * numSamples);
        }
    }

    if (! active)
        return;

    buffer.setDataToReferTo (out, numChannels, static_cast<int> (numSamples));
    processor->setNonRealtime (freeWheeling);

    if (enabled)
        processor->processBlock (buffer, midi);
    else
        processor->processBlockBypassed (buffer, midi);

    writeReading (numSamples);
}

void Lv2Plugin::writeReading (uint32_t numSamples) noexcept
{
    auto snapshot = processor->snapshots.read (lastReading, lastReadingSequence);

    if (lastReadingSequence != previousSequence)
    {
        previousSequence = lastReadingSequence;
        samplesWithoutNewHop = 0.0;
    }
    else
    {
        samplesWithoutNewHop += numSamples;
    }

    if (! isSwitchOn (tunerOnRaw) || samplesWithoutNewHop >= staleAfterSeconds * sampleRate)
        snapshot = lv2ports::noReading();

    const auto numStrings = processor->currentStrings().numStrings;

    for (size_t i = 0; i < ports.size(); ++i)
        if (portData[i] != nullptr && lv2ports::isReading (ports[i]))
            *portData[i] = lv2ports::readingValue (ports[i].role, snapshot, numStrings);
}

void Lv2Plugin::notifyChangedParameters()
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    for (size_t i = 0; i < ports.size(); ++i)
    {
        auto* parameter = parameterOf[i];

        if (parameter == nullptr || ! changedByHost[i].exchange (false, std::memory_order_acquire))
            continue;

        // The processor already reads the new value; the saved state's copy of it is written
        // here, since the parameter tree takes no news of a value its raw copy already holds.
        auto child = processor->apvts.state.getChildWithProperty ("id", parameter->paramID);

        if (child.isValid())
            child.setProperty ("value", rawValueOf[i]->load(), nullptr);

        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
}

bool Lv2Plugin::saveState (juce::MemoryBlock& state)
{
    // On the message thread, where the parameter tree learns of the ports' latest values first.
    messageThread->call ([this, &state]
    {
        notifyChangedParameters();
        processor->getStateInformation (state);
    });

    return state.getSize() > 0;
}

void Lv2Plugin::restoreState (const void* data, size_t size)
{
    restoring.store (true);

    messageThread->call ([this, data, size]
    {
        notifyChangedParameters();
        processor->setStateInformation (data, static_cast<int> (juce::jmin (size, (size_t) std::numeric_limits<int>::max())));
    });

    // Whatever the ports hold at the next run() (a host may connect them only after this, or set
    // them from the same session) is taken as it stands: the restored values stand until a port
    // moves after that.
    portsToBaseline.store (true);
    restoring.store (false);
}
