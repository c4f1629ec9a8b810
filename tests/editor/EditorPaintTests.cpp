/*
 * Checks how the plugin window draws itself, first through the static functions that turn a tuning
 * snapshot into texts, then through the drawing itself. Most of the drawing tests record the calls
 * made by the editor's paint and pick out single elements by kind, area, colour or font height,
 * then compare them with expected geometry. The last ones render into images and compare pixels,
 * which covers partial repaints and the kept header image. The fixture holds a processor and its
 * editor; a test feeds a snapshot in first and paints afterwards, since the drawing shows the
 * reading fed last.
 */
#include "editor/TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Fonts.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/PixelProbe.h"
#include "plugin/TovrinStrobeAudioProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/RecordingContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Call = RecordingContext::Call;
using Kind = RecordingContext::Kind;
using Readout = TovrinStrobeAudioProcessorEditor::NoteReadout;
namespace Palette = tovrin::Palette;

// Two UTF-8 bytes form this one character, so the text goes through CharPointer_UTF8;
// juce::String's plain char constructor expects ASCII.
const juce::String centSign { juce::CharPointer_UTF8 ("\xc2\xa2") };

// Clarity follows the valid flag (0.95 or 0), so a tracked but not yet valid reading is consistent
// in both. Members not set here keep the defaults of TuningSnapshot.
TuningSnapshot reading (int note, float cents, float frequencyHz, bool valid = true, bool steady = false)
{
    TuningSnapshot s;
    s.noteNumber = note;
    s.cents = cents;
    s.frequencyHz = frequencyHz;
    s.valid = valid;
    s.steady = steady;
    s.clarity = valid ? 0.95f : 0.0f;
    return s;
}

// No typeface is named, so this is JUCE's default one. The reading is expected in it, while the
// header and panel title use the fonts from tovrin.
juce::Font defaultFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

// Font height serves as the key that finds a text among the recorded calls: 88 is the note name,
// 24 the octave, 28 the cents, 14 the frequency and 31.68 the brand words. Giving two texts the
// same height would make these filters count both. The small tolerance absorbs float rounding.
bool sameHeight (const Call& c, float height)
{
    return c.kind == Kind::glyphs && std::abs (c.font.getHeight() - height) < 1.0e-3f;
}

// The area is compared exactly, which works because the callers pass whole numbers that a float
// holds without rounding.
bool isRect (const Call& c, Kind kind, float x, float y, float w, float h)
{
    return c.kind == kind && c.area == juce::Rectangle<float> (x, y, w, h);
}

// Covers three levels of reading: a valid note fills four texts, a tracked but invalid one keeps
// only name and octave, and note -1 gives dashes even though its snapshot is marked valid.
TEST (NoteReadout, ShowsNameOctaveCentsAndFrequency)
{
    struct Case
    {
        const char* what;
        TuningSnapshot snapshot;
        bool flats;
        Readout expected;
    };
    // Cents round to whole numbers with halves going to the even neighbour, so 2.5 gives +2 but
    // 3.5 gives +4, and the sign comes from the rounded value: -0.4 becomes a bare 0. Frequencies
    // keep one decimal; 329.15f is stored slightly below 329.15 and therefore reads 329.1.
    const Case cases[] = {
        { "A4 a little sharp", reading (69, 3.4f, 440.91f), false, { "A", "4", "+3" + centSign, "440.9 Hz" } },
        { "flats on", reading (70, 0.0f, 466.16f), true, { "Bb", "4", "0" + centSign, "466.2 Hz" } },
        { "flats off", reading (70, 0.0f, 466.16f), false, { "A#", "4", "0" + centSign, "466.2 Hz" } },
        { "under half a cent flat has no sign", reading (64, -0.4f, 329.56f), false, { "E", "4", "0" + centSign, "329.6 Hz" } },
        { "half way rounds to even, up", reading (64, 2.5f, 330.10f), false, { "E", "4", "+2" + centSign, "330.1 Hz" } },
        { "half way rounds to even, down", reading (64, -2.5f, 329.15f), false, { "E", "4", "-2" + centSign, "329.1 Hz" } },
        { "three and a half rounds up", reading (64, 3.5f, 330.30f), false, { "E", "4", "+4" + centSign, "330.3 Hz" } },
        { "B3 is below C4", reading (59, -12.0f, 244.24f), false, { "B", "3", "-12" + centSign, "244.2 Hz" } },
        { "note 0", reading (0, 0.0f, 8.18f), false, { "C", "-1", "0" + centSign, "8.2 Hz" } },
        { "tracked, not yet valid", reading (40, 7.0f, 83.0f, false), false, { "E", "2", "", "" } },
        { "no note", reading (-1, 7.0f, 83.0f), false, { "--", "", "", "" } },
    };

    for (const auto& c : cases)
    {
        // Adds the case's description to a failure message, as the expectations below are the same
        // lines for every row.
        SCOPED_TRACE (c.what);
        const auto texts = TovrinStrobeAudioProcessorEditor::noteReadout (c.snapshot, c.flats);
        EXPECT_EQ (texts.name, c.expected.name);
        EXPECT_EQ (texts.octave, c.expected.octave);
        EXPECT_EQ (texts.cents, c.expected.cents);
        EXPECT_EQ (texts.frequency, c.expected.frequency);
    }
}

// Note numbers below zero are valid input here, unlike in noteReadout, where -1 means that there
// is no note.
TEST (NoteReadout, NamesEveryNoteNumberIncludingNegativeOnes)
{
    struct Case
    {
        int note;
        const char* sharp;
        const char* flat;
        int octave;
    };
    // Octaves change at C and need division that rounds down: 60 gives 60 / 12 - 1 = 4, and -1
    // gives -1 - 1 = -2. C++ integer division rounds towards zero and would put -1 in octave -1,
    // next to note 11. The rows at -1, -12 and -13 pin both sides of that boundary.
    const Case cases[] = {
        { 60, "C", "C", 4 },
        { 61, "C#", "Db", 4 },
        { 63, "D#", "Eb", 4 },
        { 66, "F#", "Gb", 4 },
        { 68, "G#", "Ab", 4 },
        { 71, "B", "B", 4 },
        { 127, "G", "G", 9 },
        { 11, "B", "B", -1 },
        { 12, "C", "C", 0 },
        { -1, "B", "B", -2 },
        { -13, "B", "B", -3 },
        { -12, "C", "C", -2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EXPECT_EQ (TovrinStrobeAudioProcessorEditor::noteName (c.note, false), c.sharp);
        EXPECT_EQ (TovrinStrobeAudioProcessorEditor::noteName (c.note, true), c.flat);
        EXPECT_EQ (TovrinStrobeAudioProcessorEditor::noteOctave (c.note), c.octave);
    }
}

// GoogleTest builds a new fixture for each test, so a changed size, logo or reading does not carry
// over to the next one.
class EditorPaint : public testing::Test
{
protected:
    // Calls the editor's paint directly, so child components such as the strobe view are not in
    // the recording. The clip is the whole window at scale 1.
    std::vector<Call> paint()
    {
        return recordPainting (editor.getLocalBounds(), 1.0f, [this] (juce::Graphics& g)
                               { editor.paint (g); });
    }

    // Hands the snapshot straight to the editor as one tick of 16 ms, so no timer or audio has to
    // run before a paint.
    void show (const TuningSnapshot& snapshot) { editor.refresh (0.016f, snapshot, false); }

    // Declared before the editor, which is constructed from it; members are destroyed in reverse
    // order, so the editor goes first.
    TovrinStrobeAudioProcessor processor;
    TovrinStrobeAudioProcessorEditor editor { processor };
};

TEST_F (EditorPaint, DrawsTheHeaderBandScanLinesAndRules)
{
    const auto calls = paint();
    const auto W = static_cast<float> (editor.getWidth());

    // Stops the test here on an empty recording, because the next lines index into it. The other
    // size assertions in these tests guard their indexing in the same way.
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (calls[0].kind, Kind::fillRect); // the background first, over the whole window
    EXPECT_EQ (calls[0].area, editor.getLocalBounds().toFloat());
    EXPECT_EQ (calls[0].colour(), Palette::background);

    const auto band = callsWhere (calls, [W] (const Call& c)
                                  { return isRect (c, Kind::fillRect, 0, 0, W, 64) && c.fill.isGradient(); });
    ASSERT_EQ (band.size(), 1u);
    const auto& gradient = *band[0].fill.gradient;
    // Checks the first and last colour stops together with the end points, so a gradient running
    // upside down or ending short of row 64 fails.
    EXPECT_EQ (gradient.getColour (0), Palette::headerTop);
    EXPECT_EQ (gradient.getColour (gradient.getNumColours() - 1), Palette::headerBottom);
    EXPECT_EQ (gradient.point1, juce::Point<float> (0, 0));
    EXPECT_EQ (gradient.point2, juce::Point<float> (0, 64));

    // Every third row from 5 to 59: 19 lines at 7 % of the scan-line violet.
    const auto lines = callsWhere (calls, [] (const Call& c)
                                   { return c.kind == Kind::fillRect && c.colour() == Palette::headerLine.withAlpha (0.07f); });
    ASSERT_EQ (lines.size(), 19u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i].area, juce::Rectangle<float> (0, 5.0f + 3.0f * static_cast<float> (i), W, 1)) << i;

    // The uint8 cast selects the withAlpha overload that counts from 0 to 255; the float overload
    // used for the scan lines takes 0 to 1. The top rule shares its colour with the scan lines,
    // and the alpha tells them apart.
    EXPECT_EQ (callsWhere (calls, [W] (const Call& c)
                           { return isRect (c, Kind::fillRect, 0, 0, W, 1) && c.colour() == Palette::headerLine.withAlpha (static_cast<juce::uint8> (128)); })
                   .size(),
               1u);
    // The header is 64 rows high, so row 63 is its last one.
    EXPECT_EQ (callsWhere (calls, [W] (const Call& c)
                           { return isRect (c, Kind::fillRect, 0, 63, W, 1) && c.colour() == Palette::accent.withAlpha (static_cast<juce::uint8> (140)); })
                   .size(),
               1u);
}

TEST_F (EditorPaint, EmbossesTheLogoAndSkipsItWhenThereIsNone)
{
    const auto withLogo = paint();

    struct Layer
    {
        Kind kind;
        float x, y;
        juce::Colour colour;
    };
    // Listed back to front, as they must be drawn. Relative to the logo at (14, 12) the shadows
    // lie at (+2, +2.5) and (+1, +1) and the light at (-1, -1). The image layers keep the half
    // pixel, so the first one sits at y 14.5.
    const Layer layers[] = {
        { Kind::fillImageAlpha, 16, 14.5f, juce::Colours::black.withAlpha (static_cast<juce::uint8> (115)) },
        { Kind::fillImageAlpha, 15, 13, juce::Colours::black.withAlpha (static_cast<juce::uint8> (140)) },
        { Kind::fillImageAlpha, 13, 11, juce::Colours::white.withAlpha (static_cast<juce::uint8> (76)) },
        { Kind::drawImage, 14, 12, juce::Colours::white },
    };

    const auto logoCalls = callsWhere (withLogo, [] (const Call& c)
                                       { return c.kind == Kind::fillImageAlpha || c.kind == Kind::drawImage; });
    ASSERT_EQ (logoCalls.size(), 4u);

    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (logoCalls[i].kind, layers[i].kind);
        // The 128-pixel logo shrunk into 40 x 40.
        EXPECT_NEAR (logoCalls[i].area.getX(), layers[i].x, 1.0e-3f);
        EXPECT_NEAR (logoCalls[i].area.getY(), layers[i].y, 1.0e-3f);
        EXPECT_NEAR (logoCalls[i].area.getWidth(), 40.0f, 1.0e-3f);
        EXPECT_NEAR (logoCalls[i].area.getHeight(), 40.0f, 1.0e-3f);

        // An alpha fill takes its look from the fill colour, whereas the real logo brings its own
        // colours and must be drawn at full opacity.
        if (layers[i].kind == Kind::fillImageAlpha)
            EXPECT_EQ (logoCalls[i].colour(), layers[i].colour);
        else
            EXPECT_FLOAT_EQ (logoCalls[i].opacity, 1.0f);
    }

    // A null image stands for no logo. Comparing the two totals shows that exactly the four logo
    // layers vanish and that nothing else is added or dropped.
    editor.setLogo ({});
    const auto withoutLogo = paint();
    EXPECT_EQ (withLogo.size() - withoutLogo.size(), 4u);
    EXPECT_TRUE (callsWhere (withoutLogo, [] (const Call& c)
                             { return c.kind == Kind::fillImageAlpha || c.kind == Kind::drawImage; })
                     .empty());
}

TEST_F (EditorPaint, WritesTheBrandWordsEmbossedInTheHeaderTypeface)
{
    const auto calls = paint();
    const auto brandFont = juce::Font (juce::FontOptions (tovrin::headerTypeface()).withHeight (31.68f)).withExtraKerningFactor (0.1f);
    const auto runs = callsWhere (calls, [] (const Call& c)
                                  { return sameHeight (c, 31.68f); });
    // Two words with four layers each. Runs 0 to 3 belong to the first word and 4 to 7 to the
    // second, with the unshaded word last in each group.
    ASSERT_EQ (runs.size(), 8u);

    // Four layers a word: shadow (+2, +2.5, which rounds to even: +2), shadow (+1, +1), light
    // (-1, -1), the word.
    const juce::Colour shades[] = { juce::Colours::black.withAlpha (static_cast<juce::uint8> (115)),
                                    juce::Colours::black.withAlpha (static_cast<juce::uint8> (140)),
                                    juce::Colours::white.withAlpha (static_cast<juce::uint8> (76)) };

    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        const auto first = i < 4;
        EXPECT_EQ (runs[i].glyphIds, glyphIdsOf (brandFont, first ? "tovrin " : "grell"));
        // i % 4 is the layer within a word: run 5 is layer 1 of the second word and takes
        // shades[1], while runs 3 and 7 take the words' own colours.
        EXPECT_EQ (runs[i].colour(), i % 4 < 3 ? shades[i % 4] : (first ? juce::Colour (0xffdcc8ff) : Palette::accent));
        // This compares pointers, so headerTypeface must hand out the same typeface object on each
        // call.
        EXPECT_EQ (runs[i].font.getTypefacePtr(), tovrin::headerTypeface());
    }

    // The word itself starts at x 66; its shadow at 66 + 2 = 68 and its light at 66 - 1 = 65.
    // Heights are checked below as differences from run 3, because the baseline itself depends on
    // the font's metrics.
    EXPECT_FLOAT_EQ (runs[3].positions[0].x, 66.0f);
    EXPECT_FLOAT_EQ (runs[0].positions[0].x, 68.0f);
    EXPECT_FLOAT_EQ (runs[2].positions[0].x, 65.0f);
    EXPECT_FLOAT_EQ (runs[0].positions[0].y - runs[3].positions[0].y, 2.0f);
    EXPECT_FLOAT_EQ (runs[1].positions[0].y - runs[3].positions[0].y, 1.0f);
    EXPECT_FLOAT_EQ (runs[2].positions[0].y - runs[3].positions[0].y, -1.0f);

    // "grell" follows "tovrin " (whose width includes its space); the version text after both.
    EXPECT_GT (runs[7].positions[0].x, runs[3].positions.back().x + 10.0f);
    // sansFont scales the size it is asked for, so 12 is recorded as 12 * 1.15 = 13.8. The glyphs
    // are compared as well, which singles out the version from other text of that height.
    const auto version = callsWhere (calls, [] (const Call& c)
                                     { return sameHeight (c, 12.0f * 1.15f) && c.glyphIds == glyphIdsOf (tovrin::sansFont (12.0f), "v0.6.2"); });
    ASSERT_EQ (version.size(), 1u);
    EXPECT_EQ (version[0].colour(), juce::Colours::white.withAlpha (0.55f));
    // A position is the start of a glyph, so the margin of 12 leaves room for the last letter of
    // the brand word.
    EXPECT_GT (version[0].positions[0].x, runs[7].positions.back().x + 12.0f);
}

TEST_F (EditorPaint, DropsTheTaglineWhenItWouldCrowdTheVersion)
{
    // monoFont's 10 is recorded as 10 * 1.12 = 11.2. An empty result alone could also mean that
    // this height is out of date; the wide window below, which must find one run, rules that out.
    const auto tagline = [] (const std::vector<Call>& calls)
    { return callsWhere (calls, [] (const Call& c)
                         { return sameHeight (c, 10.0f * 1.12f); }); };

    // The window's own width leaves no 18-pixel gap after the version text.
    EXPECT_TRUE (tagline (paint()).empty());

    // A wider window has room: the tagline ends 48 pixels from the right edge, clear of the lamp.
    editor.setSize (900, 726);
    const auto wide = tagline (paint());
    ASSERT_EQ (wide.size(), 1u);
    const auto font = tovrin::monoFont (10.0f);
    EXPECT_EQ (wide[0].glyphIds, glyphIdsOf (font, "THE STROBE THAT REFUSES TO TWITCH"));
    EXPECT_EQ (wide[0].colour(), juce::Colours::white.withAlpha (0.4f));
    // The last position is where the final H starts, so its width is added to reach the right edge
    // of the text, expected at 900 - 48 = 852.
    const auto right = wide[0].positions.back().x + juce::GlyphArrangement::getStringWidth (font, "H");
    EXPECT_NEAR (right, 900.0f - 48.0f, 1.0f);
}

TEST_F (EditorPaint, DrawsTheTitledPanel)
{
    const auto calls = paint();
    // The panel keeps 8 pixels from the window's sides and bottom and from the 64-pixel header: 64
    // + 8 = 72 at the top, and 8 + 516 + 8 = 532 across.
    EXPECT_EQ (editor.getPanelArea(), juce::Rectangle<int> (8, 72, 516, 646));

    const auto panelFill = callsWhere (calls, [] (const Call& c)
                                       { return isRect (c, Kind::fillRect, 8, 72, 516, 646); });
    ASSERT_EQ (panelFill.size(), 1u);
    EXPECT_EQ (panelFill[0].colour(), Palette::panel);

    const auto frame = callsWhere (calls, [] (const Call& c)
                                   { return isRect (c, Kind::drawRect, 8, 72, 516, 646); });
    ASSERT_EQ (frame.size(), 1u);
    EXPECT_EQ (frame[0].colour(), Palette::outline.darker (0.6f));
    EXPECT_FLOAT_EQ (frame[0].thickness, 1.0f);

    // The raised bevel just inside the frame: light along the top.
    EXPECT_EQ (callsWhere (calls, [] (const Call& c)
                           { return isRect (c, Kind::fillRect, 9, 73, 514, 1) && c.colour() == Palette::bevelLight; })
                   .size(),
               1u);

    const auto marker = callsWhere (calls, [] (const Call& c)
                                    { return isRect (c, Kind::fillRect, 22, 79, 3, 22); });
    ASSERT_EQ (marker.size(), 1u);
    EXPECT_EQ (marker[0].colour(), Palette::violet);

    // Marker and separator both start 14 pixels inside the panel (8 + 14 = 22), and the separator
    // ends 14 short of its right edge: 22 + 488 = 510 against 524.
    const auto separator = callsWhere (calls, [] (const Call& c)
                                       { return isRect (c, Kind::fillRect, 22, 104, 488, 1); });
    ASSERT_EQ (separator.size(), 1u);
    EXPECT_EQ (separator[0].colour(), Palette::outline);

    // The heading, left-aligned at x 33 and centred in the 24-pixel band from y 78.
    const auto titleFont = tovrin::sansFont (15.0f, true).withExtraKerningFactor (0.1f);
    const auto title = callsWhere (calls, [&] (const Call& c)
                                   { return c.kind == Kind::glyphs && c.glyphIds == glyphIdsOf (titleFont, "TUNER"); });
    ASSERT_EQ (title.size(), 1u);
    EXPECT_EQ (title[0].colour(), Palette::panelTitle);
    EXPECT_FLOAT_EQ (title[0].positions[0].x, 33.0f);
    // The y position is the text's baseline, so it is held to the band and not to an exact value
    // that would depend on font metrics.
    EXPECT_GT (title[0].positions[0].y, 78.0f);
    EXPECT_LT (title[0].positions[0].y, 102.0f);
}

TEST_F (EditorPaint, ShowsTheReadingInTheNoteArea)
{
    struct Case
    {
        const char* what;
        TuningSnapshot snapshot;
        bool flats;
        const char* name;
        const char* octave;
        juce::String cents;
        const char* frequency;
    };
    // An empty expected text means that no drawing call is made for it, not that an empty run is
    // recorded.
    const Case cases[] = {
        { "in tune, steady", reading (45, 0.2f, 110.01f, true, true), false, "A", "2", "0" + centSign, "110.0 Hz" },
        { "sharp, flats", reading (46, 20.0f, 117.9f), true, "Bb", "2", "+20" + centSign, "117.9 Hz" },
        { "tracked, not valid", reading (40, 0.0f, 82.4f, false), false, "E", "2", "", "" },
        { "nothing", reading (-1, 0.0f, 0.0f, false), false, "--", "", "", "" },
    };

    const auto area = editor.getNoteArea().toFloat();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The choice between sharps and flats comes from the processor's parameter, not from the
        // snapshot. It is set in every case, before the reading is shown, so the flats of one row
        // do not leak into the next.
        testing_helpers::setRaw (processor, "notelabel", c.flats ? 1.0f : 0.0f);
        show (c.snapshot);
        const auto calls = paint();
        const auto steady = c.snapshot.steady;
        const auto lit = steady ? Palette::accent : Palette::text;

        const auto name = callsWhere (calls, [] (const Call& call)
                                      { return sameHeight (call, 88.0f); });
        // The name is drawn in every case, since dashes take its place when there is no note.
        ASSERT_EQ (name.size(), 1u);
        EXPECT_EQ (name[0].glyphIds, glyphIdsOf (defaultFont (88.0f, true), c.name));
        EXPECT_EQ (name[0].colour(), lit);
        EXPECT_TRUE (area.contains (name[0].area));

        const auto octave = callsWhere (calls, [] (const Call& call)
                                        { return sameHeight (call, 24.0f); });
        ASSERT_EQ (octave.size(), std::string (c.octave).empty() ? 0u : 1u);
        if (! octave.empty())
        {
            EXPECT_EQ (octave[0].glyphIds, glyphIdsOf (defaultFont (24.0f, true), c.octave));
            EXPECT_EQ (octave[0].colour(), lit);
            // The expected x depends on the note area alone and not on the width of the name, so
            // the octave stays in place when the name changes from A to Bb.
            EXPECT_FLOAT_EQ (octave[0].positions[0].x, area.getX() + 44.0f + std::floor (area.getWidth() / 2.0f)); // upper right of the name
            EXPECT_LT (octave[0].positions[0].y, name[0].positions[0].y);
        }

        const auto cents = callsWhere (calls, [] (const Call& call)
                                       { return sameHeight (call, 28.0f); });
        const auto frequency = callsWhere (calls, [] (const Call& call)
                                           { return sameHeight (call, 14.0f); });
        // Cents and frequency appear and disappear together, which lets the block below index both
        // after testing one.
        ASSERT_EQ (cents.size(), c.cents.isEmpty() ? 0u : 1u);
        ASSERT_EQ (frequency.size(), cents.size());

        if (! cents.empty())
        {
            EXPECT_EQ (cents[0].glyphIds, glyphIdsOf (defaultFont (28.0f, false), c.cents));
            // The lit colour is fully opaque, while the unlit cents are slightly dimmer than the
            // name above them.
            EXPECT_EQ (cents[0].colour(), steady ? Palette::accent : Palette::text.withAlpha (0.9f));
            EXPECT_EQ (frequency[0].glyphIds, glyphIdsOf (defaultFont (14.0f, false), c.frequency));
            EXPECT_EQ (frequency[0].colour(), Palette::text.withAlpha (0.6f)); // never lit
            // Stacked under the name, all inside the note area.
            EXPECT_GT (cents[0].positions[0].y, name[0].positions[0].y);
            EXPECT_GT (frequency[0].positions[0].y, cents[0].positions[0].y);
            EXPECT_TRUE (area.contains (frequency[0].area));
        }
    }
}

TEST_F (EditorPaint, LightsTheLampWithAHaloWhileSteady)
{
    const auto W = static_cast<float> (editor.getWidth());
    // The halo starts at W - 32 and the lamp at W - 28, so this limit catches both and leaves out
    // ellipses that start further left.
    const auto lampCalls = [W] (const std::vector<Call>& calls)
    { return callsWhere (calls, [W] (const Call& c)
                         { return c.kind == Kind::fillEllipse && c.area.getX() >= W - 32.0f; }); };

    // The two readings differ in the steady flag alone, so any change in the lamp comes from that
    // flag.
    show (reading (45, 0.1f, 110.0f, true, false));
    const auto dark = lampCalls (paint());
    ASSERT_EQ (dark.size(), 1u);
    EXPECT_EQ (dark[0].area, juce::Rectangle<float> (W - 28, 24, 16, 16));
    EXPECT_EQ (dark[0].colour(), Palette::panel.brighter (0.2f));

    show (reading (45, 0.1f, 110.0f, true, true));
    const auto lit = lampCalls (paint());
    ASSERT_EQ (lit.size(), 2u);
    EXPECT_EQ (lit[0].area, juce::Rectangle<float> (W - 28, 24, 16, 16));
    EXPECT_EQ (lit[0].colour(), Palette::accent);
    // The halo is the lamp grown by 4 pixels on each side: 28 + 4 = 32 from the right, 24 - 4 = 20
    // from the top and 16 + 8 = 24 across.
    EXPECT_EQ (lit[1].area, juce::Rectangle<float> (W - 32, 20, 24, 24)); // the halo, over the lamp
    EXPECT_EQ (lit[1].colour(), Palette::accent.withAlpha (0.3f));
}

/** Stands in for the window's image cache to see which areas a component asks to repaint. */
struct RepaintRecorder : juce::CachedComponentImage
{
    using Areas = std::vector<juce::Rectangle<int>>;

    explicit RepaintRecorder (std::shared_ptr<Areas> areasToFill) : areas (std::move (areasToFill)) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // An empty rectangle marks a request for the whole component. It matches none of the
        // expected areas, so a full repaint on a tick fails the test.
        areas->push_back ({});
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas->push_back (area);
        // Returning false tells JUCE to stop here, so the request does not travel on to a parent
        // or a native window.
        return false;
    }
    void releaseResources() override {}

    // Shared with the test, because the component owns the recorder and deletes it while the test
    // still holds the list.
    std::shared_ptr<Areas> areas;
};

TEST_F (EditorPaint, RepaintsTheLampWhenTheSteadyFlagChanges)
{
    const auto areas = std::make_shared<RepaintRecorder::Areas>();
    // JUCE drops repaint requests of a component that is not visible, so without this nothing
    // would be recorded.
    editor.setVisible (true);
    // The editor takes ownership of the recorder, so the bare new needs no matching delete, even
    // if an assertion leaves the test early.
    editor.setCachedComponentImage (new RepaintRecorder (areas));

    const auto W = editor.getWidth();
    const juce::Rectangle<int> halo (W - 32, 20, 24, 24); // covers the lamp as well

    struct Step
    {
        bool steady;
        bool lampRepainted;
    };
    // Each expectation depends on the step before it. The lamp starts dark, so the first step
    // changes nothing; then it turns on, stays on, turns off and stays off.
    const Step steps[] = { { false, false }, { true, true }, { true, false }, { false, true }, { false, false } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.steady);
        // Drops what the set-up and the previous step recorded, so the counts below belong to a
        // single tick.
        areas->clear();
        show (reading (45, step.steady ? 0.1f : 2.0f, 110.0f, true, step.steady));

        // The strobe band and the note area on every tick; the lamp only when it turns on or off.
        ASSERT_EQ (areas->size(), step.lampRepainted ? 3u : 2u);
        // A child's repaint passes up to its parent in the parent's coordinates, so the strobe
        // view's area is expected as its bounds within the editor. The order of the requests is
        // part of the check.
        EXPECT_EQ ((*areas)[0], editor.getStrobeView().getBounds());
        EXPECT_EQ ((*areas)[1], editor.getNoteArea());
        if (step.lampRepainted)
            EXPECT_EQ ((*areas)[2], halo);
    }

    // Deletes the recorder and puts the editor back to ordinary repainting.
    editor.setCachedComponentImage (nullptr);
}

TEST_F (EditorPaint, ARepaintOfTheNoteAreaStillShowsTheReading)
{
    // What the timer asks for on every tick: the note area only. The header is left alone; the
    // reading is drawn exactly as in a full repaint.
    show (reading (45, 3.0f, 110.2f));
    const auto full = paint();
    const auto noteOnly = recordPainting (editor.getNoteArea(), 1.0f, [this] (juce::Graphics& g)
                                          { editor.paint (g); });

    EXPECT_TRUE (callsWhere (noteOnly, [] (const Call& c)
                             { return sameHeight (c, 31.68f) || c.kind == Kind::drawImage; })
                     .empty());

    const auto readout = [] (const std::vector<Call>& calls)
    { return callsWhere (calls, [] (const Call& c)
                         { return sameHeight (c, 88.0f) || sameHeight (c, 24.0f) || sameHeight (c, 28.0f) || sameHeight (c, 14.0f); }); };
    const auto inFull = readout (full);
    const auto inNoteOnly = readout (noteOnly);
    // A valid reading has four runs: name, octave, cents and frequency. Fixing the number keeps
    // the loop from passing on two empty lists.
    ASSERT_EQ (inFull.size(), 4u);
    ASSERT_EQ (inNoteOnly.size(), inFull.size());

    for (size_t i = 0; i < inFull.size(); ++i)
    {
        EXPECT_EQ (inNoteOnly[i].glyphIds, inFull[i].glyphIds);
        EXPECT_EQ (inNoteOnly[i].positions, inFull[i].positions);
        EXPECT_EQ (inNoteOnly[i].colour(), inFull[i].colour());
    }
}

TEST_F (EditorPaint, RendersTheHeaderPanelAndLampIntoPixels)
{
    show (reading (45, 0.1f, 110.0f, true, true));
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    {
        // The inner block destroys the graphics context before the pixels are read, so that all
        // drawing has reached the image.
        juce::Graphics g (image);
        editor.paint (g);
    }

    const auto W = editor.getWidth();
    // The lamp's centre is at W - 28 + 8 = W - 20 and 24 + 8 = 32. The halo has the same colour as
    // the lamp, so blending it on top leaves that colour, give or take rounding.
    EXPECT_PIXEL (image, W - 20, 32, Palette::accent, 2); // lamp centre under its halo
    EXPECT_PIXEL (image, 23, 90, Palette::violet, 0);     // panel marker
    EXPECT_PIXEL (image, 300, 104, Palette::outline, 0);  // separator
    EXPECT_PIXEL (image, 300, 400, Palette::panel, 0);    // panel face
    EXPECT_PIXEL (image, 4, 700, Palette::background, 0); // window background left of the panel

    // The rules: the top one lightens the header's top colour, the bottom one tints its foot lime.
    EXPECT_PIXEL (image, 300, 0, pixel_probe::over (Palette::headerTop, Palette::headerLine, 128), 3);
    const auto foot = image.getPixelAt (300, 63);
    EXPECT_GT (foot.getGreen(), 130);
    EXPECT_GT (foot.getGreen(), foot.getBlue());

    // A scan line is lighter than the row under it.
    EXPECT_GT (image.getPixelAt (300, 32).getBrightness(), image.getPixelAt (300, 33).getBrightness());
}
TEST_F (EditorPaint, ARepaintOfTheNoteAreaGivesThePixelsOfTheWholeWindow)
{
    // A tick repaints the note area over what the window already shows, and leaves out what its
    // clip makes needless. Spoil the note area of a whole-window render and repaint just that area
    // (as the window does, and at both scales): every pixel must come back as it was.
    show (reading (45, 3.0f, 110.2f, true, true));

    for (const auto scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        const auto render = [&] (juce::Image& image, juce::Rectangle<int> clip)
        {
            juce::Graphics g (image);
            // The transform comes before the clip, so the clip is given in window coordinates at
            // either scale.
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
            g.reduceClipRegion (clip);
            editor.paint (g);
        };

        juce::Image whole (juce::Image::ARGB, editor.getWidth() * scale, editor.getHeight() * scale, true);
        render (whole, editor.getLocalBounds());

        // The note area, the lamp, which lies in the header, a piece from the window's edge across
        // the panel's outline into the note area, and a sliver that holds only the bevel inside it.
        const auto note = editor.getNoteArea();
        // Starts at the window's left edge and reaches 10 pixels into the note area, so one clip
        // crosses background, outline and panel.
        const juce::Rectangle<int> acrossTheOutline (0, note.getY() + 20, note.getX() + 10, 40);
        // The panel starts at x 8 and its frame takes one pixel, so this covers columns 9 and 10.
        const juce::Rectangle<int> bevelOnly (editor.getPanelArea().getX() + 1, note.getY() + 20, 2, 40);
        for (const auto area : { note, editor.lampArea(), acrossTheOutline, bevelOnly })
        {
            // Copying a juce::Image shares its pixels, so a real copy is needed; otherwise the
            // clear below would spoil the reference too.
            auto repainted = whole.createCopy();
            // clear works in image pixels, so the area is scaled by hand here, while render scales
            // it through its transform. Magenta makes any pixel the repaint leaves out differ from
            // the reference.
            repainted.clear (area * scale, juce::Colours::magenta);
            render (repainted, area);

            // The whole image is compared, so drawing outside the clip is caught as well as gaps
            // inside it.
            EXPECT_TRUE (pixel_probe::samePixels (repainted, whole)) << area.toString();
        }
    }
}

TEST_F (EditorPaint, TheHeaderCopiedFromItsImageHasThePixelsOfTheHeaderDrawn)
{
    // The window keeps the header as an image and copies it: at every scale the copy must give
    // exactly the pixels that drawing it gives, and a new logo must show in the next paint.
    const juce::Rectangle<int> header (0, 0, editor.getWidth(), 64);

    // Draws the header directly as the reference, paints the window twice over the same area, and
    // returns the reference so that the caller can compare logos.
    const auto compare = [&] (float scale)
    {
        // At each of the scales used the size comes out whole, for example 532 * 1.25 = 665 by 64
        // * 1.25 = 80.
        const auto w = juce::roundToInt (static_cast<float> (editor.getWidth()) * scale);
        const auto h = juce::roundToInt (64.0f * scale);
        const auto render = [&] (auto&& paint)
        {
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            paint (g);
            return image;
        };

        const auto drawn = render ([&] (juce::Graphics& g)
                                   {
                                       // paint fills the background before the header, so the
                                       // reference needs the same ground for its translucent
                                       // layers to blend alike.
                                       g.fillAll (Palette::background);
                                       editor.drawHeader (g, header);
                                   });
        // The first paint makes the image, the second copies the one kept.
        for (int paintNumber = 1; paintNumber <= 2; ++paintNumber)
        {
            const auto painted = render ([&] (juce::Graphics& g)
                                         { editor.paint (g); });
            // The lamp is drawn over the header afterwards.
            const auto lamp = (editor.lampArea().toFloat() * scale).getSmallestIntegerContainer().expanded (1);
            // The lamp's area is scaled, rounded outwards to whole pixels and grown by one to take
            // in its soft edges, then left out of the comparison, because drawHeader does not draw
            // the lamp.
            EXPECT_TRUE (pixel_probe::samePixels (painted, drawn, lamp)) << "paint " << paintNumber;
        }
        return drawn;
    };

    // The scale changes from one round to the next, so a header image kept for the previous scale
    // must not be reused.
    const float scales[] = { 1.0f, 2.0f, 1.5f, 1.25f, 3.0f };
    std::vector<juce::Image> withLogo;

    for (const auto scale : scales)
    {
        SCOPED_TRACE (scale);
        withLogo.push_back (compare (scale));
    }

    editor.setLogo ({});

    for (size_t i = 0; i < std::size (scales); ++i)
    {
        SCOPED_TRACE (scales[i]);
        const auto withoutLogo = compare (scales[i]);
        // The logo covers 40 by 40 pixels from (14, 12), which puts its centre at (34, 32) before
        // scaling.
        const auto logoCentre = juce::Point<float> (34.0f, 32.0f) * scales[i];
        // Both images are direct drawings, but compare has already matched each with the painted
        // window, so a difference here also shows that the window dropped its old header image.
        EXPECT_NE (withLogo[i].getPixelAt (juce::roundToInt (logoCentre.x), juce::roundToInt (logoCentre.y)),
                   withoutLogo.getPixelAt (juce::roundToInt (logoCentre.x), juce::roundToInt (logoCentre.y)));
    }
}
} // namespace
