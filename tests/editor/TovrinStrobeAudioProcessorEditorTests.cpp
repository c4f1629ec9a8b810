/*
 * Builds the tuner's window on a real processor and checks its size, child order, texts, layout,
 * parameter links, tunings and what it leaves on the heap once closed. The Editor fixture owns
 * both objects, and its tests find most controls by their place among the window's children.
 * Values go in through parameters, controls or a made-up snapshot handed to refresh, and are read
 * back from the other side: the control, the parameter, the readout or the tuning store. The
 * lifetime tests create their windows through the processor instead, since closing them is what
 * they test.
 */
#include "TovrinBinaryData.h"
#include "editor/StrobeView.h"
#include "editor/TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/TovrinLookAndFeel.h"
#include "plugin/TovrinStrobeAudioProcessor.h"
#include "support/HeapGrowth.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using testing_helpers::getRaw;
using testing_helpers::setRaw;

// The editor's children in the order the window adds them.
enum Child
{
    // The enumerators double as child indices from 0, so a control inserted into the window in the
    // middle shifts those after it, and must be inserted here at the same place.
    strobe,
    referenceSlider,
    referenceCaption,
    responseSlider,
    responseCaption,
    gateSlider,
    gateCaption,
    transposeSlider,
    transposeCaption,
    tunerOnButton,
    muteButton,
    steadyButton,
    noteLabelBox,
    noteLabelCaption,
    tuningSelector,
    stringStrip,
    // Comes out as 16, the number of controls before it, and is compared with the window's child
    // count. New entries belong above it.
    numChildren
};

// Fetches a child by index as the type the test expects. The cast gives null for a child of
// another type, and the exception then fails that test with the index in its message, where using
// the null pointer would bring down the whole run.
template <typename ComponentType>
ComponentType& child (TovrinStrobeAudioProcessorEditor& editor, Child index)
{
    auto* c = dynamic_cast<ComponentType*> (editor.getChildComponent (index));
    if (c == nullptr)
        throw std::runtime_error ("child " + std::to_string (index) + " is not of the expected kind");
    return *c;
}

class Editor : public testing::Test
{
protected:
    // Declared before the editor, which is built on a reference to it. Members are destroyed in
    // reverse order, so the window and its parameter attachments go while the processor still
    // exists.
    TovrinStrobeAudioProcessor processor;
    TovrinStrobeAudioProcessorEditor editor { processor };
};

TEST_F (Editor, IsAFixedWindowOf532By726)
{
    EXPECT_EQ (editor.getWidth(), 532);
    EXPECT_EQ (editor.getHeight(), 726);
    EXPECT_FALSE (editor.isResizable());

    // JUCE adds the drag corner of a resizable window as a child component, so a search of the
    // children shows that there is none.
    for (auto* c : editor.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (c), nullptr);
}

TEST_F (Editor, BuildsItsControlsInOrderWithTheirStylesTextsAndTooltips)
{
    ASSERT_EQ (editor.getNumChildComponents(), static_cast<int> (numChildren));
    // The view leaves transparent pixels in its margin outside the frame. An opaque component
    // promises to fill its whole bounds, and JUCE would then not paint the window behind that
    // margin.
    EXPECT_FALSE (child<StrobeView> (editor, strobe).isOpaque());

    struct SliderCase
    {
        Child index;
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition box;
        int boxWidth, boxHeight;
    };
    const SliderCase sliders[] = {
        { referenceSlider, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 76, 20 },
        { responseSlider, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 76, 20 },
        { gateSlider, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 76, 20 },
        { transposeSlider, juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 64, 24 },
    };

    for (const auto& s : sliders)
    {
        // The trace prints the enumerator as its number, so a failure under 7 is the transpose
        // slider's.
        SCOPED_TRACE (s.index);
        auto& slider = child<juce::Slider> (editor, s.index);
        EXPECT_EQ (slider.getSliderStyle(), s.style);
        EXPECT_EQ (slider.getTextBoxPosition(), s.box);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), s.boxWidth);
        EXPECT_EQ (slider.getTextBoxHeight(), s.boxHeight);
        EXPECT_TRUE (slider.isVisible());
    }

    struct LabelCase
    {
        Child index;
        const char* text;
        juce::Justification justification;
    };
    const LabelCase labels[] = {
        { referenceCaption, "Reference A4", juce::Justification::centred },
        { responseCaption, "Response", juce::Justification::centred },
        { gateCaption, "Input Gate", juce::Justification::centred },
        { transposeCaption, "Transpose", juce::Justification::centredLeft },
        { noteLabelCaption, "Labels", juce::Justification::centredLeft },
    };

    for (const auto& l : labels)
    {
        SCOPED_TRACE (l.text);
        auto& label = child<juce::Label> (editor, l.index);
        EXPECT_EQ (label.getText(), l.text);
        EXPECT_EQ (label.getJustificationType(), l.justification);
        EXPECT_TRUE (label.getName().isEmpty());
        EXPECT_TRUE (label.isVisible());
    }

    struct ButtonCase
    {
        Child index;
        const char* text;
        const char* tooltip;
    };
    const ButtonCase buttons[] = {
        { tunerOnButton, "ON", "Tuner on/off. Off parks the analyzer; audio still passes." },
        { muteButton, "MUTE", "Silence the output while tuning. The tuner still hears you." },
        { steadyButton, "STEADY", "Hold one colour. The bar still scrolls to show sharp/flat, it just stops changing colour - easier to leave on screen while you play." },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.text);
        auto& button = child<juce::ToggleButton> (editor, b.index);
        EXPECT_EQ (button.getButtonText(), b.text);
        EXPECT_EQ (button.getTooltip(), b.tooltip);
    }

    // JUCE keeps item id 0 for "nothing selected", so ids start at 1 while the parameter counts
    // from 0: "Flats" is item index 1, id 2, parameter value 1.
    auto& box = child<juce::ComboBox> (editor, noteLabelBox);
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "Sharps");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemText (1), "Flats");
    EXPECT_EQ (box.getItemId (1), 2);
}

TEST_F (Editor, EveryChildDrawsWithTheTunersLookAndFeel)
{
    // A component without a look and feel of its own takes its parent's, so comparing addresses
    // shows that the children draw with the window's very object and not just one of the same
    // type.
    auto* lookAndFeel = dynamic_cast<tovrin::LookAndFeel*> (&editor.getLookAndFeel());
    ASSERT_NE (lookAndFeel, nullptr);

    for (auto* c : editor.getChildren())
        EXPECT_EQ (&c->getLookAndFeel(), lookAndFeel);

    // No child has colours of its own.
    EXPECT_EQ (child<juce::Label> (editor, referenceCaption).findColour (juce::Label::textColourId), tovrin::Palette::text);
    // findColour looks at the colours set on the component before it asks the look and feel, so a
    // colour set directly on a control would turn up here in place of the palette's.
    EXPECT_EQ (child<juce::Slider> (editor, gateSlider).findColour (juce::Slider::textBoxTextColourId), tovrin::Palette::textBoxText);
    EXPECT_EQ (child<juce::ComboBox> (editor, noteLabelBox).findColour (juce::ComboBox::backgroundColourId), tovrin::Palette::face);
}

struct Bounds
{
    Child index;
    juce::Rectangle<int> bounds;
};

// Compares the two areas the window reports, then the bounds of the listed children, in the
// window's coordinates. A child left out of the list is not checked: the tables below omit the
// tuning selector and the string strip.
void expectLayout (TovrinStrobeAudioProcessorEditor& editor, const std::vector<Bounds>& expected,
                   juce::Rectangle<int> panelArea, juce::Rectangle<int> noteArea)
{
    EXPECT_EQ (editor.getPanelArea(), panelArea);
    EXPECT_EQ (editor.getNoteArea(), noteArea);

    for (const auto& b : expected)
    {
        SCOPED_TRACE (b.index);
        EXPECT_EQ (editor.getChildComponent (b.index)->getBounds(), b.bounds);
    }
}

// The switches are placed from the right edge, x = 510, with gaps of 6: STEADY takes 410 to 510,
// MUTE 320 to 404, ON 250 to 314. The knob columns are 162, 162 and 164 wide, starting at x = 22,
// 184 and 346; captions are inset 6 at the sides and knobs 8, which gives the 28 and 30 of the
// first column.
TEST_F (Editor, LaysOutEveryChildAtTheFixedSize)
{
    // Header 64; panel inset 8; content inset 14 at the sides: the content is 488 wide from x = 22.
    expectLayout (editor,
                  {
                      { steadyButton, { 410, 79, 100, 24 } },
                      { muteButton, { 320, 79, 84, 24 } },
                      { tunerOnButton, { 250, 79, 64, 24 } },
                      { strobe, { 22, 116, 488, 224 } },
                      { referenceCaption, { 28, 510, 150, 20 } },
                      { referenceSlider, { 30, 532, 146, 92 } },
                      { responseCaption, { 190, 510, 150, 20 } },
                      { responseSlider, { 192, 532, 146, 92 } },
                      { gateCaption, { 352, 510, 152, 20 } }, // the third column takes the remainder: 164 wide
                      { gateSlider, { 354, 532, 148, 92 } },
                      { transposeCaption, { 22, 634, 84, 32 } },
                      { transposeSlider, { 106, 634, 404, 32 } },
                      { noteLabelCaption, { 22, 674, 84, 32 } },
                      { noteLabelBox, { 106, 674, 404, 32 } },
                  },
                  { 8, 72, 516, 646 }, { 22, 350, 488, 156 });
}

TEST_F (Editor, SqueezesTheRowsWithoutNegativeSizesInASmallWindow)
{
    // A window the user cannot resize still takes a size from code, and setting it lays the
    // children out again at once. The content is now 156 wide, so the knob columns are 52 each:
    // captions 52 - 12 = 40, knobs 52 - 16 = 36.
    editor.setBounds (0, 0, 200, 150);

    // Panel (8, 72, 184, 70), content (22, 72, 156, 70). The toggle row keeps the button sizes
    // in slots that run out: MUTE is centred on the 50 pixels left, ON on nothing at x = 22.
    // The strobe slot gets the 30 pixels left after the row and its gap; every later row is cut
    // from nothing at y = 142 and inset 4 downwards.
    expectLayout (editor,
                  {
                      { steadyButton, { 78, 79, 100, 24 } },
                      { muteButton, { 5, 79, 84, 24 } },
                      { tunerOnButton, { -10, 79, 64, 24 } },
                      { strobe, { 22, 116, 156, 22 } },
                      { referenceCaption, { 28, 146, 40, 0 } },
                      { referenceSlider, { 30, 148, 36, 0 } },
                      { responseCaption, { 80, 146, 40, 0 } },
                      { responseSlider, { 82, 148, 36, 0 } },
                      { gateCaption, { 132, 146, 40, 0 } },
                      { gateSlider, { 134, 148, 36, 0 } },
                      { transposeCaption, { 22, 146, 84, 0 } },
                      { transposeSlider, { 106, 146, 72, 0 } },
                      { noteLabelCaption, { 22, 146, 84, 0 } },
                      { noteLabelBox, { 106, 146, 72, 0 } },
                  },
                  { 8, 72, 184, 70 }, { 22, 142, 156, 0 });
}

TEST_F (Editor, ControlsAndParametersFollowEachOther)
{
    // The two values differ in each row. If they were equal, the second half of the check would
    // pass on what the first half had left in the parameter, even with the control not connected.
    struct Case
    {
        Child index;
        const char* parameterId;
        double fromHost;    // set on the parameter; the control shows it
        double fromControl; // set on the control; the parameter takes it
    };
    const Case cases[] = {
        { referenceSlider, "a4ref", 432.0, 446.5 },
        { responseSlider, "response", 250.0, 800.0 },
        { gateSlider, "gate", -60.0, -45.5 },
        { transposeSlider, "transpose", -5.0, 7.0 },
        { tunerOnButton, "tuner_on", 0.0, 1.0 },
        { muteButton, "mute", 1.0, 0.0 },
        { steadyButton, "steady_colour", 1.0, 0.0 },
        { noteLabelBox, "notelabel", 1.0, 0.0 },
    };

    // Taken before the loop moves the controls, so that the comparison after it catches a control
    // that writes to this parameter as a side effect.
    const auto instrumentBefore = getRaw (processor, "instrument");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        auto* component = editor.getChildComponent (c.index);

        // Reads a control in the parameter's own units: a slider's value, a button's state as 0 or
        // 1, a box's item index. For a component of another kind it returns NaN, which is near no
        // number, so the expectation fails instead of passing by chance.
        const auto shown = [component]
        {
            if (auto* slider = dynamic_cast<juce::Slider*> (component))
                return slider->getValue();
            if (auto* button = dynamic_cast<juce::Button*> (component))
                return button->getToggleState() ? 1.0 : 0.0;
            if (auto* box = dynamic_cast<juce::ComboBox*> (component))
                return static_cast<double> (box->getSelectedItemIndex());
            return std::nan ("");
        };

        setRaw (processor, c.parameterId, static_cast<float> (c.fromHost));
        EXPECT_NEAR (shown(), c.fromHost, 1.0e-4);

        if (auto* slider = dynamic_cast<juce::Slider*> (component))
            slider->setValue (c.fromControl, juce::sendNotificationSync);
        else if (auto* button = dynamic_cast<juce::Button*> (component))
            button->setToggleState (c.fromControl > 0.5, juce::sendNotificationSync);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (component))
            box->setSelectedItemIndex (static_cast<int> (c.fromControl), juce::sendNotificationSync);

        // The synchronous notification runs the control's listeners before its setter returns, so
        // the parameter can be read straight away. The tolerance allows for float rounding on the
        // way.
        EXPECT_NEAR (getRaw (processor, c.parameterId), c.fromControl, 1.0e-4);
    }

    // No control drives "instrument".
    EXPECT_EQ (getRaw (processor, "instrument"), instrumentBefore);
    // The other direction: a host's change to this parameter must not turn up as the text of a
    // combo box either.
    setRaw (processor, "instrument", 2.0f);
    for (auto* c : editor.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            EXPECT_NE (box->getText(), "Wide");
}

TEST_F (Editor, TheNoteNamingBoxShowsSharpsOrFlats)
{
    auto& box = child<juce::ComboBox> (editor, noteLabelBox);

    // Each value differs from the one before, so the text has to change at each step after the
    // first. Going back to flats shows that the box follows both ways.
    for (const auto& [choice, text] : { std::pair { 1.0f, "Flats" }, std::pair { 0.0f, "Sharps" }, std::pair { 1.0f, "Flats" } })
    {
        setRaw (processor, "notelabel", choice);
        EXPECT_EQ (box.getText(), text);
    }
}

TEST (EditorLogo, IsTheEmbedded128PixelMark)
{
    // Data that cannot be decoded gives a null image, so validity is asserted before the size and
    // the pixels are looked at.
    const auto image = juce::ImageCache::getFromMemory (TovrinBinaryData::kestrune_logo_small_png,
                                                        TovrinBinaryData::kestrune_logo_small_pngSize);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 128);
    EXPECT_EQ (image.getHeight(), 128);
    EXPECT_TRUE (image.hasAlphaChannel());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);     // transparent corners for the header's shadow
    EXPECT_EQ (image.getPixelAt (64, 64).getAlpha(), 255); // a solid mark in the middle
}

TEST (EditorLifetime, ClosingTheWindowLeavesTheProcessorAndItsParametersWorking)
{
    TovrinStrobeAudioProcessor processor;

    for (int i = 0; i < 3; ++i)
    {
        // createEditorIfNeeded hands back the active editor if there is one and makes a new one
        // otherwise. The caller owns the result, hence the unique_ptr.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<TovrinStrobeAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        editor.reset();
        // The processor must have forgotten the closed window, or the next round would be handed a
        // dangling pointer instead of a new editor.
        EXPECT_EQ (processor.getActiveEditor(), nullptr);

        // The attachments are gone with their controls: parameter changes reach nobody.
        setRaw (processor, "a4ref", 430.0f + static_cast<float> (i));
        // The values move from round to round (430, 431, 432 for the reference, 0, 1, 0 here), so
        // a listener left behind by an earlier window would have a change to react to.
        setRaw (processor, "notelabel", static_cast<float> (i % 2));
        setRaw (processor, "mute", static_cast<float> (i % 2));
        EXPECT_NEAR (getRaw (processor, "a4ref"), 430.0f + static_cast<float> (i), 1.0e-4);
    }
}
// Measures what one open window holds, then how much the heap grows over a batch of openings, and
// compares the two. Judging growth against the editor's own size keeps the limit meaningful when
// the window gains or loses controls.
TEST (EditorLifetime, OpeningAndClosingKeepsNothingOfAnEditor)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer checks for leaks itself";
#else
    // One processor serves all the openings, so that what it holds itself is in the baseline and
    // does not count as growth. The published note is 45, 110 Hz when A4 is 440, sounding 0.2 Hz
    // sharp.
    TovrinStrobeAudioProcessor processor;
    TuningSnapshot playing;
    playing.noteNumber = 45;
    playing.frequencyHz = 110.2f;
    playing.offsetHz = 0.2f;
    playing.clarity = 0.8f;
    playing.valid = true;
    processor.snapshots.publish (playing);

    // Ticks the window ten times, 16 ms apart on its own clock, so that no real time has to pass,
    // and then has it painted into an image. Painting matters to the measurement: memory first
    // allocated while drawing is counted too.
    const auto show = [] (juce::AudioProcessorEditor& editor)
    {
        auto& tuner = dynamic_cast<TovrinStrobeAudioProcessorEditor&> (editor);
        for (int i = 1; i <= 10; ++i)
            tuner.tick (tuner.getLastTickMs() + 16.0);
        EXPECT_TRUE (editor.createComponentSnapshot (editor.getLocalBounds()).isValid());
    };

    // Components post messages as they are built (text boxes, look-and-feel changes); a window's
    // life includes the message loop that delivers and frees them.
    const auto deliverMessages = []
    { juce::MessageManager::getInstance()->runDispatchLoopUntil (2); };

    const auto openShowAndClose = [&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        show (*editor);
        // The window goes before the messages are delivered. In the other order, messages posted
        // while it is destroyed would still be queued, and would count as heap it had kept.
        editor.reset();
        deliverMessages();
    };

    // Two openings before the first measurement let allocations made once per process, such as
    // cached fonts and images, happen outside it.
    openShowAndClose();
    openShowAndClose();

    // What one open editor holds: its look and feel, controls, attachments and their text.
    deliverMessages();
    const auto closed = testing_helpers::heapInUse();
    std::unique_ptr<juce::AudioProcessorEditor> held (processor.createEditorIfNeeded());
    show (*held);
    // Taken while the window is still open and after it has been painted, so the difference
    // includes what it allocates on first use.
    const auto editorBytes = testing_helpers::heapInUse() - closed;
    held.reset();
    deliverMessages();
    // The limit on growth is a multiple of this figure, so one that is far too small would make
    // the last check meaningless. The test stops here in that case.
    ASSERT_GT (editorBytes, 4 * 1024) << "an editor's size could not be measured";

    constexpr int batch = 20;
    for (int i = 0; i < 20; ++i)
        openShowAndClose();
    // Pending messages are delivered before each reading, because their memory is still in use
    // until the loop has freed them. The twenty openings above let the heap settle before the
    // batches are compared.
    const auto grown = testing_helpers::steadyGrowth (batch, openShowAndClose, [&]
                                                      {
                                                          deliverMessages();
                                                          return testing_helpers::heapInUse(); });

    // Recorded in the test report even when the test passes, so that a slow rise below the limit
    // can be followed.
    RecordProperty ("editorBytes", std::to_string (editorBytes));
    RecordProperty ("heapGrowthPerBatch", std::to_string (grown));

    // Half an editor kept per opening would show as ten editors over the batch.
    EXPECT_LT (grown, batch * editorBytes / 2)
        << "heap grew by " << grown << " bytes over " << batch << " openings; one editor holds " << editorBytes;
#endif
}
} // namespace

//==============================================================================
// Tunings in the window.

namespace
{
// Values of the "tuning" parameter, where 0 is the chromatic scale.
constexpr int standard = 1, dadgad = 4;

// A clear reading on one string. The index counts from the lowest string, with -1 for none;
// playedNote is what sounds and targetNote what the string should give. Both frequencies are fixed
// whatever the arguments, so tests using it should look at notes, cents and semitones, not at
// hertz.
TuningSnapshot onString (int stringIndex, int targetNote, float cents, int semitonesAway, int playedNote)
{
    TuningSnapshot s;
    s.noteNumber = playedNote;
    s.frequencyHz = 80.0f;
    s.cents = cents;
    s.clarity = 0.9f;
    s.valid = true;
    s.stringIndex = stringIndex;
    s.targetNote = targetNote;
    s.targetHz = 82.4f;
    s.semitonesAway = semitonesAway;
    return s;
}
} // namespace

TEST_F (Editor, InTheChromaticScaleNothingOfTheTuningsShows)
{
    EXPECT_TRUE (child<TuningSelector> (editor, tuningSelector).isVisible());
    // The selector itself stays visible, since it is the way into a tuning, but it names none.
    EXPECT_EQ (editor.getTuningSelector().shownText(), "");
    editor.refresh (0.016f, onString (-1, -1, 3.0f, 0, 45), false);
    EXPECT_FALSE (child<StringStrip> (editor, stringStrip).isVisible());
    EXPECT_EQ (TovrinStrobeAudioProcessorEditor::noteReadout (editor.getDisplaySnapshot(), false, 0).string, "");

    // The selector lies in the title bar, right of the heading and clear of the switches.
    const auto selector = editor.getTuningSelector().getBounds();
    // ON is the leftmost of the three switches, so a selector that ends before it is clear of the
    // other two as well.
    EXPECT_LE (selector.getRight(), child<juce::ToggleButton> (editor, tunerOnButton).getX());
    EXPECT_LE (selector.getBottom(), child<StrobeView> (editor, strobe).getY());
}

TEST_F (Editor, InATuningTheStringIsNamedWithItsTargetAndTheWayToTurn)
{
    setRaw (processor, "tuning", static_cast<float> (standard));
    // The triangle is spelled as UTF-8 bytes and wrapped in CharPointer_UTF8 because a
    // juce::String made from a plain char literal expects ASCII.
    EXPECT_EQ (editor.getTuningSelector().shownText(), juce::String (juce::CharPointer_UTF8 ("STANDARD \xe2\x96\xbe")));

    // A D2 on the low E string: the E2 is shown, and the semitones to turn.
    editor.refresh (0.016f, onString (0, 40, -50.0f, -2, 38), false);
    auto texts = TovrinStrobeAudioProcessorEditor::noteReadout (editor.getDisplaySnapshot(), false, 6);
    EXPECT_EQ (texts.name, "E");
    EXPECT_EQ (texts.octave, "2");
    // Strings are numbered from the highest, so the number is the string count less the index: 6 -
    // 0 = 6 for the low E.
    EXPECT_EQ (texts.string, juce::String (juce::CharPointer_UTF8 ("string 6 \xc2\xb7 E2")));
    // While the note is whole semitones away the readout gives those, -2 from D2 (38) to E2 (40),
    // and not the -50 cents also in the snapshot.
    EXPECT_EQ (texts.cents, "-2 semitones");

    // Within reach, the cents from the target.
    texts = TovrinStrobeAudioProcessorEditor::noteReadout (onString (0, 40, 1.4f, 0, 40), false, 6);
    // Shown as a signed whole number: 1.4 cents reads +1.
    EXPECT_EQ (texts.cents, juce::String (juce::CharPointer_UTF8 ("+1\xc2\xa2")));
    EXPECT_TRUE (child<StringStrip> (editor, stringStrip).isVisible());
}

TEST_F (Editor, TheStripKeepsEachStringsSettledReadingAndAClickHoldsAString)
{
    // A tick is 16 ms. The A string's 32 ticks make 0.51 s, enough to settle; the low E's first 10
    // make 0.16 s, which is not, and 30 more bring it to 0.64 s.
    setRaw (processor, "tuning", static_cast<float> (standard));
    auto& strip = editor.getStringStrip();

    // The A string in tune for half a second, then the low E 3 cents flat for a moment only.
    for (int tick = 0; tick < 32; ++tick)
        editor.refresh (0.016f, onString (1, 45, 0.2f, 0, 45), false);
    for (int tick = 0; tick < 10; ++tick)
        editor.refresh (0.016f, onString (0, 40, -3.0f, 0, 40), false);

    using State = StringReadings::State;
    // A reference and not a copy, so the checks further down see what later refreshes do to the
    // readings.
    const auto& readings = editor.getStringReadings().readings;
    EXPECT_EQ (readings[1].state, State::inTune);
    EXPECT_EQ (readings[0].state, State::notPlayed); // not yet settled
    for (int tick = 0; tick < 30; ++tick)
        editor.refresh (0.016f, onString (0, 40, -3.0f, 0, 40), false);
    EXPECT_EQ (readings[0].state, State::flat);
    EXPECT_FLOAT_EQ (readings[0].cents, -3.0f);
    EXPECT_EQ (readings[5].state, State::notPlayed);

    // A click on string 6's row holds it; a second lets it go.
    const auto row = strip.rowBounds (0);
    // With an empty row the click below would land on no string, and the test would fail for a
    // misleading reason.
    ASSERT_FALSE (row.isEmpty());
    EXPECT_LT (strip.rowBounds (5).getY(), row.getY()); // string 1 on top
    const auto click = [&]
    {
        // The position is in the strip's own coordinates, as rowBounds gives them. The handler is
        // called directly, so no window has to be on the screen.
        const auto at = row.getCentre().toFloat();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &strip, &strip, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
        strip.mouseUp (e);
    };
    click();
    // The held string is stored per tuning as an index from the lowest, so string 6 is 0; -1 means
    // that none is held.
    EXPECT_EQ (processor.tuningStore.heldString (standard), 0);
    click();
    EXPECT_EQ (processor.tuningStore.heldString (standard), -1);

    // Another tuning forgets the readings.
    setRaw (processor, "tuning", static_cast<float> (dadgad));
    // The readings are looked at after a refresh in the new tuning, and its blank snapshot brings
    // no new reading that could hide an old one.
    editor.refresh (0.016f, TuningSnapshot {}, false);
    EXPECT_EQ (readings[1].state, State::notPlayed);
}

TEST_F (Editor, TheMenuOffersTheInstrumentsTuningsWithCustomLast)
{
    // Lists the items as the user reads them, without separators and section headers. Item text is
    // cut at the first run of three spaces, which drops whatever follows the name; text without
    // such a run is kept whole.
    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<juce::String> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator && ! it.getItem().isSectionHeader)
                items.push_back (it.getItem().text.upToFirstOccurrenceOf ("   ", false, false));
        return items;
    };

    setRaw (processor, "instrument", 1.0f);
    const std::vector<juce::String> bass { "Chromatic", "Four-String", "Five-String", "Six-String", "Drop D", "Half Step Down",
                                           "Custom", juce::String (juce::CharPointer_UTF8 ("Strings and offsets\xe2\x80\xa6")) };
    EXPECT_EQ (itemsOf (editor.getTuningSelector().buildMenu()), bass);

    setRaw (processor, "instrument", 2.0f);
    // This instrument offers the full set of choices; the one extra item is the entry that opens
    // the strings editor.
    EXPECT_EQ (itemsOf (editor.getTuningSelector().buildMenu()).size(), static_cast<size_t> (tunings::numChoices + 1));

    // Choosing an item sets the host's parameter.
    editor.getTuningSelector().menuItemChosen (13 + 1);
    // Menu ids are the choice plus one, because a popup menu returns 0 when it is dismissed: id 14
    // sets choice 13.
    EXPECT_FLOAT_EQ (getRaw (processor, "tuning"), 13.0f);
}

TEST_F (Editor, TheStringsEditorSetsOffsetsAndTheOwnTuningsStrings)
{
    EXPECT_EQ (editor.openStringsEditor(), nullptr); // nothing to edit in the chromatic scale

    // In a tuning it opens in a box over the window; opened again, the first box goes.
    setRaw (processor, "tuning", static_cast<float> (dadgad));
    const auto boxes = [&]
    {
        int n = 0;
        for (auto* c : editor.getChildren())
            n += dynamic_cast<juce::CallOutBox*> (c) != nullptr ? 1 : 0;
        return n;
    };
    ASSERT_NE (editor.openStringsEditor(), nullptr);
    ASSERT_NE (editor.openStringsEditor(), nullptr);
    // Counts the boxes among the window's children, so a first box left open under the second
    // would give 2.
    EXPECT_EQ (boxes(), 1);
    setRaw (processor, "tuning", 0.0f);

    // The strings editor is told which tuning to edit, so this works although the parameter has
    // just gone back to chromatic.
    StringsEditor drop (processor, 2);
    drop.offsetSlider (6).setValue (-1.26, juce::sendNotificationSync);
    drop.offsetSlider (1).setValue (50.0, juce::sendNotificationSync);
    // Offsets are stored in whole tenths of a cent, rounded to the nearest: -1.26 cents is -12.6
    // tenths, kept as -13. String 6 is index 0 and string 1 index 5.
    EXPECT_EQ (processor.tuningStore.offsetTenths (2, 0), -13);
    EXPECT_EQ (processor.tuningStore.offsetTenths (2, 5), 500);

    StringsEditor own (processor, tunings::customChoice);
    own.stringCountSlider().setValue (7, juce::sendNotificationSync);
    EXPECT_EQ (processor.tuningStore.customStringCount(), 7);
    // The seventh string is added at the top, index 6, at 64 + 5 = 69. The numbers shift with it:
    // the lowest string, still index 0, is now string 7, which is why the next line asks for
    // noteSlider (7).
    EXPECT_EQ (processor.tuningStore.customNote (6), 69); // the new top string a fourth above E4
    own.noteSlider (7).setValue (35, juce::sendNotificationSync); // the lowest string down to B1
    EXPECT_EQ (processor.tuningStore.customNote (0), 35);
    EXPECT_EQ (own.noteSlider (7).getTextFromValue (35), "B1");
}
