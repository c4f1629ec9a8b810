#include "TovrinStrobeAudioProcessor.h"

#include "editor/TovrinStrobeAudioProcessorEditor.h"

#include <cmath>

namespace
{
constexpr int threadStopTimeoutMs = 2000;
constexpr int analysisWaitMs = 50;
constexpr double fallbackSampleRate = 48000.0;
} // namespace

TovrinStrobeAudioProcessor::TovrinStrobeAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      juce::Thread ("TovrinGrellAnalyzer"),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    a4RefParam = apvts.getRawParameterValue (ParameterIds::a4Ref);
    transposeParam = apvts.getRawParameterValue (ParameterIds::transpose);
    responseParam = apvts.getRawParameterValue (ParameterIds::response);
    instrumentParam = apvts.getRawParameterValue (ParameterIds::instrument);
    gateParam = apvts.getRawParameterValue (ParameterIds::gate);
    tunerOnParam = apvts.getRawParameterValue (ParameterIds::tunerOn);
    muteParam = apvts.getRawParameterValue (ParameterIds::mute);

    setLatencySamples (0);
}

TovrinStrobeAudioProcessor::~TovrinStrobeAudioProcessor()
{
    // The thread reads members that are about to be destroyed.
    stopThread (threadStopTimeoutMs);
    jassert (! isThreadRunning());
}

const juce::String TovrinStrobeAudioProcessor::getName() const
{
    return "Tovrin Grell";
}

void TovrinStrobeAudioProcessor::prepareToPlay (double sampleRate, int)
{
    stopThread (threadStopTimeoutMs);

    currentSampleRate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    decimator.prepare (currentSampleRate);
    captureRing.prepare (ringCapacity);
    analysis.prepare (decimator.analysisRate);

    appliedInstrument = -1;
    requestedInstrument.exchange (instrumentParam != nullptr ? choiceIndex (instrumentParam->load()) : 0);
    reconfigureIfNeeded();

    snapshots.publish (TuningSnapshot {});

    startThread();
}

void TovrinStrobeAudioProcessor::releaseResources()
{
    stopThread (threadStopTimeoutMs);
}

void TovrinStrobeAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();

    for (auto channel = numIns; channel < numOuts; ++channel)
        buffer.clear (channel, 0, numSamples);

    // Capture: the analysis hears the input as it arrived, before the mute.
    if (isSwitchOn (tunerOnParam))
    {
        const auto channelsToRead = juce::jmin (numIns, buffer.getNumChannels());

        if (decimator.process (buffer.getArrayOfReadPointers(), channelsToRead, numSamples, captureRing))
            analysisWakeEvent.signal();
    }

    // Mute: a change fades over exactly one block; settled states cost nothing while passing.
    const auto target = isSwitchOn (muteParam) ? 0.0f : 1.0f;

    if (juce::exactlyEqual (target, muteGain))
    {
        if (juce::exactlyEqual (target, 0.0f) && ! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    if (numSamples > 0 && ! buffer.hasBeenCleared())
        for (int channel = 0; channel < numOuts && channel < buffer.getNumChannels(); ++channel)
            buffer.applyGainRamp (channel, 0, numSamples, muteGain, target);

    muteGain = target;
}

double TovrinStrobeAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TovrinStrobeAudioProcessor::acceptsMidi() const { return false; }
bool TovrinStrobeAudioProcessor::producesMidi() const { return false; }
bool TovrinStrobeAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TovrinStrobeAudioProcessor::createEditor()
{
    return new TovrinStrobeAudioProcessorEditor (*this);
}

bool TovrinStrobeAudioProcessor::hasEditor() const { return true; }

int TovrinStrobeAudioProcessor::getNumPrograms() { return 1; }
int TovrinStrobeAudioProcessor::getCurrentProgram() { return 0; }
void TovrinStrobeAudioProcessor::setCurrentProgram (int) {}

const juce::String TovrinStrobeAudioProcessor::getProgramName (int)
{
    // VST3 hosts list the single program by name, and an unnamed one fails validation.
    return "Default";
}

void TovrinStrobeAudioProcessor::changeProgramName (int, const juce::String&) {}

void TovrinStrobeAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TovrinStrobeAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (apvts.state.getType()))
        {
            auto restored = juce::ValueTree::fromXml (*xml);

            // A parameter the blob does not mention keeps its value: the framework would give a
            // child it has to create the parameter's default instead.
            for (auto* param : getParameters())
            {
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                {
                    if (! restored.getChildWithProperty ("id", ranged->paramID).isValid())
                    {
                        juce::ValueTree child ("PARAM");
                        child.setProperty ("id", ranged->paramID, nullptr);
                        child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);
                        restored.appendChild (child, nullptr);
                    }
                }
            }

            apvts.replaceState (restored);
        }
    }

    // Whatever was restored, the analysis thread picks the current choice up at its next wake-up.
    if (instrumentParam != nullptr)
        requestedInstrument.exchange (choiceIndex (instrumentParam->load()));
}

bool TovrinStrobeAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void TovrinStrobeAudioProcessor::reconfigureIfNeeded()
{
    const auto requested = requestedInstrument.load();

    if (requested == appliedInstrument)
        return;

    appliedInstrument = requested;
    analysis.reconfigure();
}

int TovrinStrobeAudioProcessor::analysePendingHops() noexcept
{
    int hops = 0;

    while (captureRing.getNumReady() >= analysis.hopSize)
    {
        captureRing.read (analysis.hopBuffer.data(), analysis.hopSize);

        const auto params = TunerAnalysis::makeHopParameters (a4RefParam != nullptr ? a4RefParam->load() : 440.0f,
                                                              transposeParam != nullptr ? transposeParam->load() : 0.0f,
                                                              gateParam != nullptr ? gateParam->load() : -90.0f,
                                                              responseParam != nullptr ? responseParam->load() : 500.0f);
        snapshots.publish (analysis.processHop (params));
        ++hops;
    }

    return hops;
}

void TovrinStrobeAudioProcessor::run()
{
    if (threadShouldExit())
        return;

    for (;;)
    {
        analysisWakeEvent.wait (analysisWaitMs);

        if (threadShouldExit())
            return;

        if (instrumentParam != nullptr)
            requestedInstrument.exchange (choiceIndex (instrumentParam->load()));

        reconfigureIfNeeded();
        analysePendingHops();

        if (threadShouldExit())
            return;
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrinStrobeAudioProcessor();
}
