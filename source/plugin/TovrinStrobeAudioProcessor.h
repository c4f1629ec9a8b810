#pragma once

#include "Parameters.h"
#include "TuningStore.h"
#include "editor/StringStrip.h"
#include "analysis/CaptureRing.h"
#include "analysis/Decimator.h"
#include "analysis/TunerAnalysis.h"
#include "analysis/TuningSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The tuner's audio processor: passes audio through (or fades it to silence while "mute" is on),
    feeds the input to a background analysis thread while "tuner_on" is on, and publishes the
    result for the editor.

    Threads: the host's audio thread runs processBlock; the processor's own thread ("TovrinGrellAnalyzer")
    runs the analysis; everything else is called on the host's set-up or message thread.
*/
class TovrinStrobeAudioProcessor : public juce::AudioProcessor,
                                   public juce::Thread
{
public:
    TovrinStrobeAudioProcessor();
    ~TovrinStrobeAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Audio thread. Allocates nothing, takes no lock but the wake-up event's. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Audio thread: passes the audio as the framework does (fading it in over the block when the
        mute had silenced it); the analysis hears none of it, so the stream breaks there. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    /** The host has stopped processing, or jumped: the next block starts a new stretch of the
        stream. Any thread. */
    void reset() override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The analysis thread's loop. */
    void run() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Reads every complete hop waiting in the ring, analyses and publishes each. Returns the
        number of hops. Analysis thread (tests call it while that thread is stopped). */
    int analysePendingHops() noexcept;

    /** The host's "tuning" and "instrument" choices as they stand. Any thread. */
    int tuningChoice() const noexcept;
    int instrumentChoice() const noexcept;

    /** The strings a hop measures against now: none for Chromatic, or for a tuning the instrument
        does not offer. Any thread; allocates nothing. */
    tunings::StringSet currentStrings() const noexcept { return tuningStore.stringSet (tuningChoice(), instrumentChoice()); }

    /** A consistent copy of the latest result. Message thread only (the editor's timer). */
    TuningSnapshot readSnapshot() noexcept { return snapshots.read(); }

    juce::AudioProcessorValueTreeState apvts;

    // Capture and analysis state. Whatever the analysis thread owns is touched by other threads
    // only while that thread is stopped.
    static constexpr int ringCapacity = 32768;
    CaptureRing captureRing;
    double currentSampleRate = 48000.0;
    Decimator decimator;
    juce::WaitableEvent analysisWakeEvent;
    std::atomic<int> requestedInstrument { 0 };
    int appliedInstrument = -1;
    TunerAnalysis analysis;
    SnapshotExchange snapshots;
    /** The tunings' sweetening, the player's own tuning and the string held. */
    TuningStore tuningStore;
    /** The last settled reading of each string, as the window's strip shows it: kept here so
        that it outlives a closed window. Message thread only. */
    StringReadings stringReadings;

    static_assert (std::atomic<int>::is_always_lock_free);
    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (Decimator::hopSize == TunerAnalysis::defaultHopSize);

private:
    void reconfigureIfNeeded();

    /** Wakes the analysis thread when it is asked to exit. */
    struct StopWaker : juce::Thread::Listener
    {
        explicit StopWaker (juce::WaitableEvent& e) : event (e) {}
        void exitSignalSent() override { event.signal(); }
        juce::WaitableEvent& event;
    };

    StopWaker stopWaker { analysisWakeEvent };

    std::atomic<float>* a4RefParam = nullptr;
    std::atomic<float>* transposeParam = nullptr;
    std::atomic<float>* responseParam = nullptr;
    std::atomic<float>* instrumentParam = nullptr;
    std::atomic<float>* gateParam = nullptr;
    std::atomic<float>* tunerOnParam = nullptr;
    std::atomic<float>* muteParam = nullptr;
    std::atomic<float>* tuningParam = nullptr;

    float muteGain = 1.0f; ///< audio thread only: the gain at the end of the previous block
    /** Set by reset() on whatever thread the host calls it; the audio thread breaks the stream. */
    std::atomic<bool> streamBreakRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinStrobeAudioProcessor)
};
