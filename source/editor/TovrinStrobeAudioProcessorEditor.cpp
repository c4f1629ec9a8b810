#include "TovrinStrobeAudioProcessorEditor.h"

#include "TovrinBinaryData.h"
#include "lookandfeel/Bevel.h"
#include "lookandfeel/Fonts.h"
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
constexpr double staleAfterSeconds = 0.25; // without a new hop, the reading is as if the input were silent
constexpr float brightnessAttack = 0.25f;  // per tick
constexpr float brightnessRelease = 0.04f; // per tick
constexpr float bandSpeedOfTopBand = 0.5f; // times the beat frequency; each band below is twice as fast
constexpr float largestBandStep = 0.22f;   // cycles per tick

// Header.
constexpr int brandLeft = 66;
constexpr float brandHeight = 31.68f;
constexpr float brandKerning = 0.1f;
constexpr float versionFontSize = 12.0f;
constexpr float taglineFontSize = 10.0f;
constexpr int taglineRightMargin = 14 + 34; // clear of the steady lamp
constexpr int taglineGap = 18;              // smallest gap after the version text
constexpr int logoSize = 40;
constexpr int lampSize = 16;
constexpr int lampHaloSize = 24;

const juce::String brandFirst { "tovrin " };
const juce::String brandSecond { "grell" };
const juce::String tagline { "THE STROBE THAT REFUSES TO TWITCH" };
const juce::String panelTitle { "TUNER" };
// The tuning's name starts this far right of the content's edge, before the panel's heading.
constexpr int titleSelectorIndent = 25 - contentInset;
// The strings' strip takes the note area's right side, clear of the octave.
constexpr int stripWidth = 132;
// "string 6 · D2" on the note area's left side, level with the note's name.
constexpr float stringLabelHeight = 15.0f;
constexpr int stringLabelWidth = 140;
// "STRUM" in a violet tag above the string's name while a strum rings.
constexpr float strumTagFontHeight = 11.0f;
constexpr float strumTagKerning = 0.12f;
constexpr int strumTagHeight = 18;
constexpr int strumTagPadding = 7;
constexpr int strumTagGap = 16; // from the string label's centre line up to the tag's foot
const juce::String strumTagText { "STRUM" };

// Note read-out fonts.
constexpr float noteNameHeight = 88.0f;
constexpr float octaveHeight = 24.0f;
constexpr float centsHeight = 28.0f;
constexpr float frequencyHeight = 14.0f;

juce::Font defaultFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

juce::String versionText()
{
    return "v" JucePlugin_VersionString;
}
} // namespace

TovrinStrobeAudioProcessorEditor::TovrinStrobeAudioProcessorEditor (TovrinStrobeAudioProcessor& p)
    : AudioProcessorEditor (p),
      processorRef (p),
      tuningSelector (p, titleSelectorIndent + juce::roundToInt (juce::GlyphArrangement::getStringWidth (tovrin::sansFont (15.0f, true).withExtraKerningFactor (0.1f), panelTitle)))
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

    addAndMakeVisible (tuningSelector);
    tuningSelector.onEditStrings = [this] { openStringsEditor(); };

    addChildComponent (stringStrip);
    stringStrip.onStringClicked = [this] (int index)
    {
        auto& store = processorRef.tuningStore;
        store.setHeldString (currentTuning, store.heldString (currentTuning) == index ? -1 : index);
    };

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
    closeStringsEditor();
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

juce::String TovrinStrobeAudioProcessorEditor::noteName (int n, bool flats)
{
    static const char* const sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const flatNames[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

    const auto pitchClass = ((n % 12) + 12) % 12;
    return (flats ? flatNames : sharpNames)[pitchClass];
}

int TovrinStrobeAudioProcessorEditor::noteOctave (int n)
{
    return static_cast<int> (std::floor (n / 12.0)) - 1;
}

TovrinStrobeAudioProcessorEditor::NoteReadout TovrinStrobeAudioProcessorEditor::noteReadout (const TuningSnapshot& snapshot, bool flats)
{
    return noteReadout (snapshot, flats, 0);
}

TovrinStrobeAudioProcessorEditor::NoteReadout TovrinStrobeAudioProcessorEditor::noteReadout (const TuningSnapshot& snapshot, bool flats,
                                                                                             int numStrings)
{
    NoteReadout texts { "--", {}, {}, {}, {} };

    if (snapshot.noteNumber < 0)
        return texts;

    // In a tuning the strobe refers to the string's target: that is the note shown.
    const auto onString = numStrings > 0 && snapshot.stringIndex >= 0 && snapshot.stringIndex < numStrings && snapshot.targetNote >= 0;
    const auto shownNote = onString ? snapshot.targetNote : snapshot.noteNumber;
    texts.name = noteName (shownNote, flats);
    texts.octave = juce::String (noteOctave (shownNote));

    if (onString)
        texts.string = "string " + juce::String (numStrings - snapshot.stringIndex) + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
                       + texts.name + texts.octave;

    if (onString && snapshot.valid && snapshot.semitonesAway != 0)
    {
        const auto away = snapshot.semitonesAway;
        texts.cents = (away > 0 ? "+" : "") + juce::String (away) + (std::abs (away) == 1 ? " semitone" : " semitones");
        texts.frequency = juce::String (snapshot.frequencyHz, 1) + " Hz";
        return texts;
    }

    if (snapshot.valid)
    {
        // Whole cents, ties to even; -0.4 reads "0", with neither sign.
        if (std::isfinite (snapshot.cents))
        {
            const auto c = static_cast<int> (std::nearbyint (snapshot.cents));
            texts.cents = (c > 0 ? "+" : "") + juce::String (c) + juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
        }

        texts.frequency = juce::String (snapshot.frequencyHz, 1) + " Hz";
    }

    return texts;
}

void TovrinStrobeAudioProcessorEditor::drawEmbossedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Colour colour)
{
    struct Layer
    {
        float dx, dy;
        juce::Colour colour;
    };

    const Layer layers[] = {
        { 2.0f, 2.5f, juce::Colours::black.withAlpha (static_cast<juce::uint8> (115)) },
        { 1.0f, 1.0f, juce::Colours::black.withAlpha (static_cast<juce::uint8> (140)) },
        { -1.0f, -1.0f, juce::Colours::white.withAlpha (static_cast<juce::uint8> (76)) },
        { 0.0f, 0.0f, colour },
    };

    for (const auto& layer : layers)
    {
        g.setColour (layer.colour);
        g.drawText (text, r.translated (layer.dx, layer.dy).toNearestInt(), juce::Justification::centredLeft, false);
    }
}

void TovrinStrobeAudioProcessorEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title, juce::Rectangle<int> covered)
{
    using namespace tovrin;

    constexpr int headingHeight = 30;
    constexpr int inset = 14;

    const auto x = r.getX();
    const auto y = r.getY();
    const auto w = r.getWidth();
    const auto h = r.getHeight();

    {
        // Only the flat fill leaves out the covered part: the clip's other pieces could split the
        // runs of what comes after, and a resampled image drawn in split runs can differ by a level.
        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (covered);
        g.setColour (Palette::panel);
        g.fillRect (r);
    }

    // The outline and its bevel lie along the panel's edges. A repaint well inside the panel (the
    // display tick's) skips them: the renderer would build a mask of the whole outline to draw
    // nothing. A pixel's margin either side covers the smoothing of their edges.
    const auto outer = r.expanded (1);
    const auto inner = r.reduced (3);
    const auto reachesEdges = inner.isEmpty()
                              || g.clipRegionIntersects (outer.withBottom (inner.getY()))
                              || g.clipRegionIntersects (outer.withTop (inner.getBottom()))
                              || g.clipRegionIntersects (outer.withRight (inner.getX()))
                              || g.clipRegionIntersects (outer.withLeft (inner.getRight()));

    if (reachesEdges)
    {
        g.setColour (Palette::outline.darker (0.6f));
        g.drawRect (r.toFloat(), 1.0f);
        drawBevel (g, juce::Rectangle<int> (x + 1, y + 1, std::max (w - 2, 0), std::max (h - 2, 0)).toFloat(), true, 1.0f);
    }

    const auto hb = std::max (std::min (std::max (h, 0), headingHeight) - 6, 0);

    g.setColour (Palette::violet);
    g.fillRect (x + inset, y + 7, 3, std::max (hb - 2, 0));

    // The title's layout is the costly part of a panel: a repaint well clear of it (the note area,
    // every display tick) skips it. The margin covers glyphs reaching past their line.
    const juce::Rectangle<float> titleArea (static_cast<float> (x + 25), static_cast<float> (y + 6), static_cast<float> (std::max (std::max (w - 28, 0) - 11, 0)), static_cast<float> (hb));
    if (g.clipRegionIntersects (titleArea.expanded (static_cast<float> (headingHeight)).getSmallestIntegerContainer()))
    {
        g.setColour (Palette::panelTitle);
        g.setFont (sansFont (15.0f, true).withExtraKerningFactor (0.1f));
        g.drawText (title, titleArea, juce::Justification::centredLeft, true);
    }

    g.setColour (Palette::outline);
    g.fillRect (x + inset, y + 32, w - 2 * inset, 1);
}

void TovrinStrobeAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Within the panel, its opaque fill covers the background: a repaint inside it (the note area,
    // every display tick) leaves the background out.
    if (! panelArea.contains (g.getClipBounds()))
        g.fillAll (tovrin::Palette::background);

    // The timer repaints only the note area: its repaints skip the header's text layout.
    const juce::Rectangle<int> header (0, 0, getWidth(), std::min (getHeight(), headerHeight));

    if (g.clipRegionIntersects (header))
        paintHeader (g, header);

    // The strobe band covers most of itself with opaque paint: the panel's fill beneath is left out.
    const auto covered = strobeView.isVisible() ? strobeView.getOpaqueArea() + strobeView.getPosition() : juce::Rectangle<int>();
    drawPanel (g, panelArea, panelTitle, covered);
    paintNoteReadout (g);
    paintSteadyLamp (g);
}

void TovrinStrobeAudioProcessorEditor::paintHeader (juce::Graphics& g, juce::Rectangle<int> header)
{
    // Nothing in the header moves, and its logo is costly to draw (four resampled layers), so the
    // window draws it once into an image at its pixel scale and copies it from there. On the
    // software renderer the copy gives the same pixels where it is a whole-pixel copy: at a scale
    // whose inverse undoes it exactly and a header of whole pixels. Anything else (a vector
    // device, an odd scale, a header placed off the origin) has it drawn as ever.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto inverse = 1.0f / scale;
    const auto physical = header.toFloat() * scale;
    const auto pixels = physical.toNearestInt();

    const auto copyIsExact = ! g.isVectorDevice() && header.getPosition().isOrigin() && std::isfinite (inverse) && scale > 0.0f
                             && inverse * scale == 1.0f && physical == pixels.toFloat();

    if (! copyIsExact)
    {
        drawHeader (g, header);
        return;
    }

    if (headerImage.getBounds() != pixels || headerImageScale != scale)
    {
        headerImage = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
        headerImageScale = scale;

        juce::Graphics imageGraphics (headerImage);
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        imageGraphics.fillAll (tovrin::Palette::background);
        drawHeader (imageGraphics, header);
    }

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (inverse));
    g.setOpacity (1.0f);
    g.drawImageAt (headerImage, 0, 0);
}

void TovrinStrobeAudioProcessorEditor::drawHeader (juce::Graphics& g, juce::Rectangle<int> header) const
{
    using namespace tovrin;

    const auto W = header.getWidth();
    const auto hH = header.getHeight();
    const auto fW = static_cast<float> (W);
    const auto fhH = static_cast<float> (hH);

    // Violet gradient, faint scan lines every third row, a rule above and an accent rule below.
    g.setGradientFill (juce::ColourGradient (Palette::headerTop, 0.0f, 0.0f, Palette::headerBottom, 0.0f, fhH, false));
    g.fillRect (0, 0, W, hH);

    g.setColour (Palette::headerLine.withAlpha (0.07f));
    for (int y = 5; y < hH - 4; y += 3)
        g.fillRect (0, y, W, 1);

    g.setColour (Palette::headerLine.withAlpha (static_cast<juce::uint8> (128)));
    g.fillRect (0, 0, W, 1);
    g.setColour (Palette::accent.withAlpha (static_cast<juce::uint8> (140)));
    g.fillRect (0, hH - 1, W, 1);

    // Logo, embossed like the brand words: its silhouette twice in shadow and once in light, then itself.
    if (logo.isValid())
    {
        juce::Graphics::ScopedSaveState state (g);
        const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        const auto yL = fhH / 2.0f - logoSize / 2.0f;
        const auto target = [yL] (float x, float dy)
        { return juce::Rectangle<float> (x, yL + dy, logoSize, logoSize); };

        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (115)));
        g.drawImage (logo, target (16.0f, 2.5f), placement, true);
        g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (140)));
        g.drawImage (logo, target (15.0f, 1.0f), placement, true);
        g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (76)));
        g.drawImage (logo, target (13.0f, -1.0f), placement, true);
        g.setOpacity (1.0f);
        g.drawImage (logo, target (14.0f, 0.0f), placement, false);
    }

    // Brand words in the header typeface; the second word in the accent.
    const auto brandFont = juce::Font (juce::FontOptions (headerTypeface()).withHeight (brandHeight)).withExtraKerningFactor (brandKerning);
    const auto w1 = juce::GlyphArrangement::getStringWidth (brandFont, brandFirst);
    const auto w2 = juce::GlyphArrangement::getStringWidth (brandFont, brandSecond);
    g.setFont (brandFont);
    drawEmbossedText (g, brandFirst, { static_cast<float> (brandLeft), 0.0f, w1 + 2.0f, fhH }, juce::Colour (0xffdcc8ff));
    drawEmbossedText (g, brandSecond, { brandLeft + w1, 0.0f, w2 + 6.0f, fhH }, Palette::accent);

    const auto version = versionText();
    const auto versionFont = sansFont (versionFontSize);
    const auto x0 = brandLeft + w1 + w2 + 12.0f;
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.setFont (versionFont);
    g.drawText (version, juce::Rectangle<float> (x0, 2.0f, 80.0f, fhH).toNearestInt(), juce::Justification::centredLeft, false);

    // The tagline ends clear of the lamp, and is left out when it would crowd the version text.
    const auto taglineFont = monoFont (taglineFontSize);
    const auto d = juce::GlyphArrangement::getStringWidth (taglineFont, tagline);
    const auto v = juce::GlyphArrangement::getStringWidth (versionFont, version);
    const auto e = fW - taglineRightMargin - d;

    if (e > x0 + v + taglineGap)
    {
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.setFont (taglineFont);
        g.drawText (tagline, juce::Rectangle<float> (e - 4.0f, 0.0f, d + 4.0f, fhH).toNearestInt(), juce::Justification::centredRight, false);
    }
}

void TovrinStrobeAudioProcessorEditor::paintNoteReadout (juce::Graphics& g)
{
    using namespace tovrin;

    // The big name, its octave to the upper right, then cents and frequency below.
    const auto flats = processorRef.apvts.getRawParameterValue (ParameterIds::noteLabel)->load() > 0.5f;
    const auto texts = noteReadout (displaySnapshot, flats, currentStrings.numStrings);
    const auto steady = displaySnapshot.steady;
    const auto a = noteArea;
    const auto t = a.getHeight() / 3;

    if (texts.string.isNotEmpty())
    {
        g.setColour (Palette::text.withAlpha (0.8f));
        g.setFont (sansFont (stringLabelHeight, true));
        g.drawText (texts.string, a.withWidth (stringLabelWidth).withTrimmedBottom (t), juce::Justification::centredLeft, true);
    }

    // In a strum the name above is the string furthest out of tune; the tag says why.
    if (const auto tag = strumTagArea(); ! tag.isEmpty())
    {
        g.setColour (Palette::violet.withAlpha (0.35f));
        g.fillRoundedRectangle (tag.toFloat(), 4.0f);
        g.setColour (Palette::violet);
        g.drawRoundedRectangle (tag.toFloat().reduced (0.5f), 4.0f, 1.0f);
        g.setColour (Palette::text);
        g.setFont (sansFont (strumTagFontHeight, true).withExtraKerningFactor (strumTagKerning));
        g.drawText (strumTagText, tag, juce::Justification::centred, false);
    }

    g.setColour (steady ? Palette::accent : Palette::text);
    g.setFont (defaultFont (noteNameHeight, true));
    g.drawText (texts.name, a.withTrimmedBottom (t), juce::Justification::centred, true);

    if (texts.octave.isNotEmpty())
    {
        g.setFont (defaultFont (octaveHeight, true));
        g.drawText (texts.octave, juce::Rectangle<int> (a.getX() + 44 + a.getWidth() / 2, a.getY() + 12, 44, 34), juce::Justification::left, true);
    }

    auto bottom = a.withTrimmedTop (a.getHeight() - t);

    g.setColour (steady ? Palette::accent : Palette::text.withAlpha (0.9f));
    g.setFont (defaultFont (centsHeight, false));
    g.drawText (texts.cents, bottom.withTrimmedBottom (24), juce::Justification::centred, true);

    g.setColour (Palette::text.withAlpha (0.6f));
    g.setFont (defaultFont (frequencyHeight, false));
    g.drawText (texts.frequency, bottom.removeFromBottom (22), juce::Justification::centred, true);
}

void TovrinStrobeAudioProcessorEditor::paintSteadyLamp (juce::Graphics& g)
{
    using namespace tovrin;

    const auto halo = lampArea();
    const auto lamp = halo.withSizeKeepingCentre (lampSize, lampSize).toFloat();

    if (displaySnapshot.steady)
    {
        g.setColour (Palette::accent);
        g.fillEllipse (lamp);
        g.setColour (Palette::accent.withAlpha (0.3f));
        g.fillEllipse (halo.toFloat());
    }
    else
    {
        g.setColour (Palette::panel.brighter (0.2f));
        g.fillEllipse (lamp);
    }
}

void TovrinStrobeAudioProcessorEditor::resized()
{
    headerImage = {};

    // Every cut takes at most what is left and every inset clamps at zero, so a small window
    // squeezes the rows instead of producing negative sizes.
    auto area = getLocalBounds();
    area.removeFromTop (headerHeight);

    panelArea = area.reduced (panelInset);
    auto content = panelArea.reduced (contentInset, 0);

    auto toggleRow = content.removeFromTop (toggleRowHeight);
    const auto titleBar = toggleRow;
    toggleRow.removeFromTop (toggleRowTopGap);
    steadyButton.setBounds (toggleRow.removeFromRight (steadyButtonWidth).withSizeKeepingCentre (steadyButtonWidth, toggleHeight));
    toggleRow.removeFromRight (toggleGap);
    muteButton.setBounds (toggleRow.removeFromRight (muteButtonWidth).withSizeKeepingCentre (muteButtonWidth, toggleHeight));
    toggleRow.removeFromRight (toggleGap);
    tunerOnButton.setBounds (toggleRow.removeFromRight (tunerOnButtonWidth).withSizeKeepingCentre (tunerOnButtonWidth, toggleHeight));
    tuningSelector.setBounds (titleBar.withRight (tunerOnButton.getX() - toggleGap));

    content.removeFromTop (rowGap);
    strobeView.setBounds (content.removeFromTop (strobeSlotHeight).reduced (0, strobeInset));

    content.removeFromTop (rowGap);
    noteArea = content.removeFromTop (noteAreaHeight);
    stringStrip.setBounds (noteArea.withTrimmedLeft (noteArea.getWidth() - stripWidth).reduced (0, rowInset));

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
    if (! tunerOn)
    {
        refresh (static_cast<float> (dt), TuningSnapshot {}, holdColour);
        return;
    }

    auto snapshot = processorRef.readSnapshot();

    // When the host stops sending audio (bypass, a stopped transport, released resources) no new
    // hop comes: the last one is not live any more, and the display goes dark as for silence.
    if (const auto sequence = processorRef.snapshots.lastReadSequence; sequence != lastSnapshotSequence)
    {
        lastSnapshotSequence = sequence;
        secondsWithoutNewHop = 0.0;
    }
    else
    {
        secondsWithoutNewHop += dt;
    }

    if (secondsWithoutNewHop >= staleAfterSeconds)
        snapshot = withoutPitch (snapshot);

    refresh (static_cast<float> (dt), snapshot, holdColour);
}

TuningSnapshot TovrinStrobeAudioProcessorEditor::withoutPitch (const TuningSnapshot& snapshot) noexcept
{
    auto s = snapshot;
    s.clarity = 0.0f;
    s.offsetHz = 0.0f;
    s.valid = false;
    s.steady = false;
    s.strum = false;
    s.measuredStrings = 0;
    return s;
}

TuningSnapshot TovrinStrobeAudioProcessorEditor::displayable (const TuningSnapshot& snapshot) noexcept
{
    const auto finite = std::isfinite (snapshot.frequencyHz) && std::isfinite (snapshot.cents)
                        && std::isfinite (snapshot.clarity) && std::isfinite (snapshot.offsetHz);

    if (finite)
    {
        // A string of a strum whose reading is not finite counts as not measured.
        auto s = snapshot;
        for (int i = 0; i < tunings::maxStrings; ++i)
            if (! std::isfinite (s.stringCents[static_cast<size_t> (i)]))
                s.measuredStrings &= ~(1u << i);
        return s;
    }

    // A reading with a number that is not finite is no reading; none of it enters the display.
    auto s = withoutPitch (snapshot);
    s.frequencyHz = std::isfinite (s.frequencyHz) ? s.frequencyHz : 0.0f;
    s.cents = std::isfinite (s.cents) ? s.cents : 0.0f;
    return s;
}

void TovrinStrobeAudioProcessorEditor::refresh (float dt, const TuningSnapshot& given, bool holdColour)
{
    auto& view = strobeView;
    const auto snapshot = displayable (given);

    // The lamp lies in the header, outside the note area: it is repainted when it changes.
    const auto lampChanged = snapshot.steady != displaySnapshot.steady;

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

    // The tuning in use, as the analysis reads it: the strip shows its strings.
    currentTuning = processorRef.tuningChoice();
    currentStrings = processorRef.currentStrings();
    auto& readings = processorRef.stringReadings;
    readings.update (snapshot, currentTuning, currentStrings, dt);
    stringStrip.setVisible (! currentStrings.isChromatic());
    if (stringStrip.isVisible())
        stringStrip.show (readings, snapshot.stringIndex, processorRef.apvts.getRawParameterValue (ParameterIds::noteLabel)->load() > 0.5f);

    view.repaint();
    repaint (noteArea);

    if (lampChanged)
        repaint (lampArea());
}

const StringReadings& TovrinStrobeAudioProcessorEditor::getStringReadings() const noexcept
{
    return processorRef.stringReadings;
}

StringsEditor* TovrinStrobeAudioProcessorEditor::openStringsEditor()
{
    if (processorRef.currentStrings().isChromatic())
        return nullptr;

    const auto choice = processorRef.tuningChoice();
    closeStringsEditor();
    auto content = std::make_unique<StringsEditor> (processorRef, choice);
    auto* editor = content.get();
    stringsEditorBox = &juce::CallOutBox::launchAsynchronously (std::move (content), tuningSelector.getBounds(), this);
    return editor;
}

void TovrinStrobeAudioProcessorEditor::closeStringsEditor()
{
    // As the box dismisses itself, but at once, and out of this window: the framework deletes it
    // (it owns it) once it has left its modal state, which may be after this window is gone.
    if (auto* box = stringsEditorBox.getComponent())
    {
        box->exitModalState (0);
        box->setVisible (false);
        removeChildComponent (box);
    }
    stringsEditorBox = nullptr;
}

juce::Rectangle<int> TovrinStrobeAudioProcessorEditor::strumTagArea() const
{
    const auto& s = displaySnapshot;
    const auto onString = ! currentStrings.isChromatic() && s.stringIndex >= 0 && s.stringIndex < currentStrings.numStrings && s.targetNote >= 0;
    if (! (s.strum && s.valid && onString))
        return {};

    // Above the string label, which stands centred in the upper two thirds of the note area.
    const auto a = noteArea;
    const auto labelCentre = a.getY() + (a.getHeight() - a.getHeight() / 3) / 2;
    const auto font = tovrin::sansFont (strumTagFontHeight, true).withExtraKerningFactor (strumTagKerning);
    const auto width = juce::roundToInt (juce::GlyphArrangement::getStringWidth (font, strumTagText)) + 2 * strumTagPadding;
    return { a.getX(), labelCentre - strumTagGap - strumTagHeight, width, strumTagHeight };
}

juce::Rectangle<int> TovrinStrobeAudioProcessorEditor::lampArea() const noexcept
{
    return { getWidth() - 32, 20, lampHaloSize, lampHaloSize };
}
