#include "editor/StringStrip.h"
#include "editor/TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/PixelProbe.h"
#include "plugin/TovrinStrobeAudioProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

// The window while a strum rings: each string of the tuning live from the snapshot, with its own
// lamp, a string the strum does not reach never shown in tune, and the "STRUM" tag.

namespace
{
namespace Palette = tovrin::Palette;
using State = StringReadings::State;
using testing_helpers::setRaw;

constexpr int standard = 1; // E2 A2 D3 G3 B3 E4
constexpr std::array<int, 6> standardNotes { 40, 45, 50, 55, 59, 64 };
constexpr float dt = 0.016f;

/** A strum of the standard tuning: per string (lowest first) its cents, or nothing where the
    strum does not reach it. The main fields show the string furthest out of tune. A string not
    measured still carries a number in its slot, as a careless reader would show. */
TuningSnapshot strum (const std::vector<std::optional<float>>& cents)
{
    TuningSnapshot s;
    s.valid = true;
    s.strum = true;
    s.clarity = 0.9f;
    auto furthest = -1;
    for (size_t i = 0; i < cents.size(); ++i)
    {
        s.stringCents[i] = cents[i].value_or (0.0f);
        if (! cents[i])
            continue;
        s.measuredStrings |= 1u << i;
        if (furthest < 0 || std::abs (*cents[i]) > std::abs (s.stringCents[static_cast<size_t> (furthest)]))
            furthest = static_cast<int> (i);
    }
    const auto f = static_cast<size_t> (furthest);
    s.stringIndex = furthest;
    s.targetNote = s.noteNumber = standardNotes[f];
    s.cents = s.stringCents[f];
    s.targetHz = static_cast<float> (440.0 * std::exp2 ((standardNotes[f] - 69) / 12.0));
    s.frequencyHz = s.targetHz * std::exp2 (s.cents / 1200.0f);
    s.steady = false;
    return s;
}

/** A single string of the standard tuning ringing alone. */
TuningSnapshot single (int stringIndex, float cents)
{
    auto s = strum ({ 0.0f, 0.0f, 0.0f });
    s.strum = false;
    s.measuredStrings = 0;
    s.stringCents = {};
    const auto i = static_cast<size_t> (stringIndex);
    s.stringIndex = stringIndex;
    s.targetNote = s.noteNumber = standardNotes[i];
    s.cents = cents;
    return s;
}

class StrumDisplay : public testing::Test
{
protected:
    void SetUp() override { setRaw (processor, "tuning", static_cast<float> (standard)); }

    void show (const TuningSnapshot& s, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            editor.refresh (dt, s, false);
    }

    /** The strip as it draws itself, over the panel's colour. */
    juce::Image stripImage()
    {
        auto& strip = editor.getStringStrip();
        juce::Image image (juce::Image::RGB, strip.getWidth(), strip.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (Palette::panel);
        strip.paint (g);
        return image;
    }

    /** The window's own painting (not its children), as pixels. */
    juce::Image windowImage()
    {
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    const StringReadings& readings() const { return processor.stringReadings; }

    TovrinStrobeAudioProcessor processor;
    TovrinStrobeAudioProcessorEditor editor { processor };
};

TEST_F (StrumDisplay, EachStringShowsItsOwnReadingAndAStringNotReachedIsNeverInTune)
{
    struct Case
    {
        std::optional<float> cents;
        State state;
        juce::Colour lampCentre;
    };
    // Lowest string first. The D and the high E are not reached, each with an in-tune number in
    // its slot; the B sits on the edge of in tune.
    const Case cases[] = {
        { -7.5f, State::flat, Palette::textDim },
        { 0.3f, State::inTune, Palette::accent },
        { std::nullopt, State::notPlayed, Palette::panel },
        { 4.0f, State::sharp, Palette::textDim },
        { -0.5f, State::inTune, Palette::accent },
        { std::nullopt, State::notPlayed, Palette::panel },
    };
    std::vector<std::optional<float>> cents;
    for (const auto& c : cases)
        cents.push_back (c.cents);

    // The D string played alone first, settled in tune: the strum that does not reach it must
    // not show that reading. The strum rings long enough to settle too.
    show (single (2, 0.1f), 40);
    ASSERT_EQ (readings().readings[2].state, State::inTune);
    show (strum (cents), 40);
    ASSERT_TRUE (editor.getStringStrip().isVisible());
    ASSERT_TRUE (readings().strum);

    const auto image = stripImage();
    const auto& strip = editor.getStringStrip();
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = cases[static_cast<size_t> (i)];
        const auto& shown = readings().shown (i);
        EXPECT_EQ (shown.state, c.state);
        if (c.cents)
            EXPECT_FLOAT_EQ (shown.cents, *c.cents);

        // The lamp's centre: lime in tune, grey off it, and the panel through a hollow lamp.
        const auto row = strip.rowBounds (i);
        EXPECT_PIXEL (image, row.getX() + 8, row.getCentreY(), c.lampCentre, 2);
    }

    // The string furthest out of tune is the one lit, with the face behind its row.
    EXPECT_PIXEL (image, strip.rowBounds (0).getRight() - 2, strip.rowBounds (0).getCentreY(), Palette::face, 0);
    EXPECT_PIXEL (image, strip.rowBounds (3).getRight() - 2, strip.rowBounds (3).getCentreY(), Palette::panel, 0);
}

TEST_F (StrumDisplay, AfterTheStrumEachStringItReachedKeepsItsReadingAsItsLast)
{
    // First the B string alone, settled 1 cent sharp, and the A string 2 cents sharp.
    show (single (4, 1.0f), 40);
    show (single (1, 2.0f), 40);
    ASSERT_EQ (readings().readings[4].state, State::sharp);
    ASSERT_EQ (readings().readings[1].state, State::sharp);

    // A strum that does not reach the B or the G string. Its first moments are its attack: they
    // leave the settled readings alone.
    const auto ringing = strum ({ -7.5f, -0.2f, 3.0f, std::nullopt, std::nullopt, 0.1f });
    show (ringing, 10);
    EXPECT_FLOAT_EQ (readings().readings[1].cents, 2.0f);
    EXPECT_EQ (readings().readings[0].state, State::notPlayed);
    show (ringing, 60);

    // The strum dies away to the low E ringing alone, not yet settled on its own.
    show (single (0, -7.0f), 5);
    ASSERT_FALSE (readings().strum);

    struct Expected
    {
        State state;
        float cents;
    };
    const Expected expected[] = {
        { State::flat, -7.5f }, { State::inTune, -0.2f }, { State::sharp, 3.0f },
        { State::notPlayed, 0.0f }, { State::sharp, 1.0f }, { State::inTune, 0.1f },
    };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = expected[static_cast<size_t> (i)];
        EXPECT_EQ (readings().shown (i).state, e.state);
        if (e.state != State::notPlayed)
            EXPECT_FLOAT_EQ (readings().shown (i).cents, e.cents);
    }
}

TEST_F (StrumDisplay, TheStrumTagShowsOnlyWhileAStrumRings)
{
    const auto ringing = strum ({ -7.5f, 0.3f, 0.0f, 4.0f, -0.2f, 0.1f });
    show (ringing);

    // In the note area, left of the big name and clear of the strings' strip, violet.
    const auto tag = editor.strumTagArea();
    ASSERT_FALSE (tag.isEmpty());
    EXPECT_TRUE (editor.getNoteArea().contains (tag));
    EXPECT_FALSE (tag.intersects (editor.getStringStrip().getBounds()));
    EXPECT_LT (tag.getRight(), editor.getNoteArea().getCentreX() - 60);
    const auto inStrum = windowImage();
    EXPECT_PIXEL (inStrum, tag.getX(), tag.getCentreY(), Palette::violet, 8);

    // The same reading out of a strum: no tag, and the strum's numbers left in the snapshot change
    // no pixel of the window.
    auto alone = ringing;
    alone.strum = false;
    show (alone);
    EXPECT_TRUE (editor.strumTagArea().isEmpty());
    const auto withStrumNumbers = windowImage();
    auto plain = alone;
    plain.measuredStrings = 0;
    plain.stringCents = {};
    show (plain);
    EXPECT_TRUE (pixel_probe::samePixels (withStrumNumbers, windowImage()));
    EXPECT_FALSE (pixel_probe::samePixels (inStrum, withStrumNumbers, {}, 0));

    // A strum whose hops stopped coming is no reading and no strum: the strip goes back to the
    // settled readings.
    show (ringing);
    show (TovrinStrobeAudioProcessorEditor::withoutPitch (ringing));
    EXPECT_TRUE (editor.strumTagArea().isEmpty());
    EXPECT_FALSE (readings().strum);

    // The chromatic scale has no strings to strum.
    setRaw (processor, "tuning", 0.0f);
    show (ringing);
    EXPECT_TRUE (editor.strumTagArea().isEmpty());
}
} // namespace
