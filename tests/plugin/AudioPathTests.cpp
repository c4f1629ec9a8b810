/*
 * Runs generated blocks through a processor's processBlock and checks the samples that come back,
 * then which bus layouts it accepts and when its analysis thread lives. The sample tests set a
 * parameter, process a buffer in place and compare it with a second buffer from the same
 * generator, since the first has been overwritten. Mute carries over from block to block, so the
 * order of parameter changes and process calls decides whether a block is expected to fade or to
 * be settled.
 */
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_helpers::setRaw;

namespace
{
/** A buffer whose samples are all different, so misplaced gains show. */
juce::AudioBuffer<float> makeSignal (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // Channel 1 runs one radian ahead of channel 0, so swapped channels show, and the first sample
    // of channel 0 is about 0.255 rather than 0, so a wrong gain there shows too. Two calls with
    // the same sizes give equal buffers.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (0.01f * static_cast<float> (i + 1) + static_cast<float> (ch)) + 0.25f);
    return buffer;
}

void process (TovrinStrobeAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Compares without tolerance, so a faint remainder of a fade counts as sound; a buffer with no
// samples counts as zero.
bool isAllZero (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (ch, i) != 0.0f)
                return false;
    return true;
}
} // namespace

TEST (AudioPath, PassesAudioBitExactly)
{
    TovrinStrobeAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    for (const auto tunerOn : { 1.0f, 0.0f })
    {
        setRaw (processor, "tuner_on", tunerOn);
        auto buffer = makeSignal (2, 512);
        const auto original = makeSignal (2, 512);
        process (processor, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    }

    processor.releaseResources();
}

TEST (AudioPath, MuteFadesOverOneBlockOfAnyLength)
{
    for (const auto n : { 1, 2, 7, 64, 480, 4096 })
    {
        SCOPED_TRACE (n);
        // Each length starts with a new, unmuted processor that has not been prepared, so the ramp
        // has to fit the block it is given. For n = 7 the gains run 1, 6/7 and so on down to 1/7;
        // for n = 1 the only sample passes at full gain.
        TovrinStrobeAudioProcessor processor;
        const auto original = makeSignal (2, n);

        // Fade-out: gain 1 on the first sample down to 1/n on the last; then silence, marked cleared.
        setRaw (processor, "mute", 1.0f);
        auto buffer = makeSignal (2, n);
        process (processor, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR (buffer.getSample (ch, k), original.getSample (ch, k) * (1.0f - static_cast<float> (k) / n), 1.0e-5f);

        // Two blocks, to show that the silence lasts. hasBeenCleared reports the buffer's own
        // flag, which clear() sets and writing a sample resets, so samples merely scaled to zero
        // would not pass.
        for (int block = 0; block < 2; ++block)
        {
            buffer = makeSignal (2, n);
            process (processor, buffer);
            EXPECT_TRUE (isAllZero (buffer));
            EXPECT_TRUE (buffer.hasBeenCleared());
        }

        // Fade-in: gain 0 on the first sample up to (n - 1)/n on the last; then bit-exact.
        setRaw (processor, "mute", 0.0f);
        buffer = makeSignal (2, n);
        process (processor, buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
                ASSERT_NEAR (buffer.getSample (ch, k), original.getSample (ch, k) * static_cast<float> (k) / n, 1.0e-5f);

        // No tolerance here: once the fade-in is over, not even a gain very close to 1 may remain.
        buffer = makeSignal (2, n);
        process (processor, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
                ASSERT_EQ (buffer.getSample (ch, k), original.getSample (ch, k));
    }
}

TEST (AudioPath, ZeroLengthBlockDuringAChangeSettlesTheMute)
{
    TovrinStrobeAudioProcessor processor;
    setRaw (processor, "mute", 1.0f);

    // With no samples there is no k / n to ramp by, so the block can only take the mute straight
    // to its new state.
    juce::AudioBuffer<float> empty (2, 0);
    process (processor, empty);

    // Already settled: the next block is silent at once, with no fade.
    auto buffer = makeSignal (2, 64);
    process (processor, buffer);
    EXPECT_TRUE (isAllZero (buffer));

    setRaw (processor, "mute", 0.0f);
    process (processor, empty);
    buffer = makeSignal (2, 64);
    const auto original = makeSignal (2, 64);
    process (processor, buffer);
    // A fade-in would show at both places: its gain is 0 on the first sample and 63/64 on the
    // last.
    EXPECT_EQ (buffer.getSample (0, 0), original.getSample (0, 0));
    EXPECT_EQ (buffer.getSample (1, 63), original.getSample (1, 63));
}

TEST (AudioPath, OutputsBeyondTheInputsAreCleared)
{
    // Stands in for a host that forces a mono input onto a stereo output and hands in garbage on
    // the second output channel.
    struct ForcedLayoutProcessor : TovrinStrobeAudioProcessor
    {
        // The processor's own rule refuses mono in with stereo out, so the layout set below needs
        // this override.
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    ForcedLayoutProcessor processor;
    processor.setPlayConfigDetails (1, 2, 48000.0, 256);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);
    processor.prepareToPlay (48000.0, 256);

    for (const auto mute : { 0.0f, 1.0f })
    {
        setRaw (processor, "mute", mute);
        auto buffer = makeSignal (2, 256);
        const auto original = makeSignal (2, 256);
        process (processor, buffer);

        for (int i = 0; i < 256; ++i)
        {
            // Channel 0 is compared only with mute off, as the muted pass is a fade. Channel 1
            // must be zero in both, even on the first sample, where the fade's gain is still 1.
            if (mute < 0.5f)
            {
                ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i));
            }
            ASSERT_EQ (buffer.getSample (1, i), 0.0f);
        }
    }

    processor.releaseResources();
}

TEST (AudioPath, AcceptsMatchingMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct LayoutCase
    {
        Set in, out;
        bool accepted;
    };

    // Equal sets are not enough: three and four channels are refused although input and output
    // match.
    const LayoutCase cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    TovrinStrobeAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted);
    }

    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.isBusesLayoutSupported (noBuses));
}

TEST (AudioPath, PrepareRunsOneAnalysisThreadNamedForTheSystem)
{
    using testing_helpers::analysisThreadName;
    using testing_helpers::countThreadsNamed;
    using testing_helpers::eventually;

    // Polls instead of counting once, since a thread appears to the system and leaves it in its
    // own time.
    const auto runningAnalysers = [] (int expected)
    { return eventually ([expected]
                         { return countThreadsNamed (analysisThreadName) == expected; }); };

    ASSERT_TRUE (runningAnalysers (0));
    {
        TovrinStrobeAudioProcessor processor;
        EXPECT_FALSE (processor.isThreadRunning());
        EXPECT_EQ (countThreadsNamed (analysisThreadName), 0);

        processor.prepareToPlay (0.0, 512); // no usable rate: 48 kHz
        EXPECT_DOUBLE_EQ (processor.currentSampleRate, 48000.0);
        EXPECT_NEAR (processor.decimator.decimationStep, 48000.0 / 11025.0, 1.0e-12);

        // NaN fails every ordered comparison and infinity is above zero, so a plain test for rates
        // of zero or less would let both through.
        processor.prepareToPlay (std::nan (""), 512);
        EXPECT_DOUBLE_EQ (processor.currentSampleRate, 48000.0);
        processor.prepareToPlay (std::numeric_limits<double>::infinity(), 512);
        EXPECT_DOUBLE_EQ (processor.currentSampleRate, 48000.0);

        // The fourth prepare with no release in between: there must still be one thread, not four.
        processor.prepareToPlay (44100.0, 512);
        EXPECT_TRUE (processor.isThreadRunning());
        // The framework keeps the whole name; the system shows its first 15 characters.
        EXPECT_EQ (processor.getThreadName(), "TovrinGrellAnalyzer");
        EXPECT_TRUE (runningAnalysers (1)) << "no thread named " << analysisThreadName;

        processor.releaseResources();
        EXPECT_FALSE (processor.isThreadRunning());
        EXPECT_TRUE (runningAnalysers (0));

        // No release follows, so the scope ends with the thread running.
        processor.prepareToPlay (96000.0, 512);
        EXPECT_TRUE (runningAnalysers (1));
    }
    // The destructor stops it.
    EXPECT_TRUE (runningAnalysers (0));
}
