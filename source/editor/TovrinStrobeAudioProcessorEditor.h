#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TovrinStrobeAudioProcessor;

/** The tuner's window: fixed at 532 x 726. */
class TovrinStrobeAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int editorWidth = 532;
    static constexpr int editorHeight = 726;

    explicit TovrinStrobeAudioProcessorEditor (TovrinStrobeAudioProcessor& processor);
    ~TovrinStrobeAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    TovrinStrobeAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinStrobeAudioProcessorEditor)
};
