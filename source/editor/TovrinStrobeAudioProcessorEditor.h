#pragma once

#include "editor/StrobeView.h"
#include "editor/StringStrip.h"
#include "editor/TuningControls.h"
#include "analysis/TuningSnapshot.h"
#include "lookandfeel/TovrinLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

class TovrinStrobeAudioProcessor;

/** The tuner's window, fixed at 532 x 726: a painted header, the three switches, the strobe band,
    the note read-out area, three knobs, the transpose slider and the note-naming box. Every control
    but the strobe band is attached to its parameter; "instrument" has no control here.

    Every 16 ms its timer copies the processor's latest result and moves the strobe band.
    Message thread only.
*/
class TovrinStrobeAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int editorWidth = 532;
    static constexpr int editorHeight = 726;
    static constexpr int timerIntervalMs = 16;

    explicit TovrinStrobeAudioProcessorEditor (TovrinStrobeAudioProcessor& processor);
    ~TovrinStrobeAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** One display refresh as the timer runs it, for a tick at nowMs on the
        juce::Time::getMillisecondCounterHiRes clock: measures the interval since the previous
        tick (clamped to 0 .. 0.1 s), reads "tuner_on" and "steady_colour", takes the processor's
        latest snapshot while the tuner is on (the blank one, without reading, while it is off)
        and calls refresh. When no new hop has come for a quarter of a second, the latest snapshot
        is shown as a hop without pitch. Message thread.
    */
    void tick (double nowMs);

    /** The display update of one tick of dtSeconds with the given snapshot: keeps the snapshot
        for the read-out, eases the strobe band's speed, brightness and detune, advances the five
        band phases and asks for the repaints: the strobe band and the note area on every tick,
        the steady lamp when the steady flag changes. A snapshot holding a number that is not
        finite is shown as no reading. Message thread.
    */
    void refresh (float dtSeconds, const TuningSnapshot& snapshot, bool holdColour);

    /** A snapshot as a hop without pitch would leave it: the note and frequency kept, no
        clarity, no offset, neither valid nor steady, no strum. */
    static TuningSnapshot withoutPitch (const TuningSnapshot& snapshot) noexcept;

    /** The snapshot itself when all its numbers are finite (a strum's string whose reading is
        not finite then counts as not measured); otherwise no reading, with every number finite. */
    static TuningSnapshot displayable (const TuningSnapshot& snapshot) noexcept;

    /** The snapshot of the latest tick, which paint shows. */
    const TuningSnapshot& getDisplaySnapshot() const noexcept { return displaySnapshot; }

    /** The time of the latest tick (or of the end of construction), in milliseconds. */
    double getLastTickMs() const noexcept { return lastTickMs; }

    /** The steady lamp with its halo, at the header's right end. */
    juce::Rectangle<int> lampArea() const noexcept;

    /** The "STRUM" tag in the note area, above the string's name, while the latest tick's
        snapshot is a strum in a tuning; empty otherwise. */
    juce::Rectangle<int> strumTagArea() const;

    /** The content panel below the header, as laid out by resized. */
    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }

    /** The area of the note read-out, as laid out by resized. */
    juce::Rectangle<int> getNoteArea() const noexcept { return noteArea; }

    /** The texts of the note read-out. */
    struct NoteReadout
    {
        juce::String name;      ///< "--" without a note
        juce::String octave;    ///< empty without a note
        juce::String cents;     ///< whole cents with their sign and "¢"; empty unless the reading is valid
        juce::String frequency; ///< one decimal place and " Hz"; empty unless the reading is valid
        /** In a tuning: "string 6 · D2", the string measured against; empty otherwise. The name
            and octave are then the string's target, and beyond the strobe's reach the cents give
            way to the semitones to turn ("-2 semitones"). */
        juce::String string;
    };

    /** What the read-out shows for a snapshot, in a tuning of numStrings strings (0 for none). */
    static NoteReadout noteReadout (const TuningSnapshot& snapshot, bool flats, int numStrings);

    /** What the read-out shows for a snapshot, with flat or sharp note names. */
    static NoteReadout noteReadout (const TuningSnapshot& snapshot, bool flats);

    /** The name of MIDI note n's pitch class ("C" .. "B"), with sharps or flats; any n, negative too. */
    static juce::String noteName (int n, bool flats);

    /** The octave of MIDI note n in scientific pitch notation: note 60 is in octave 4, note 0 in -1. */
    static int noteOctave (int n);

    /** Draws text in r, centred left in the current font, raised off the background: two dark
        shadows below right and a faint light edge above left, then the text itself in colour. */
    static void drawEmbossedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Colour colour);

    /** Draws a titled content panel in r: raised face, violet marker, heading and a rule below it.
        The face's fill leaves out `covered`, which something opaque covers later. */
    static void drawPanel (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title, juce::Rectangle<int> covered = {});

    /** Replaces the header's logo; with an invalid image the header shows none. Message thread. */
    void setLogo (const juce::Image& image)
    {
        logo = image;
        headerImage = {};
        repaint();
    }

    /** Draws the header in its rectangle (at the window's top left) with drawing calls, as paint
        shows it: band, scan lines, rules, logo, brand words, version and tagline. */
    void drawHeader (juce::Graphics& g, juce::Rectangle<int> header) const;

    /** The tuning's name in the panel's title bar, its strings' strip and their readings. */
    TuningSelector& getTuningSelector() noexcept { return tuningSelector; }
    StringStrip& getStringStrip() noexcept { return stringStrip; }
    const StringReadings& getStringReadings() const noexcept;

    /** Opens the editor of the current tuning's strings beside the selector; returns it (owned by
        its call-out box), or null in the chromatic scale. */
    StringsEditor* openStringsEditor();
    /** Closes that editor if it is open. */
    void closeStringsEditor();

    /** The strobe band, whose fields the refresh writes. */
    const StrobeView& getStrobeView() const noexcept { return strobeView; }
    StrobeView& getStrobeView() noexcept { return strobeView; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    /** A rotary knob with the caption above it; the attachment goes before the controls. */
    struct Knob
    {
        juce::Slider slider;
        juce::Label caption { {}, {} };
        std::unique_ptr<SliderAttachment> attachment;
    };

    void timerCallback() override;

    /** The header as drawHeader draws it; a software-rendered window copies it from headerImage. */
    void paintHeader (juce::Graphics& g, juce::Rectangle<int> header);

    /** The note's name and octave, the cents and the frequency of displaySnapshot, in noteArea. */
    void paintNoteReadout (juce::Graphics& g);

    /** The lamp at the header's right end, lit with a halo while the reading is steady. */
    void paintSteadyLamp (juce::Graphics& g);

    void setupKnob (Knob& knob, const juce::String& captionText, const juce::String& parameterId);
    void refreshLayout();

    TovrinStrobeAudioProcessor& processorRef;

    tovrin::LookAndFeel lookAndFeel;
    juce::Image logo;
    juce::Image headerImage; ///< the header drawn at headerImageScale pixels a point; null until painted
    float headerImageScale = 0.0f;
    StrobeView strobeView;
    TuningSnapshot displaySnapshot;
    double lastTickMs = 0.0;
    std::uint32_t lastSnapshotSequence = 0; ///< the processor's counter at the newest hop seen
    double secondsWithoutNewHop = 0.0;

    Knob referenceKnob;
    Knob responseKnob;
    Knob gateKnob;

    juce::Slider transposeSlider;
    std::unique_ptr<SliderAttachment> transposeAttachment;
    juce::Label transposeCaption { {}, {} };

    juce::ComboBox noteLabelBox { {} };
    std::unique_ptr<ComboBoxAttachment> noteLabelAttachment;

    juce::Rectangle<int> panelArea;

    juce::ToggleButton tunerOnButton;
    juce::ToggleButton muteButton;
    juce::ToggleButton steadyButton;
    std::unique_ptr<ButtonAttachment> tunerOnAttachment;
    std::unique_ptr<ButtonAttachment> muteAttachment;
    std::unique_ptr<ButtonAttachment> steadyAttachment;

    juce::Label noteLabelCaption { {}, {} };

    juce::Rectangle<int> noteArea;

    TuningSelector tuningSelector;
    StringStrip stringStrip;
    /** The strings' editor's box while it is open (the framework owns it and deletes it once it
        is dismissed); closed with the window. */
    juce::Component::SafePointer<juce::CallOutBox> stringsEditorBox;
    /** The strings the analysis measures against now (none for Chromatic), read each tick. */
    tunings::StringSet currentStrings;
    int currentTuning = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrinStrobeAudioProcessorEditor)
};
