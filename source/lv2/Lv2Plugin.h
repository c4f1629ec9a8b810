#pragma once

#include "Lv2MessageThread.h"
#include "plugin/Lv2PortTable.h"
#include "plugin/TovrinStrobeAudioProcessor.h"

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <memory>
#include <vector>

/** One instance of the LV2 plug-in: the processor, driven by the host's ports.

    Threads, as LV2 defines them: the constructor, activate, deactivate, restoreState and the
    destructor in the instantiation class; connectPort and run on the audio thread; saveState on a
    thread of the host's that may run beside run(). The processor is made and destroyed on the
    library's message thread, where its listeners hear of the changes that run() makes.
*/
class Lv2Plugin
{
public:
    /** numChannels: 2 for the stereo form, 1 for the mono one. map may be null: a host that maps
        no URIs gets everything but the state. */
    Lv2Plugin (double sampleRate, int numChannels, const LV2_URID_Map* map);
    ~Lv2Plugin();

    void connectPort (uint32_t index, void* data) noexcept;
    void activate();
    void deactivate();

    /** Audio thread: follows the input ports, passes the audio through the processor and writes
        the reading to the output ports. Allocates nothing and takes no lock but the one the
        processor takes to wake its analysis thread. */
    void run (uint32_t numSamples) noexcept;

    /** The processor's state, under the key and in the form the plug-in has always saved it. */
    bool saveState (juce::MemoryBlock& state);
    /** Restores a state: the parameters it holds stand until the host moves their ports (the
        values the ports hold at the next run() are taken as they stand, not applied). */
    void restoreState (const void* data, size_t size);

    /** True while restoreState is at work: what the parameters do then is no player's doing. */
    bool isRestoring() const noexcept { return restoring.load(); }

    TovrinStrobeAudioProcessor& getProcessor() noexcept { return *processor; }

    /** The value the processor last took from a port (NaN before it took any). Any thread: the
        window compares the player's changes with it, so as not to hand the host its own value. */
    float followedValue (size_t port) const noexcept;

    LV2_URID stateKey = 0;   ///< 0 without the host's URID map
    LV2_URID stringType = 0;

private:
    /** Tells the processor's listeners (the parameter tree, the window's controls) of the values
        run() has set since the last call. Message thread. */
    void notifyChangedParameters();
    void applyParameterPort (size_t port, float value) noexcept;
    void writeReading (uint32_t numSamples) noexcept;

    juce::SharedResourcePointer<Lv2MessageThread> messageThread;
    std::unique_ptr<TovrinStrobeAudioProcessor> processor;
    /** Runs notifyChangedParameters on the message thread; made and destroyed there. */
    std::unique_ptr<juce::TimedCallback> notifier;
    std::atomic<bool> restoring { false };
    /** Set by restoreState: the next run() takes the ports' values as they stand. */
    std::atomic<bool> portsToBaseline { false };
    std::vector<lv2ports::Port> ports;
    std::vector<float*> portData;
    /** Per port: the value run() last followed (NaN before the first run). Written by run() and
        by restoreState, which the host never calls beside it. */
    std::unique_ptr<std::atomic<float>[]> followedValues;
    std::vector<juce::RangedAudioParameter*> parameterOf;
    std::vector<std::atomic<float>*> rawValueOf;
    std::unique_ptr<std::atomic<bool>[]> changedByHost;

    std::atomic<float>* tunerOnRaw = nullptr;
    double sampleRate = 48000.0;
    bool active = false;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer;
    int numChannels = 2;
    int inPorts[2] {};
    int outPorts[2] {};

    TuningSnapshot lastReading;
    std::uint32_t lastReadingSequence = 0;
    std::uint32_t previousSequence = 0;
    double samplesWithoutNewHop = 0.0;
};
