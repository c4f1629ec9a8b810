#include "editor/EditorSnapshot.h"
#include "editor/TovrinStrobeAudioProcessorEditor.h"
#include "lookandfeel/Palette.h"
#include "plugin/TovrinStrobeAudioProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

namespace
{
// The strobe band sits at (22, 116, 488, 224) in the window; its bottom band covers window rows
// 116 + 180 to 116 + 219.
constexpr int bottomBandRow = 116 + 200;

TuningSnapshot sharpA2()
{
    TuningSnapshot s;
    s.noteNumber = 45;
    s.frequencyHz = 110.3f;
    s.offsetHz = 0.3f;
    s.cents = 4.7f;
    s.clarity = 0.9f;
    s.valid = true;
    return s;
}

/** Window columns in the bottom band that show a lit stripe: lime-green, clearly brighter than the field. */
int litStripeColumns (const juce::Image& image, int scale)
{
    auto lit = 0;
    for (int x = 25 * scale; x < 505 * scale; ++x)
    {
        const auto c = image.getPixelAt (x, bottomBandRow * scale);
        lit += (c.getGreen() > 200 && c.getBlue() < 80) ? 1 : 0;
    }
    return lit;
}

class EditorSnapshot : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    TovrinStrobeAudioProcessor processor;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("editor-snapshot", "");
};

TEST_F (EditorSnapshot, RendersTheWindowShowingTheLatestResult)
{
    processor.snapshots.publish (sharpA2());
    const auto file = folder.getChildFile ("window.png");
    ASSERT_TRUE (renderEditorPng (processor, file, 1.0f));

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 532);
    EXPECT_EQ (image.getHeight(), 726);

    // After a second of ticks the bands are lit: about half of the bottom band's columns are stripes.
    const auto lit = litStripeColumns (image, 1);
    EXPECT_GT (lit, 180);
    EXPECT_LT (lit, 300);
    // The strobe band's frame and the window's background.
    EXPECT_EQ (image.getPixelAt (22 + 2, 116 + 100), tovrin::Palette::outline);
    EXPECT_EQ (image.getPixelAt (4, 300), tovrin::Palette::background);
}

TEST_F (EditorSnapshot, ShowsNoBandsWhileTheTunerIsOff)
{
    processor.snapshots.publish (sharpA2());
    testing_helpers::setRaw (processor, "tuner_on", 0.0f);
    const auto file = folder.getChildFile ("off.png");
    ASSERT_TRUE (renderEditorPng (processor, file, 1.0f));

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    // The blank snapshot has no pitch: after a second the bands are fading out, nowhere bright.
    EXPECT_EQ (litStripeColumns (image, 1), 0);
    EXPECT_LT (image.getPixelAt (22 + 13, bottomBandRow).getGreen(), 100);
}

TEST_F (EditorSnapshot, ScalesAndReplacesTheFile)
{
    processor.snapshots.publish (sharpA2());
    const auto file = folder.getChildFile ("big.png");
    ASSERT_TRUE (file.replaceWithText ("not a picture"));
    ASSERT_TRUE (renderEditorPng (processor, file, 2.0f));

    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1064);
    EXPECT_EQ (image.getHeight(), 1452);
    EXPECT_GT (litStripeColumns (image, 2), 360);
}

TEST_F (EditorSnapshot, ReportsWhatItCannotDo)
{
    EXPECT_FALSE (renderEditorPng (processor, folder.getChildFile ("missing").getChildFile ("window.png"), 1.0f));
    EXPECT_FALSE (renderEditorPng (processor, folder.getChildFile ("zero.png"), 0.0f));
    EXPECT_FALSE (renderEditorPng (processor, folder.getChildFile ("nan.png"), std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (folder.getChildFile ("zero.png").exists());
}
} // namespace
