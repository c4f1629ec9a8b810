#include "TovrinStrobeAudioProcessorEditor.h"

#include "plugin/TovrinStrobeAudioProcessor.h"

TovrinStrobeAudioProcessorEditor::TovrinStrobeAudioProcessorEditor (TovrinStrobeAudioProcessor& p)
    : AudioProcessorEditor (p), processorRef (p)
{
    setResizable (false, false);
    setSize (editorWidth, editorHeight);
}

TovrinStrobeAudioProcessorEditor::~TovrinStrobeAudioProcessorEditor() = default;

void TovrinStrobeAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101418));
}
