#include "TovrinStrobeAudioProcessorEditor.h"

#include "TovrinBinaryData.h"
#include "lookandfeel/Palette.h"
#include "plugin/Parameters.h"
#include "plugin/TovrinStrobeAudioProcessor.h"

#include <cmath>

namespace
{
// Layout, in pixels.
constexpr int headerHeight = 64;
constexpr int panelInset = 8;
constexpr int contentInset = 14;
constexpr int rowGap = 6;
constexpr int toggleRowHeight = 34;
constexpr int toggleRowTopGap = 4;
constexpr int toggleHeight = 24;
constexpr int steadyButtonWidth = 100;
constexpr int muteButtonWidth = 84;
constexpr int tunerOnButtonWidth = 64;
constexpr int toggleGap = 6;
constexpr int strobeSlotHeight = 232;
constexpr int strobeInset = 4;
constexpr int noteAreaHeight = 156;
constexpr int knobRowHeight = 124;
constexpr int rowInset = 4;
constexpr int knobColumnInset = 6;
constexpr int knobCaptionHeight = 20;
constexpr int knobSliderInset = 2;
constexpr int sliderRowHeight = 40;
constexpr int rowCaptionWidth = 84;

constexpr int knobTextBoxWidth = 76;
constexpr int knobTextBoxHeight = 20;
constexpr int transposeTextBoxWidth = 64;
constexpr int transposeTextBoxHeight = 24;

// Display refresh.
constexpr double largestTickSeconds = 0.1;       // a stalled timer never makes a bigger step
constexpr float beatSmoothing = 0.2f;            // per tick, toward a valid snapshot's offsetHz
constexpr float beatDecay = 0.96f;               // per tick, without a valid snapshot
constexpr float lowestDetuneFrequencyHz = 20.0f; // at or below this there is no detune reading
constexpr float fullScaleDetune = 0.0145f;       // relative detune for deviation +-1 (about 25 cents)
constexpr float detuneTimeConstant = 0.22f;      // seconds
constexpr float baseBrightness = 0.55f;
constexpr float brightnessPerClarity = 0.45f;
constexpr float lowestBrightness = 0.4f;
constexpr float silenceBeforeDark = 0.7f;  // seconds without a valid snapshot
constexpr float brightnessAttack = 0.25f;  // per tick
constexpr float brightnessRelease = 0.04f; // per tick
constexpr float bandSpeedOfTopBand = 0.5f; // times the beat frequency; each band below is twice as fast
constexpr float largestBandStep = 0.22f;   // cycles per tick
} // namespace

TovrinStrobeAudioProcessorEditor::TovrinStrobeAudioProcessorEditor (TovrinStrobeAudioProcessor& p)
    : AudioProcessorEditor (p), processorRef (p)
{
    setLookAndFeel (&lookAndFeel);

    logo = juce::ImageCache::getFromMemory (TovrinBinaryData::kestrune_logo_small_png,
                                            TovrinBinaryData::kestrune_logo_small_pngSize);

    addAndMakeVisible (strobeView);

    setupKnob (referenceKnob, "Reference A4", ParameterIds::a4Ref);
    setupKnob (responseKnob, "Response", ParameterIds::response);
    setupKnob (gateKnob, "Input Gate", ParameterIds::gate);

    transposeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    transposeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, transposeTextBoxWidth, transposeTextBoxHeight);
    addAndMakeVisible (transposeSlider);
    transposeAttachment = std::make_unique<SliderAttachment> (processorRef.apvts, ParameterIds::transpose, transposeSlider);

    transposeCaption.setText ("Transpose", juce::dontSendNotification);
    transposeCaption.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (transposeCaption);

    struct Switch
    {
        juce::ToggleButton& button;
        std::unique_ptr<ButtonAttachment>& attachment;
        const char* text;
        const char* tooltip;
        const char* parameterId;
    };

    const Switch switches[] = {
        { tunerOnButton, tunerOnAttachment, "ON", "Tuner on/off. Off parks the analyzer; audio still passes.", ParameterIds::tunerOn },
        { muteButton, muteAttachment, "MUTE", "Silence the output while tuning. The tuner still hears you.", ParameterIds::mute },
        { steadyButton, steadyAttachment, "STEADY",
          "Hold one colour. The bar still scrolls to show sharp/flat, it just stops changing colour - easier to leave on screen while you play.",
          ParameterIds::steadyColour },
    };

    for (const auto& s : switches)
    {
        s.button.setButtonText (s.text);
        s.button.setTooltip (s.tooltip);
        addAndMakeVisible (s.button);
        s.attachment = std::make_unique<ButtonAttachment> (processorRef.apvts, s.parameterId, s.button);
    }

    noteLabelBox.addItemList ({ "Sharps", "Flats" }, 1);
    addAndMakeVisible (noteLabelBox);
    noteLabelAttachment = std::make_unique<ComboBoxAttachment> (processorRef.apvts, ParameterIds::noteLabel, noteLabelBox);

    noteLabelCaption.setText ("Labels", juce::dontSendNotification);
    noteLabelCaption.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (noteLabelCaption);

    setSize (editorWidth, editorHeight);
    setResizable (false, false);

    refreshLayout();

    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (timerIntervalMs);
}

TovrinStrobeAudioProcessorEditor::~TovrinStrobeAudioProcessorEditor()
{
    // No tick may reach a half-destroyed window, and no component may outlive its look and feel
    // while still pointing at it.
    stopTimer();
    setLookAndFeel (nullptr);
}

void TovrinStrobeAudioProcessorEditor::setupKnob (Knob& knob, const juce::String& captionText, const juce::String& parameterId)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, knobTextBoxHeight);
    addAndMakeVisible (knob.slider);
    knob.attachment = std::make_unique<SliderAttachment> (processorRef.apvts, parameterId, knob.slider);

    knob.caption.setText (captionText, juce::dontSendNotification);
    knob.caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (knob.caption);
}

void TovrinStrobeAudioProcessorEditor::refreshLayout()
{
    for (auto* knob : { &referenceKnob, &responseKnob, &gateKnob })
    {
        knob->slider.setVisible (true);
        knob->caption.setVisible (true);
    }

    transposeSlider.setVisible (true);
    transposeCaption.setVisible (true);
    noteLabelBox.setVisible (true);
    noteLabelCaption.setVisible (true);

    resized();
    repaint();
}

void TovrinStrobeAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (tovrin::Palette::background);
}

void TovrinStrobeAudioProcessorEditor::resized()
{
    // Every cut takes at most what is left and every inset clamps at zero, so a small window
    // squeezes the rows instead of producing negative sizes.
    auto area = getLocalBounds();
    area.removeFromTop (headerHeight);

    panelArea = area.reduced (panelInset);
    auto content = panelArea.reduced (contentInset, 0);

    auto toggleRow = content.removeFromTop (toggleRowHeight);
    toggleRow.removeFromTop (toggleRowTopGap);
    steadyButton.setBounds (toggleRow.removeFromRight (steadyButtonWidth).withSizeKeepingCentre (steadyButtonWidth, toggleHeight));
    toggleRow.removeFromRight (toggleGap);
    muteButton.setBounds (toggleRow.removeFromRight (muteButtonWidth).withSizeKeepingCentre (muteButtonWidth, toggleHeight));
    toggleRow.removeFromRight (toggleGap);
    tunerOnButton.setBounds (toggleRow.removeFromRight (tunerOnButtonWidth).withSizeKeepingCentre (tunerOnButtonWidth, toggleHeight));

    content.removeFromTop (rowGap);
    strobeView.setBounds (content.removeFromTop (strobeSlotHeight).reduced (0, strobeInset));

    content.removeFromTop (rowGap);
    noteArea = content.removeFromTop (noteAreaHeight);

    auto knobRow = content.removeFromTop (knobRowHeight).reduced (0, rowInset);
    const auto columnWidth = knobRow.getWidth() / 3;

    const auto placeKnob = [] (Knob& knob, juce::Rectangle<int> column)
    {
        column = column.reduced (knobColumnInset, 0);
        knob.caption.setBounds (column.removeFromTop (knobCaptionHeight));
        knob.slider.setBounds (column.reduced (knobSliderInset));
    };

    placeKnob (referenceKnob, knobRow.removeFromLeft (columnWidth));
    placeKnob (responseKnob, knobRow.removeFromLeft (columnWidth));
    placeKnob (gateKnob, knobRow);

    auto transposeRow = content.removeFromTop (sliderRowHeight).reduced (0, rowInset);
    transposeCaption.setBounds (transposeRow.removeFromLeft (rowCaptionWidth));
    transposeSlider.setBounds (transposeRow);

    auto labelsRow = content.removeFromTop (sliderRowHeight).reduced (0, rowInset);
    noteLabelCaption.setBounds (labelsRow.removeFromLeft (rowCaptionWidth));
    noteLabelBox.setBounds (labelsRow);
}

void TovrinStrobeAudioProcessorEditor::timerCallback()
{
    tick (juce::Time::getMillisecondCounterHiRes());
}

void TovrinStrobeAudioProcessorEditor::tick (double nowMs)
{
    const auto dt = juce::jlimit (0.0, largestTickSeconds, (nowMs - lastTickMs) / 1000.0);
    lastTickMs = nowMs;

    const auto tunerOn = isSwitchOn (processorRef.apvts.getRawParameterValue (ParameterIds::tunerOn));
    const auto holdColour = isSwitchOn (processorRef.apvts.getRawParameterValue (ParameterIds::steadyColour));

    // Switched off, the analysis is parked: show the blank result and leave the processor alone.
    const auto snapshot = tunerOn ? processorRef.readSnapshot() : TuningSnapshot {};

    refresh (static_cast<float> (dt), snapshot, holdColour);
}

void TovrinStrobeAudioProcessorEditor::refresh (float dt, const TuningSnapshot& snapshot, bool holdColour)
{
    auto& view = strobeView;

    displaySnapshot = snapshot;
    view.holdColour = holdColour;
    view.steady = snapshot.steady;

    // Beat: smoothed per tick, independent of dt; without a pitch the bands coast to rest.
    if (snapshot.valid)
        view.smoothedOffsetHz += beatSmoothing * (snapshot.offsetHz - view.smoothedOffsetHz);
    else
        view.smoothedOffsetHz *= beatDecay;

    // Detune relative to the played frequency; no reading from a missing or absurd frequency.
    auto relativeDetune = 0.0f;

    if (snapshot.frequencyHz > lowestDetuneFrequencyHz && std::isfinite (snapshot.frequencyHz))
        relativeDetune = view.smoothedOffsetHz / snapshot.frequencyHz;

    const auto deviationTarget = snapshot.steady ? 0.0f : juce::jlimit (-1.0f, 1.0f, relativeDetune / fullScaleDetune);
    view.deviation += (1.0f - std::exp (-dt / detuneTimeConstant)) * (deviationTarget - view.deviation);

    // Brightness: held for a moment after the last pitch, then dark.
    const auto brightnessFromClarity = juce::jlimit (lowestBrightness, 1.0f, baseBrightness + brightnessPerClarity * snapshot.clarity);
    auto brightnessTarget = brightnessFromClarity;

    if (snapshot.valid)
    {
        view.silentSeconds = 0.0f;
    }
    else
    {
        view.silentSeconds += dt;

        if (view.silentSeconds >= silenceBeforeDark)
            brightnessTarget = 0.0f;
    }

    const auto rate = brightnessTarget > view.brightness ? brightnessAttack : brightnessRelease;
    view.brightness += rate * (brightnessTarget - view.brightness);

    // Bands: 0.5, 1, 2, 4 and 8 times the beat, never more than 0.22 of a cycle per tick.
    for (int i = 0; i < StrobeView::numBands; ++i)
    {
        const auto bandSpeed = static_cast<float> (1 << i);
        const auto step = juce::jlimit (-largestBandStep, largestBandStep, bandSpeed * view.smoothedOffsetHz * bandSpeedOfTopBand * dt);
        const auto p = view.bandPhase[(size_t) i] + step;
        view.bandPhase[(size_t) i] = p - std::floor (p);
    }

    view.repaint();
    repaint (noteArea);
}
