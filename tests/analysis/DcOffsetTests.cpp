// A constant or slowly drifting offset on the input, as some interfaces and DI boxes deliver, must
// not change what the tuner reads: the same hops with a pitch, the same note and the same cents as
// the string without the offset, while the audio itself passes through untouched.
#include "analysis/DcBlocker.h"
#include "support/ProcessorHelpers.h"
#include "support/SteppedProcessor.h"
#include "support/Tones.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using testing_helpers::SteppedProcessor;

namespace
{
struct Offset
{
    const char* name;
    std::function<double (double seconds)> at;
};

/** A quiet plucked string that decays to about -40 dBFS over its three seconds: late in the note
    the offset is a hundred times the string. */
std::vector<float> quietString (int note, double rate)
{
    tonesynth::Tone tone { tonesynth::Kind::plucked, tonesynth::noteFrequency (note, 4.0), 0.1 };
    tone.decaySeconds = 1.5;
    return tonesynth::render (tone, rate, static_cast<int> (3.0 * rate));
}
/** The reading of a signal, hop by hop, at a response of 100 ms. */
std::vector<TuningSnapshot> readingOf (const std::vector<float>& signal, double rate)
{
    SteppedProcessor rig (rate, 1);
    testing_helpers::setRaw (rig.processor, "response", 100.0f);
    return rig.play (signal);
}

struct Agreement
{
    size_t pitched = 0;      ///< hops with a pitch in both readings
    double worstCents = 0.0; ///< the largest difference of their cents
};

/** Compares two readings from 1.5 s on: the stream starts from silence, so the first frames hold
    a step up to the offset; once the frame lies within the string and the reading's smoothing has
    forgotten them, every hop must have a pitch in both or in neither, with the same note. */
Agreement compareReadings (const std::vector<TuningSnapshot>& got, const std::vector<TuningSnapshot>& expected, double rate)
{
    Agreement a;
    EXPECT_EQ (got.size(), expected.size());
    const auto from = static_cast<size_t> (1.5 * testing_helpers::analysisRateFor (rate) / 256.0);

    for (size_t h = from; h < std::min (got.size(), expected.size()); ++h)
    {
        EXPECT_EQ (got[h].valid, expected[h].valid) << "hop " << h;
        if (got[h].valid != expected[h].valid)
            return a;
        if (! expected[h].valid)
            continue;
        ++a.pitched;
        EXPECT_EQ (got[h].noteNumber, expected[h].noteNumber) << "hop " << h;
        a.worstCents = std::max (a.worstCents, static_cast<double> (std::abs (got[h].cents - expected[h].cents)));
    }

    return a;
}
} // namespace

TEST (DcOffset, TheReadingIsTheSameWithAnOffsetOnTheInput)
{
    double worstOfAll = 0.0;
    constexpr double twoPi = 6.283185307179586;
    const Offset offsets[] = {
        { "+0.5", [] (double) { return 0.5; } },
        { "-0.5", [] (double) { return -0.5; } },
        { "+0.05", [] (double) { return 0.05; } },
        { "0.3 drifting by 0.1 at 0.2 Hz", [] (double t) { return 0.3 + 0.1 * std::sin (twoPi * 0.2 * t); } },
    };
    const int notes[] = { 23, 40, 45, 64, 88 }; // B0, E2, A2, E4, E6

    for (const auto rate : { 44100.0, 48000.0, 8000.0 })
    {
        for (const auto note : notes)
        {
            const auto clean = quietString (note, rate);
            const auto expected = readingOf (clean, rate);

            for (const auto& offset : offsets)
            {
                SCOPED_TRACE (std::to_string (static_cast<int> (rate)) + " Hz, note " + std::to_string (note) + ", offset " + offset.name);
                auto shifted = clean;
                for (size_t i = 0; i < shifted.size(); ++i)
                    shifted[i] += static_cast<float> (offset.at (static_cast<double> (i) / rate));

                const auto agreement = compareReadings (readingOf (shifted, rate), expected, rate);

                // The string is read to its end without the offset, and the cents agree.
                EXPECT_GT (agreement.pitched, static_cast<size_t> (1.3 * testing_helpers::analysisRateFor (rate) / 256.0));
                EXPECT_LE (agreement.worstCents, 0.05);
                worstOfAll = std::max (worstOfAll, agreement.worstCents);
            }
        }
    }

    RecordProperty ("worstCentsDifference", std::to_string (worstOfAll));
}

TEST (DcOffset, TheAudioKeepsItsOffset)
{
    // The offset is taken out of what the analysis sees only: the output is the input, bit for bit.
    SteppedProcessor rig (48000.0, 2);
    auto signal = quietString (45, 48000.0);
    for (auto& v : signal)
        v += 0.25f;

    juce::AudioBuffer<float> buffer (2, 512);
    for (size_t start = 0; start + 512 <= signal.size(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal.data() + start, 512);
        rig.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), signal[start + static_cast<size_t> (i)]);
        rig.processor.analysePendingHops();
    }
}

TEST (DcOffset, TheFilterRemovesAnOffsetAndKeepsTheLowestString)
{
    for (const auto rate : { 11025.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        DcBlocker filter;
        filter.prepare (rate);

        // An offset that appears at once is gone within a quarter of a second.
        std::vector<float> offset (static_cast<size_t> (rate), 0.5f);
        filter.process (offset.data(), static_cast<int> (offset.size()));
        for (auto i = static_cast<size_t> (0.25 * rate); i < offset.size(); ++i)
            ASSERT_LT (std::abs (offset[i]), 1.0e-5f) << i;

        // A low B (30.87 Hz) keeps its level within 0.6 % once the onset has passed.
        filter.reset();
        auto b0 = testing_helpers::sine (tonesynth::noteFrequency (23), rate, static_cast<int> (2.0 * rate));
        filter.process (b0.data(), static_cast<int> (b0.size()));
        float peak = 0.0f;
        for (auto i = static_cast<size_t> (rate); i < b0.size(); ++i)
            peak = std::max (peak, std::abs (b0[i]));
        EXPECT_NEAR (peak, 0.5f, 0.5f * 0.006f);

        // Nothing that is not finite stays in it.
        std::vector<float> burst { 0.1f, std::numeric_limits<float>::quiet_NaN(), 1.0e30f, 0.1f };
        filter.process (burst.data(), static_cast<int> (burst.size()));
        EXPECT_TRUE (std::isfinite (burst[3]));
        EXPECT_TRUE (std::isfinite (filter.s1) && std::isfinite (filter.s2));
    }
}

TEST (DcOffset, ARecordedNoteReadsTheSameWithAnOffset)
{
    // Real notes rendered from a soundfont at test time (scripts/render-notes.sh); ctest runs this
    // with the folder set, and then the files must be there.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TOVRIN_RECORDED_NOTES", {});
    if (folder.isEmpty())
        GTEST_SKIP() << "no recorded notes (ctest renders them and runs this as recorded.dc_offset)";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto* name : { "electric-clean-a2", "bass-finger-e1" })
    {
        SCOPED_TRACE (name);
        const auto file = juce::File (folder).getChildFile (juce::String (name) + ".wav");
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr) << file.getFullPathName();

        const auto rate = reader->sampleRate;
        juce::AudioBuffer<float> recording (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        ASSERT_TRUE (reader->read (&recording, 0, recording.getNumSamples(), 0, true, true));
        const std::vector<float> clean (recording.getReadPointer (0), recording.getReadPointer (0) + recording.getNumSamples());

        const auto expected = readingOf (clean, rate);

        for (const auto offset : { 0.1f, 0.5f, -0.5f })
        {
            SCOPED_TRACE (offset);
            auto shifted = clean;
            for (auto& v : shifted)
                v += offset;

            const auto agreement = compareReadings (readingOf (shifted, rate), expected, rate);
            EXPECT_GT (agreement.pitched, 20u) << "the recorded note was hardly read at all";
            EXPECT_LE (agreement.worstCents, 0.05);
        }
    }
}

