/*
 * Puts the choice of tuning and the settings of its strings on screen. A click on the selector
 * builds a menu from the processor's current state; the result either sets the tuning parameter
 * through the attachment or calls onEditStrings. The strings' editor fills its rows from the
 * processor's tuning store and writes each edit back there, then tells the host. The string
 * count's callback must store the notes before it rebuilds, because storing reads them from the
 * sliders that rebuilding deletes.
 */
#include "TuningControls.h"

#include "TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Fonts.h"
#include "lookandfeel/Palette.h"
#include "plugin/Parameters.h"
#include "plugin/TovrinStrobeAudioProcessor.h"

namespace
{
constexpr float nameFontSize = 13.0f;
constexpr int nameGap = 10;

// The parameter must already be in the processor's tree, since the lookup's result is dereferenced
// directly.
juce::RangedAudioParameter& tuningParameter (TovrinStrobeAudioProcessor& p)
{
    return *p.apvts.getParameter (ParameterIds::tuning);
}

/** The tuning's name as a player reads it: "Drop D", "Custom"; "Chromatic" for none. */
juce::String tuningName (int choice)
{
    // A choice without a fixed tuning gives null here and falls through to the two names below.
    if (const auto* tuning = tunings::fixedTuningOfChoice (choice))
        return tuning->name;
    return choice == tunings::customChoice ? "Custom" : "Chromatic";
}

// Spelled with sharps whatever the note-naming setting: note 60 gives "C4".
juce::String noteText (int note)
{
    return TovrinStrobeAudioProcessorEditor::noteName (note, false) + juce::String (TovrinStrobeAudioProcessorEditor::noteOctave (note));
}
} // namespace

//==============================================================================
TuningSelector::TuningSelector (TovrinStrobeAudioProcessor& p, int headingWidth)
    : processorRef (p),
      titleWidth (headingWidth),
      attachment (tuningParameter (p), [this] (float) { repaint(); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Tuning");
    // The callback ignores the value it is handed and only repaints; paint asks the processor for
    // the choice.
    attachment.sendInitialUpdate();
}

TuningSelector::~TuningSelector() = default;

juce::String TuningSelector::shownText() const
{
    // A tuning the instrument does not offer reads as the chromatic scale.
    const auto choice = processorRef.currentStrings().isChromatic() ? tunings::chromaticChoice : processorRef.tuningChoice();

    if (choice == tunings::chromaticChoice && ! isMouseOver())
        return {};

    // The bytes above 127 need CharPointer_UTF8, because juce::String takes a plain char pointer
    // as ASCII.
    return tuningName (choice).toUpperCase() + juce::String (juce::CharPointer_UTF8 (" \xe2\x96\xbe"));
}

void TuningSelector::paint (juce::Graphics& g)
{
    const auto text = shownText();
    if (text.isEmpty())
        return;

    // Keeps clear of the panel's heading: with a titleWidth of 100 the name starts at x = 110.
    auto area = getLocalBounds().withTrimmedLeft (titleWidth + nameGap);
    g.setColour (isMouseOver() ? tovrin::Palette::text : tovrin::Palette::panelTitle);
    g.setFont (tovrin::sansFont (nameFontSize, true).withExtraKerningFactor (0.06f));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

// IDs are shifted by one because a menu dismissed without a choice returns 0.
juce::PopupMenu TuningSelector::buildMenu() const
{
    const auto instrument = processorRef.instrumentChoice();
    const auto current = processorRef.tuningChoice();
    juce::PopupMenu menu;
    menu.addItem (tunings::chromaticChoice + 1, "Chromatic", true, current == tunings::chromaticChoice);
    menu.addSeparator();

    const auto addFamily = [&] (tunings::Family family, const char* heading)
    {
        // A heading is added with the first tuning that passes the filter, so a family with
        // nothing to offer leaves no empty section. A null heading counts as already added.
        bool headed = heading == nullptr;
        for (int choice = 1; choice < tunings::customChoice; ++choice)
        {
            // Choices between 1 and customChoice must all be fixed tunings, as the pointer is used
            // unchecked.
            const auto* tuning = tunings::fixedTuningOfChoice (choice);
            if (tuning->family != family || ! tunings::instrumentOffers (instrument, choice))
                continue;
            if (! headed)
            {
                menu.addSectionHeader (heading);
                headed = true;
            }
            juce::String name (tuning->name);
            juce::StringArray notes;
            for (int s = 0; s < tuning->numStrings; ++s)
                notes.add (noteText (tuning->notes[static_cast<size_t> (s)]));
            menu.addItem (choice + 1, name + "   " + notes.joinIntoString (" "), true, current == choice);
        }
    };

    const auto wide = instrument == static_cast<int> (tunings::Instrument::wide);
    addFamily (tunings::Family::guitar, wide ? "Guitar" : nullptr);
    addFamily (tunings::Family::bass, wide ? "Bass" : nullptr);

    menu.addSeparator();
    menu.addItem (tunings::customChoice + 1, "Custom", true, current == tunings::customChoice);
    menu.addSeparator();
    // Disabled too when a tuning is chosen that the instrument does not offer, since the current
    // strings are then chromatic.
    menu.addItem (editStringsItem, juce::String (juce::CharPointer_UTF8 ("Strings and offsets\xe2\x80\xa6")),
                  ! processorRef.currentStrings().isChromatic());
    return menu;
}

void TuningSelector::menuItemChosen (int itemId)
{
    if (itemId == editStringsItem)
    {
        if (onEditStrings)
            onEditStrings();
        return;
    }

    // Other IDs are ignored. ID 3 sets the parameter to 2, with the gesture's begin and end around
    // it so that the host sees one complete edit.
    if (itemId >= 1 && itemId <= tunings::numChoices)
        attachment.setValueAsCompleteGesture (static_cast<float> (itemId - 1));
}

void TuningSelector::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasClicked())
        return;

    // The menu outlives this call, and the selector may be deleted before the result arrives.
    juce::Component::SafePointer<TuningSelector> safe (this);
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                               [safe] (int result)
                               {
                                   if (safe != nullptr && result != 0)
                                       safe->menuItemChosen (result);
                               });
}

//==============================================================================
StringsEditor::StringsEditor (TovrinStrobeAudioProcessor& p, int tuningChoice)
    : processorRef (p), choice (tuningChoice)
{
    title.setText (tuningName (choice) + ": strings and offsets", juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centredLeft);
    title.setFont (tovrin::sansFont (14.0f, true));
    addAndMakeVisible (title);

    const auto custom = choice == tunings::customChoice;
    stringCount.setSliderStyle (juce::Slider::IncDecButtons);
    stringCount.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 22);
    stringCount.setRange (tunings::minCustomStrings, tunings::maxStrings, 1.0);
    stringCount.setValue (processorRef.tuningStore.customStringCount(), juce::dontSendNotification);
    stringCount.setTextValueSuffix (" strings");
    stringCount.onValueChange = [this]
    {
        // The new count is stored along with the notes on screen; rebuild then reads both back
        // from the store.
        storeCustomNotes();
        rebuild();
    };
    // Visibility is set here because addChildComponent leaves it alone; resized reserves a line
    // for the count only when it is visible.
    stringCount.setVisible (custom);
    addChildComponent (stringCount);

    zero.onClick = [this]
    {
        // Synchronous notification runs each changed slider's callback at once, which writes the
        // zero to the store.
        for (auto& row : rows)
            row->offset->setValue (0.0, juce::sendNotificationSync);
    };
    addAndMakeVisible (zero);

    rebuild();
}

// Deletes every row's sliders, so a row's own callback must not call this.
void StringsEditor::rebuild()
{
    rows.clear();
    auto& store = processorRef.tuningStore;
    const auto n = store.numStrings (choice);
    const auto custom = choice == tunings::customChoice;

    // String 1, the highest, first.
    for (int number = 1; number <= n; ++number)
    {
        // With six strings, string 1 has store index 5 and string 6 has index 0.
        const auto index = n - number;
        auto row = std::make_unique<Row>();
        row->number.setText (juce::String (number), juce::dontSendNotification);
        row->number.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (row->number);

        if (custom)
        {
            row->note = std::make_unique<juce::Slider> (juce::Slider::IncDecButtons, juce::Slider::TextBoxLeft);
            row->note->setRange (tunings::lowestCustomNote, tunings::highestCustomNote, 1.0);
            row->note->textFromValueFunction = [] (double v) { return noteText (juce::roundToInt (v)); };
            row->note->valueFromTextFunction = [] (const juce::String&) { return 0.0; };
            // The note's name is not parsed back, so the box stays read-only; typed text would
            // come back as 0.
            row->note->setTextBoxIsEditable (false);
            row->note->setValue (store.stringNote (choice, index), juce::dontSendNotification);
            row->note->updateText();
            row->note->onValueChange = [this] { storeCustomNotes(); };
            addAndMakeVisible (*row->note);
        }
        else
        {
            row->target.setText (noteText (store.stringNote (choice, index)), juce::dontSendNotification);
            addAndMakeVisible (row->target);
        }

        row->offset = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        row->offset->setRange (-tunings::maxOffsetCents, tunings::maxOffsetCents, 0.1);
        row->offset->setDoubleClickReturnValue (true, 0.0);
        row->offset->textFromValueFunction = [] (double v)
        { return (v > 0.0 ? "+" : "") + juce::String (v, 1) + " c"; };
        // The store holds whole tenths: 123 shows as "+12.3 c". An offset of 0 is already the
        // slider's value, so setValue changes nothing and updateText has to apply the format.
        row->offset->setValue (store.offsetTenths (choice, index) / 10.0, juce::dontSendNotification);
        row->offset->updateText();
        row->offset->onValueChange = [this, index, slider = row->offset.get()]
        {
            // Rounded, because a product just below a whole number would otherwise lose a tenth.
            processorRef.tuningStore.setOffsetTenths (choice, index, juce::roundToInt (slider->getValue() * 10.0));
            stateChanged();
        };
        addAndMakeVisible (*row->offset);
        rows.push_back (std::move (row));
    }

    const auto extra = choice == tunings::customChoice ? rowHeight : 0;
    // Six custom strings give 36 + 28 + 168 + 36 = 268. The explicit resized places the new rows
    // even when the size stays the same and setSize does nothing.
    setSize (width, 36 + extra + rowHeight * n + 36);
    resized();
}

void StringsEditor::storeCustomNotes()
{
    if (choice != tunings::customChoice)
        return;

    auto& store = processorRef.tuningStore;
    const auto count = juce::roundToInt (stringCount.getValue());
    int notes[tunings::maxStrings] {};
    const auto shown = static_cast<int> (rows.size());

    // Rows run from the highest string down; the store from the lowest up. A string added goes
    // on top, a fourth above the one below it.
    for (int i = 0; i < count; ++i)
    {
        // Going from four strings to five, i = 0 reads row 3, i = 3 reads row 0, and i = 4 gives
        // -1, so the new note is 5 semitones up, capped at the highest allowed. Going from five to
        // four leaves out row 0, the highest string. At least one row must exist, or i = 0 would
        // look below the array.
        const auto rowIndex = shown - 1 - i;
        if (rowIndex >= 0)
            notes[i] = juce::roundToInt (rows[static_cast<size_t> (rowIndex)]->note->getValue());
        else
            notes[i] = std::min (notes[i - 1] + 5, tunings::highestCustomNote);
    }

    store.setCustomStrings (notes, count);
    stateChanged();
}

// The store is not a parameter, so the host learns of an edit only through this call.
void StringsEditor::stateChanged()
{
    processorRef.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void StringsEditor::resized()
{
    auto area = getLocalBounds().reduced (10, 6);
    title.setBounds (area.removeFromTop (28));

    if (stringCount.isVisible())
        stringCount.setBounds (area.removeFromTop (rowHeight).removeFromLeft (150).reduced (0, 3));

    for (auto& row : rows)
    {
        auto r = area.removeFromTop (rowHeight).reduced (0, 2);
        row->number.setBounds (r.removeFromLeft (22));
        r.removeFromLeft (6);
        if (row->note != nullptr)
            row->note->setBounds (r.removeFromLeft (96));
        else
            row->target.setBounds (r.removeFromLeft (40));
        r.removeFromLeft (6);
        row->offset->setBounds (r);
    }

    // Taken from the bottom of what the rows leave, which rebuild's height keeps large enough for
    // the button.
    zero.setBounds (area.removeFromBottom (26).removeFromRight (110));
}

void StringsEditor::paint (juce::Graphics& g)
{
    g.fillAll (tovrin::Palette::panel);
}
