#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class TovrinStrobeAudioProcessor;

/** The tuning's name in the tuner panel's title bar, after its heading: a click on the title bar
    opens the menu of the instrument's tunings (Custom last) and the editor of their strings.
    In the chromatic scale it shows nothing until the pointer is over it, so the window looks as
    it did before there were tunings. */
class TuningSelector : public juce::Component
{
public:
    /** titleWidth: the part of the bar the panel's own heading takes, left of the name. */
    TuningSelector (TovrinStrobeAudioProcessor& processor, int titleWidth);
    ~TuningSelector() override;

    /** The text it shows: the tuning's name, upper case, or empty for Chromatic while not hovered. */
    juce::String shownText() const;

    /** Called when the editor of the strings should open (from the menu). */
    std::function<void()> onEditStrings;

    /** Builds the menu as a click shows it: item IDs are the choices plus one; the strings' editor
        is editStringsItem. */
    juce::PopupMenu buildMenu() const;
    static constexpr int editStringsItem = 1000;
    /** Acts on a menu result. */
    void menuItemChosen (int itemId);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    TovrinStrobeAudioProcessor& processorRef;
    int titleWidth;
    juce::ParameterAttachment attachment;
};

/** The editor of a tuning's strings, opened from the selector: an offset per string in tenths of a
    cent, and for the player's own tuning each string's note and the number of strings. Edits go
    straight to the processor's tuning store; the host is told that the state changed. */
class StringsEditor : public juce::Component
{
public:
    StringsEditor (TovrinStrobeAudioProcessor& processor, int tuningChoice);

    static constexpr int width = 300;
    static constexpr int rowHeight = 28;

    /** The sliders, from string 1 (the highest) down, for tests. */
    juce::Slider& offsetSlider (int stringNumber) { return *rows[static_cast<size_t> (stringNumber - 1)]->offset; }
    juce::Slider& noteSlider (int stringNumber) { return *rows[static_cast<size_t> (stringNumber - 1)]->note; }
    juce::Slider& stringCountSlider() { return stringCount; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    struct Row
    {
        juce::Label number;
        std::unique_ptr<juce::Slider> note; ///< the player's own tuning only
        juce::Label target;                 ///< a fixed tuning's note
        std::unique_ptr<juce::Slider> offset;
    };

    void rebuild();
    void storeCustomNotes();
    void stateChanged();

    TovrinStrobeAudioProcessor& processorRef;
    int choice;
    juce::Label title;
    juce::Slider stringCount;
    juce::TextButton zero { "Zero offsets" };
    std::vector<std::unique_ptr<Row>> rows;
};
