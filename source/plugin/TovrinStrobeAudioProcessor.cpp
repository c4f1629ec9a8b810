#include "TovrinStrobeAudioProcessor.h"

#include "editor/TovrinStrobeAudioProcessorEditor.h"

#include <cmath>

namespace
{
constexpr int threadStopTimeoutMs = 2000;
constexpr int analysisWaitMs = 50;
constexpr double fallbackSampleRate = 48000.0;
constexpr int maxSystemThreadNameLength = 15;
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
    tuningParam = apvts.getRawParameterValue (ParameterIds::tuning);

    setLatencySamples (0);

    // Asked to stop, the thread is woken at once rather than at the end of its wait.
    juce::Thread::addListener (&stopWaker);
}

TovrinStrobeAudioProcessor::~TovrinStrobeAudioProcessor()
{
    // The thread reads members that are about to be destroyed.
    stopThread (threadStopTimeoutMs);
    jassert (! isThreadRunning());
    juce::Thread::removeListener (&stopWaker);
}

const juce::String TovrinStrobeAudioProcessor::getName() const
{
    return "Tovrin Grell";
}

void TovrinStrobeAudioProcessor::prepareToPlay (double sampleRate, int)
{
    stopThread (threadStopTimeoutMs);

    currentSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : fallbackSampleRate;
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

    // Capture: the analysis hears the input as it arrived, before the mute. An offline render
    // runs faster than the analysis can follow, so nothing of it is captured; nor is anything
    // while the tuner is off. The stream breaks there, as after the host's reset, and starts
    // afresh when capture comes back, so that nothing measured before the break is shown after it.
    const auto capturing = ! isNonRealtime() && isSwitchOn (tunerOnParam);

    if (streamBreakRequested.exchange (false) || ! capturing)
        decimator.breakStream();

    if (capturing)
    {
        const auto channelsToRead = juce::jmin (numIns, buffer.getNumChannels());

        // The analysis thread has work only when a whole hop is waiting.
        if (decimator.process (buffer.getArrayOfReadPointers(), channelsToRead, numSamples, captureRing) > 0)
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

void TovrinStrobeAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    decimator.breakStream();
    juce::AudioProcessor::processBlockBypassed (buffer, midi);

    // Bypassed while muted, the audio comes back over one block rather than at once; the mute
    // fades it out again over one block when the bypass ends.
    if (! juce::exactlyEqual (muteGain, 1.0f))
    {
        const auto numSamples = buffer.getNumSamples();

        if (numSamples > 0)
        {
            for (int channel = 0; channel < getTotalNumOutputChannels() && channel < buffer.getNumChannels(); ++channel)
                buffer.applyGainRamp (channel, 0, numSamples, muteGain, 1.0f);

            muteGain = 1.0f;
        }
    }
}

void TovrinStrobeAudioProcessor::reset()
{
    streamBreakRequested.store (true);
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
    auto state = apvts.copyState();
    state.appendChild (tuningStore.toValueTree(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TovrinStrobeAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        if (xml->hasTagName (apvts.state.getType()))
        {
            auto restored = juce::ValueTree::fromXml (*xml);

            // The tunings' own part lives beside the parameters, not in their tree. A state saved
            // before there were tunings has none: everything in it is at its default.
            const auto saved = restored.getChildWithName (TuningStore::treeType);
            tuningStore.fromValueTree (saved);
            restored.removeChild (saved, nullptr);

            // A parameter the blob does not mention keeps its value: the framework would give a
            // child it has to create the parameter's default instead. So does one whose value is
            // not a finite number: a range can clamp any number, but not NaN.
            for (auto* param : getParameters())
            {
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                {
                    const auto current = ranged->convertFrom0to1 (ranged->getValue());
                    auto child = restored.getChildWithProperty ("id", ranged->paramID);

                    if (! child.isValid())
                    {
                        // ...except the tuning: a state without one is from before there were
                        // tunings, when the tuner read the chromatic scale.
                        const auto value = ranged->paramID == ParameterIds::tuning
                                               ? ranged->convertFrom0to1 (ranged->getDefaultValue())
                                               : current;
                        child = juce::ValueTree ("PARAM");
                        child.setProperty ("id", ranged->paramID, nullptr);
                        child.setProperty ("value", value, nullptr);
                        restored.appendChild (child, nullptr);
                    }
                    else if (! std::isfinite (static_cast<double> (child.getProperty ("value"))))
                    {
                        child.setProperty ("value", current, nullptr);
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

int TovrinStrobeAudioProcessor::tuningChoice() const noexcept
{
    return tuningParam != nullptr ? choiceIndex (tuningParam->load()) : tunings::chromaticChoice;
}

int TovrinStrobeAudioProcessor::instrumentChoice() const noexcept
{
    return instrumentParam != nullptr ? choiceIndex (instrumentParam->load()) : 0;
}

int TovrinStrobeAudioProcessor::analysePendingHops() noexcept
{
    int hops = 0;

    for (;;)
    {
        // After a gap in the stream, what stood before it is less than a hop: it is thrown away
        // and the frame starts afresh, so that no frame mixes two moments. Nothing measured
        // before the gap is shown from here on, even before the first hop after it.
        if (const auto beforeGap = captureRing.takeGap(); beforeGap >= 0)
        {
            captureRing.read (analysis.hopBuffer.data(), beforeGap);
            snapshots.publish (analysis.restartFrame());
            continue;
        }

        if (captureRing.getNumReady() < analysis.hopSize)
            break;

        captureRing.read (analysis.hopBuffer.data(), analysis.hopSize);

        auto params = analysis.readHopParameters (a4RefParam != nullptr ? a4RefParam->load() : 440.0f,
                                                  transposeParam != nullptr ? transposeParam->load() : 0.0f,
                                                  gateParam != nullptr ? gateParam->load() : -90.0f,
                                                  responseParam != nullptr ? responseParam->load() : 500.0f);
        params.strings = currentStrings();
        snapshots.publish (analysis.processHop (params));
        ++hops;
    }

    return hops;
}

void TovrinStrobeAudioProcessor::run()
{
    // Linux holds 15 characters of a thread's name and sets none at all when given more, so the
    // system (and a host's thread list) is given the start of ours.
    juce::Thread::setCurrentThreadName (getThreadName().substring (0, maxSystemThreadNameLength));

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
