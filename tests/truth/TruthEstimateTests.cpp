// The offline truth estimate (tools/truth) against tones of known pitch, and on the rendered
// corpus of real notes when TOVRIN_RECORDED_NOTES names its folder (scripts/render-notes.sh).

#include "common/Parallel.h"
#include "common/TabTable.h"
#include "common/ToneSynth.h"
#include "common/WavFile.h"
#include "truth/TruthEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using tonesynth::Kind;

constexpr double pi = 3.14159265358979323846;

// Positive when hz is the higher one; an octave is 1200 cents, so 441 Hz against 440 Hz gives
// about 3.9.
double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

struct SynthCase
{
    const char* label;
    Kind kind;
    int note;
    double cents;      ///< detuning of the tone from the note
    double sampleRate;
    // 200 dB puts the noise at 1e-10 of the tone, below a float's resolution, so it stands for no
    // noise.
    double snrDb;
};

// Detunings stay under 50 cents either way, so the note named in a row is also the nearest one to
// its tone.
const SynthCase synthCases[] = {
    { "plucked B0", Kind::plucked, 23, 13.7, 44100.0, 200.0 },
    { "plucked E1", Kind::plucked, 28, -21.0, 48000.0, 200.0 },
    { "plucked A1", Kind::plucked, 33, 3.0, 44100.0, 200.0 },
    { "plucked E2", Kind::plucked, 40, -45.0, 48000.0, 200.0 },
    { "plucked A2", Kind::plucked, 45, 0.3, 44100.0, 200.0 },
    { "plucked D3", Kind::plucked, 50, 13.7, 48000.0, 200.0 },
    { "plucked G3", Kind::plucked, 55, -7.0, 44100.0, 200.0 },
    { "plucked E4", Kind::plucked, 64, 48.0, 44100.0, 200.0 },
    { "plucked A4", Kind::plucked, 69, -13.7, 48000.0, 200.0 },
    { "plucked E5", Kind::plucked, 76, 21.0, 44100.0, 200.0 },
    { "plucked A5", Kind::plucked, 81, -3.0, 48000.0, 200.0 },
    { "plucked E6", Kind::plucked, 88, 7.0, 44100.0, 200.0 },
    { "plucked B0, 10 dB SNR", Kind::plucked, 23, -9.0, 44100.0, 10.0 },
    { "plucked A2, 10 dB SNR", Kind::plucked, 45, 31.0, 48000.0, 10.0 },
    { "plucked E6, 10 dB SNR", Kind::plucked, 88, -17.0, 48000.0, 10.0 },
    { "weak fundamental E1", Kind::weakFundamental, 28, 5.0, 44100.0, 200.0 },
    { "weak fundamental A2, 20 dB SNR", Kind::weakFundamental, 45, -30.0, 48000.0, 20.0 },
    { "weak fundamental E5", Kind::weakFundamental, 76, 11.0, 44100.0, 200.0 },
    { "missing fundamental B0", Kind::missingFundamental, 23, -2.0, 48000.0, 200.0 },
    { "missing fundamental E2, 20 dB SNR", Kind::missingFundamental, 40, 17.0, 44100.0, 20.0 },
    { "missing fundamental A4", Kind::missingFundamental, 69, -40.0, 48000.0, 200.0 },
};

std::vector<float> renderTone (const tonesynth::Tone& tone, double sampleRate, double seconds)
{
    return tonesynth::render (tone, sampleRate, static_cast<int> (seconds * sampleRate));
}

/** The folder of rendered notes, or empty when the corpus tests are not to run. */
std::string recordedNotesFolder()
{
    // getenv returns null for an unset variable, which must not reach the string's constructor.
    // Unset and set to nothing both give an empty string, and the corpus tests then skip.
    const auto* folder = std::getenv ("TOVRIN_RECORDED_NOTES");
    return folder != nullptr ? folder : "";
}

/** Tab-separated lines of a file, the first (a header) left out. */
std::vector<std::vector<std::string>> readTable (const std::filesystem::path& path)
{
    return tabtable::read (path.string());
}
} // namespace

// Each tone is rendered with a known detuning, and the estimator is told only the undetuned note,
// so it has to find up to 48 cents by itself.
TEST (TruthEstimate, FindsTheFirstPartialOfSynthesisedTones)
{
    for (const auto& c : synthCases)
    {
        SCOPED_TRACE (c.label);
        tonesynth::Tone tone;
        tone.kind = c.kind;
        tone.frequencyHz = tonesynth::noteFrequency (c.note, c.cents);
        tone.snrDb = c.snrDb;
        // A fixed seed per note, so a case gets the same seed on every run.
        tone.seed = static_cast<std::uint32_t> (c.note);
        const auto samples = renderTone (tone, c.sampleRate, 4.0);

        // A stiff string's first partial lies sqrt (1 + B) above f; the others are harmonic, and
        // without a fundamental the truth is where it would be.
        const auto b = c.kind == Kind::plucked ? tone.inharmonicity : 0.0;
        // For B = 1e-4 the shift is 0.087 cents, more than the 0.05 allowed below: an estimate
        // that ignored stiffness would fail. With b = 0 the factor is 1.
        const auto firstPartialHz = tone.frequencyHz * std::sqrt (1.0 + b);

        const auto estimate = truth::estimateTruth (samples.data(), static_cast<int> (samples.size()), c.sampleRate,
                                                    tonesynth::noteFrequency (c.note));
        // ASSERT leaves the whole test, so the cases after a tone that isn't found are not run;
        // the EXPECTs below let them go on.
        ASSERT_TRUE (estimate.found);
        EXPECT_NEAR (centsBetween (estimate.firstPartialHz, firstPartialHz), 0.0, 0.05);
        // For the kinds that are not plucked b is 0, so this also checks that no stiffness is read
        // into a harmonic tone.
        EXPECT_NEAR (estimate.inharmonicity, b, 0.05e-4);
        // A weak fundamental must still be measured directly; only a missing one may be inferred
        // from the other partials.
        EXPECT_EQ (estimate.firstPartialMeasured, c.kind != Kind::missingFundamental);
        EXPECT_GE (estimate.partialsUsed, 5);
    }
}

TEST (TruthEstimate, PlacesAMissingFirstPartialOfAStiffStringByTheFit)
{
    // Partials 2 to 12 of a stiff string, none at 1: the first partial is where the law of the
    // others puts it, sqrt (1 + B) above f, not at f.
    struct Case
    {
        int note;
        double inharmonicity;
        double sampleRate;
    };
    // The shift to be found is 0.087 cents for B = 1e-4 and 0.35 for 4e-4, both above the
    // tolerance, so placing the partial at plain f fails in each case.
    for (const auto& c : { Case { 23, 1.0e-4, 44100.0 }, Case { 45, 4.0e-4, 48000.0 }, Case { 64, 1.0e-4, 44100.0 } })
    {
        SCOPED_TRACE (c.note);
        const auto f = tonesynth::noteFrequency (c.note, 9.0);
        std::vector<double> sum (static_cast<size_t> (4.0 * c.sampleRate), 0.0);
        for (int k = 2; k <= 12; ++k)
        {
            // The stiff-string law in radians per sample. The highest partial, the 12th of note
            // 64, lies near 4 kHz, far below half the sample rate, so nothing folds back.
            const auto w = 2.0 * pi * k * f * std::sqrt (1.0 + c.inharmonicity * k * k) / c.sampleRate;
            // Partial k starts at 0.5 / k and decays with a time constant of 3 / k seconds: 1.5 s
            // for the 2nd, 0.25 s for the 12th. The phase of k radians keeps the partials from
            // starting in step.
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += 0.5 / k * std::exp (-static_cast<double> (i) / c.sampleRate * k / 3.0) * std::sin (w * static_cast<double> (i) + k);
        }
        // Summed in double and rounded to float once, here, so rounding doesn't build up over the
        // eleven partials.
        const std::vector<float> samples (sum.begin(), sum.end());

        const auto estimate = truth::estimateTruth (samples.data(), static_cast<int> (samples.size()), c.sampleRate,
                                                    tonesynth::noteFrequency (c.note));
        ASSERT_TRUE (estimate.found);
        EXPECT_FALSE (estimate.firstPartialMeasured);
        EXPECT_NEAR (centsBetween (estimate.firstPartialHz, f * std::sqrt (1.0 + c.inharmonicity)), 0.0, 0.05);
    }
}

TEST (TruthEstimate, FollowsAGlideOverTheStretchItIsGiven)
{
    // A sine gliding up at 4 cents a second: the estimate over any stretch is the frequency at its
    // middle, and the drift is the glide between the middles of the stretch's two halves.
    constexpr double rate = 48000.0;
    constexpr double startHz = 110.0;
    constexpr double centsPerSecond = 4.0;
    const auto frequencyAt = [] (double t)
    { return startHz * std::pow (2.0, centsPerSecond * t / 1200.0); };

    // The glide as a natural exponent per second, about 0.00231, so that the frequency is startHz
    // * exp (k * t).
    const auto k = centsPerSecond * std::log (2.0) / 1200.0;
    std::vector<float> samples (static_cast<size_t> (4.0 * rate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto t = static_cast<double> (i) / rate;
        // The phase is the integral of the gliding frequency. Using sin (2 pi f(t) t) instead
        // would glide about twice as fast, since the slope of f(t) t also contains t times the
        // slope of f.
        samples[i] = static_cast<float> (0.5 * std::sin (2.0 * pi * startHz * (std::exp (k * t) - 1.0) / k));
    }

    const auto whole = truth::estimateTruth (samples.data(), static_cast<int> (samples.size()), rate, startHz);
    ASSERT_TRUE (whole.found);
    // The estimator picks its own stretch here, so the expected values come from the bounds it
    // reports. The stretch's middle is two quarters in; its halves have their middles at one and
    // three quarters, two quarters apart. A 2 s stretch would drift by 4 cents.
    const auto quarter = 0.25 * (whole.toSeconds - whole.fromSeconds);
    EXPECT_NEAR (centsBetween (whole.firstPartialHz, frequencyAt (whole.fromSeconds + 2.0 * quarter)), 0.0, 0.05);
    EXPECT_NEAR (whole.driftCents, centsPerSecond * 2.0 * quarter, 0.05);

    // The middle of 3 to 4 s is 3.5 s, where the tone is 14 cents up, about 110.89 Hz. At 4 cents
    // a second the 0.05 cent tolerance allows the estimate's centre to be off by 12.5 ms.
    const auto late = truth::estimateTruthOver (samples.data(), static_cast<int> (samples.size()), rate, startHz, 3.0, 4.0);
    ASSERT_TRUE (late.found);
    EXPECT_NEAR (centsBetween (late.firstPartialHz, frequencyAt (3.5)), 0.0, 0.05);
}

TEST (TruthEstimate, FindsNoNoteInSilenceOrNoise)
{
    constexpr double rate = 44100.0;
    std::vector<float> silence (static_cast<size_t> (3.0 * rate), 0.0f);
    EXPECT_FALSE (truth::estimateTruth (silence.data(), static_cast<int> (silence.size()), rate, 110.0).found);

    tonesynth::Tone noise;
    noise.amplitude = 1.0e-6; // a sine far below the white noise added to it
    // The noise is a thousand times the sine in amplitude, so this input has energy but no usable
    // pitch, unlike the silence above.
    noise.snrDb = -60.0;
    const auto hiss = renderTone (noise, rate, 3.0);
    EXPECT_FALSE (truth::estimateTruth (hiss.data(), static_cast<int> (hiss.size()), rate, 110.0).found);
}

// Builds a small stereo file byte by byte, so the expected samples follow from the bytes alone and
// no file on disk is needed.
TEST (WavFile, AveragesTheChannelsOfA16BitFile)
{
    std::vector<std::uint8_t> bytes;
    // Copies exactly four characters without the terminator, so each tag must have four, hence the
    // space in "fmt ".
    const auto text = [&bytes] (const char* s)
    { bytes.insert (bytes.end(), s, s + 4); };
    const auto little = [&bytes] (std::uint32_t v, int count)
    {
        // Lowest byte first: 48000 is 0xBB80 and becomes 80 BB 00 00. At most four bytes are asked
        // for, so the shift stays within 32 bits.
        for (int i = 0; i < count; ++i)
            bytes.push_back (static_cast<std::uint8_t> (v >> (8 * i)));
    };

    text ("RIFF");
    little (0, 4); // the reader does not rely on the RIFF size
    text ("WAVE");
    text ("fmt ");
    // The size of the fields that follow in this chunk: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    little (16, 4);
    little (1, 2);     // PCM
    little (2, 2);     // stereo
    little (48000, 4);
    // Bytes per second, then bytes per frame: two channels of two bytes make 4.
    little (48000 * 4, 4);
    little (4, 2);
    little (16, 2);
    text ("LIST"); // a chunk of odd size, padded, to be passed over
    // The size says 3 while 4 bytes follow, as the pad byte isn't counted. A reader that skipped
    // only 3 would take the zero for the start of the next tag.
    little (3, 4);
    bytes.insert (bytes.end(), { 'a', 'b', 'c', 0 });
    text ("data");
    little (12, 4);
    // Three left and right pairs: the first cancels to 0, the second keeps the largest positive
    // value, and -32768 with 0 averages to -0.5.
    const std::int16_t frames[] = { 16384, -16384, 32767, 32767, -32768, 0 };
    // The cast to unsigned keeps the two's complement bits: -16384 becomes 0xC000, written as 00
    // C0.
    for (const auto v : frames)
        little (static_cast<std::uint16_t> (v), 2);

    const auto audio = wavfile::parse (bytes);
    ASSERT_TRUE (audio.ok) << audio.error;
    EXPECT_EQ (audio.sampleRate, 48000.0);
    EXPECT_EQ (audio.channels, 2);
    ASSERT_EQ (audio.samples.size(), 3u);
    EXPECT_FLOAT_EQ (audio.samples[0], 0.0f);
    EXPECT_FLOAT_EQ (audio.samples[1], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ (audio.samples[2], -0.5f);
}

TEST (TruthEstimate, EveryRecordedNoteHasATruthNearItsNominalNote)
{
    const auto folder = recordedNotesFolder();
    if (folder.empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    // name, instrument, program, midi_note, sample_rate, attack_cut_ms, level_db
    const auto notes = readTable (std::filesystem::path (folder) / "manifest.tsv");
    // Without this an empty table would let the loops below run zero times and the test pass with
    // nothing checked.
    ASSERT_FALSE (notes.empty()) << "no notes in " << folder << "/manifest.tsv";
    // Checked before the parallel work, which uses columns 0 and 3 by index.
    for (const auto& fields : notes)
        ASSERT_EQ (fields.size(), 7u);

    // The estimates on both cores; judged in the manifest's order.
    std::vector<wavfile::Audio> audio (notes.size());
    std::vector<truth::TruthEstimate> estimates (notes.size());
    // Each task writes only the elements at its own index, in vectors sized beforehand, so no lock
    // is needed. A file that can't be read leaves its estimate at the default; the loop below
    // reports it.
    forEachInParallel (notes.size(), [&] (size_t i)
                       {
        audio[i] = wavfile::read (folder + "/" + notes[i][0] + ".wav");
        if (audio[i].ok)
            estimates[i] = truth::estimateTruth (audio[i].samples.data(), static_cast<int> (audio[i].samples.size()), audio[i].sampleRate,
                                                 tonesynth::noteFrequency (std::stoi (notes[i][3]))); });

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& fields = notes[i];
        SCOPED_TRACE (fields[0]);
        ASSERT_TRUE (audio[i].ok) << audio[i].error;
        EXPECT_EQ (audio[i].sampleRate, std::stod (fields[4]));

        const auto nominalHz = tonesynth::noteFrequency (std::stoi (fields[3]));
        ASSERT_TRUE (estimates[i].found);
        // Room for a sample that is well out of tune, but a neighbouring note (100 cents) or an
        // octave (1200) fails.
        EXPECT_LT (std::abs (centsBetween (estimates[i].firstPartialHz, nominalHz)), 60.0);
    }
}

TEST (TruthEstimate, AgreesWithTheHandCheckedNotes)
{
    const auto folder = recordedNotesFolder();
    if (folder.empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    // name, f1 (Hz), stretch from and to (s; "-": the estimator's own), how it was checked
    const auto checked = readTable (std::filesystem::path (__FILE__).parent_path() / "hand-checked.tsv");
    ASSERT_FALSE (checked.empty());
    for (const auto& fields : checked)
    {
        ASSERT_EQ (fields.size(), 5u);
        SCOPED_TRACE (fields[0]);
        const auto audio = wavfile::read (folder + "/" + fields[0] + ".wav");
        ASSERT_TRUE (audio.ok) << audio.error;

        // Serves both as the estimator's starting pitch and as the value it is judged against.
        const auto handHz = std::stod (fields[1]);
        const auto count = static_cast<int> (audio.samples.size());
        // A "-" in the from column alone decides; the to column is then not parsed.
        const auto estimate = fields[2] == "-" ? truth::estimateTruth (audio.samples.data(), count, audio.sampleRate, handHz)
                                               : truth::estimateTruthOver (audio.samples.data(), count, audio.sampleRate, handHz,
                                                                           std::stod (fields[2]), std::stod (fields[3]));
        ASSERT_TRUE (estimate.found);
        // Twice the tolerance of the synthesised tones; at 110 Hz, 0.1 cent is about 0.006 Hz.
        EXPECT_NEAR (centsBetween (estimate.firstPartialHz, handHz), 0.0, 0.1);
    }
}
