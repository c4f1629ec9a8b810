// The whole analysis, end to end: synthesised tones of known frequency go through processBlock (mono
// mix, decimation, capture ring) and the analysis hop by hop (detector, note tracking, strobe,
// smoothing), and the published snapshots are checked against the tone's true pitch.
#include "support/ProcessorHelpers.h"
#include "support/SteppedProcessor.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <thread>

using testing_helpers::analysisRateFor;
using testing_helpers::centsBetween;
using testing_helpers::setRaw;
using testing_helpers::SteppedProcessor;
using testing_helpers::twoPi;
using tonesynth::Kind;

namespace
{
constexpr int hopSize = 256;
constexpr int frameSize = 4096;
constexpr int hopsPerFrame = frameSize / hopSize;
constexpr double toneSeconds = 4.0;
// With the default 500 ms response the cents glide from 0 to the played detuning after the note is
// taken; 3.5 s leaves more than six time constants, so what remains is the measurement itself.
constexpr double settledFromSeconds = 3.5;

/** What the rules of the tuner lead to for a tone. */
enum class Reading
{
    tuned,   ///< the played note is shown and the cents read the fundamental's detuning
    noPitch, ///< no hop ever has a pitch
    folded,  ///< the note is shown, but the offset lies beyond what one hop's phase advance can tell
};

enum class Steady
{
    shown,    ///< the tone is within half a cent and the measurement is calm enough to show it
    notShown, ///< the tone is well beyond a cent and a half: steady must never light
    either,   ///< the reading wanders across half a cent; no claim
};

struct ToneCase
{
    const char* label;
    Kind kind;
    int note;     ///< MIDI note the tone is tuned against
    double cents; ///< detuning of the tone from that note
    double hostRate;
    double snrDb;          ///< 200: no noise
    double toleranceCents; ///< on the displayed cents once settled
    Reading reading;
    Steady steady;
    int alsoAcceptedNote;                  ///< a neighbour the rules allow as well, or -1
    double frequencyToleranceCents = 10.0; ///< on the frequency read-out once settled
};

std::ostream& operator<< (std::ostream& os, const ToneCase& c)
{
    return os << c.label;
}

// A note, for the table: B0 23, E1 28, A1 33, E2 40, A2 45, D3 50, E3 52, G3 55, B3 59, E4 64,
// A4 69, E5 76, E6 88.
const ToneCase toneCases[] = {
    // Pure sines. The strobe sums the input mixed with a reference at the note's frequency under a
    // window of whole reference periods, whose nulls take out the sum-frequency term at twice the
    // note: from B0 to E6 the reading is still.
    { "sine B0 +3 at 44.1k", Kind::sine, 23, 3.0, 44100.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine E1 -13.7 at 48k", Kind::sine, 28, -13.7, 48000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine A1 +21 at 96k", Kind::sine, 33, 21.0, 96000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine E2 -0.4 at 192k", Kind::sine, 40, -0.4, 192000.0, 200.0, 0.1, Reading::tuned, Steady::shown, -1 },
    { "sine A2 +0.3 at 44.1k", Kind::sine, 45, 0.3, 44100.0, 200.0, 0.1, Reading::tuned, Steady::shown, -1 },
    { "sine A2 -49 at 48k", Kind::sine, 45, -49.0, 48000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine G3 +3 at 8k", Kind::sine, 55, 3.0, 8000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine E4 -13.7 at 44.1k", Kind::sine, 64, -13.7, 44100.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine A4 +0.3 at 8k", Kind::sine, 69, 0.3, 8000.0, 200.0, 0.05, Reading::tuned, Steady::shown, -1 },
    { "sine E5 -49 at 96k", Kind::sine, 76, -49.0, 96000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine E6 +21 at 192k", Kind::sine, 88, 21.0, 192000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine E6 -0.4 at 48k", Kind::sine, 88, -0.4, 48000.0, 200.0, 0.05, Reading::tuned, Steady::shown, -1 },

    // Harmonics 2 to 8 at 1/n and a weak fundamental: 14, 20 or 30 dB under the second harmonic.
    // The note is the fundamental's (the period holds, and the third partial tells that it is the
    // tone's own); the strobe reads the fundamental, and the window's nulls keep the stronger
    // harmonics out of it.
    { "weak fundamental B0 +3 at 44.1k", Kind::weakFundamental, 23, 3.0, 44100.0, 200.0, 0.2, Reading::tuned, Steady::notShown, -1 },
    { "weak fundamental (-30 dB) B0 -0.3 at 48k", Kind::weakFundamental30, 23, -0.3, 48000.0, 200.0, 0.3, Reading::tuned, Steady::either, -1 },
    { "weak fundamental E2 -13.7 at 48k", Kind::weakFundamental, 40, -13.7, 48000.0, 200.0, 0.2, Reading::tuned, Steady::notShown, -1 },
    { "weak fundamental (-20 dB) A2 +21 at 8k", Kind::weakFundamental20, 45, 21.0, 8000.0, 200.0, 0.2, Reading::tuned, Steady::notShown, -1 },
    { "weak fundamental E3 -0.4 at 96k", Kind::weakFundamental, 52, -0.4, 96000.0, 200.0, 0.1, Reading::tuned, Steady::shown, -1 },
    { "weak fundamental E4 +3 at 192k", Kind::weakFundamental, 64, 3.0, 192000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "weak fundamental E5 -13.7 at 44.1k", Kind::weakFundamental, 76, -13.7, 44100.0, 200.0, 0.15, Reading::tuned, Steady::notShown, -1 },
    { "weak fundamental (-30 dB) A5 +3 at 44.1k", Kind::weakFundamental30, 81, 3.0, 44100.0, 200.0, 0.15, Reading::tuned, Steady::notShown, -1 },

    // Harmonics 2 to 8 and nothing at the fundamental. The period is the fundamental's, and the
    // third partial shows it is the tone's own: the note is the one the harmonics imply, never the
    // octave above. With nothing to mix at the fundamental the strobe turns with the second
    // partial, which carries the same tuning.
    { "missing fundamental A1 -13.7 at 8k", Kind::missingFundamental, 33, -13.7, 8000.0, 200.0, 0.2, Reading::tuned, Steady::notShown, -1 },
    { "missing fundamental A2 0 at 44.1k", Kind::missingFundamental, 45, 0.0, 44100.0, 200.0, 0.1, Reading::tuned, Steady::shown, -1 },
    { "missing fundamental E4 +3 at 48k", Kind::missingFundamental, 64, 3.0, 48000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },

    // Plucked stiff strings (B = 1e-4): partials stretched sharp and decaying, higher ones faster.
    // The strobe follows the first partial, which lies 0.087 cents above the nominal pitch.
    { "plucked B0 -13.7 at 48k", Kind::plucked, 23, -13.7, 48000.0, 200.0, 0.2, Reading::tuned, Steady::notShown, -1 },
    // +0.39 cents in all: 0.3 played, 0.087 of stiffness.
    { "plucked E1 +0.3 at 44.1k", Kind::plucked, 28, 0.3, 44100.0, 200.0, 0.1, Reading::tuned, Steady::shown, -1 },
    { "plucked E2 +3 at 96k", Kind::plucked, 40, 3.0, 96000.0, 200.0, 0.25, Reading::tuned, Steady::notShown, -1 },
    { "plucked A2 -0.4 at 192k", Kind::plucked, 45, -0.4, 192000.0, 200.0, 0.12, Reading::tuned, Steady::shown, -1 },
    { "plucked D3 +21 at 44.1k", Kind::plucked, 50, 21.0, 44100.0, 200.0, 0.12, Reading::tuned, Steady::notShown, -1 },
    { "plucked G3 -49 at 48k", Kind::plucked, 55, -49.0, 48000.0, 200.0, 0.35, Reading::tuned, Steady::notShown, -1 },
    { "plucked B3 -13.7 at 8k", Kind::plucked, 59, -13.7, 8000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "plucked E4 +0.3 at 44.1k", Kind::plucked, 64, 0.3, 44100.0, 200.0, 0.05, Reading::tuned, Steady::shown, -1 },
    { "plucked E5 +3 at 96k", Kind::plucked, 76, 3.0, 96000.0, 200.0, 0.05, Reading::tuned, Steady::notShown, -1 },
    { "plucked E6 +3 at 44.1k", Kind::plucked, 88, 3.0, 44100.0, 200.0, 0.05, Reading::tuned, Steady::notShown, -1 },

    // A cent or more off, the steady lamp never lights: not while the reading glides in from 0
    // after the note is taken, nor afterwards.
    { "sine A2 -1.4 at 44.1k", Kind::sine, 45, -1.4, 44100.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "sine E4 -1.4 at 48k", Kind::sine, 64, -1.4, 48000.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },
    { "plucked E4 +1.2 at 44.1k", Kind::plucked, 64, 1.2, 44100.0, 200.0, 0.1, Reading::tuned, Steady::notShown, -1 },

    // White noise over the whole host band at a set SNR. The resampler's low-pass filter and the strobe's
    // window keep only a sliver of it.
    { "sine E2 +3 at 44.1k, 10 dB SNR", Kind::sine, 40, 3.0, 44100.0, 10.0, 0.25, Reading::tuned, Steady::notShown, -1 },
    { "plucked A2 -0.4 at 48k, 20 dB SNR", Kind::plucked, 45, -0.4, 48000.0, 20.0, 0.2, Reading::tuned, Steady::shown, -1 },
    // At 8 kHz the noise keeps its full strength in the analysed band. Now and then the detector
    // slips an octave down for a single hop: the note tracking ignores it (a new note needs three
    // hops) and the strobe never sees it, but the frequency read-out smooths every detected
    // frequency: it dips by tens of cents (over a semitone after two slips in a row) and recovers
    // over a second or so.
    { "sine A4 -13.7 at 8k, 10 dB SNR", Kind::sine, 69, -13.7, 8000.0, 10.0, 0.12, Reading::tuned, Steady::notShown, -1, 80.0 },
    { "plucked E4 +21 at 192k, 10 dB SNR", Kind::plucked, 64, 21.0, 192000.0, 10.0, 0.15, Reading::tuned, Steady::notShown, -1 },

    // The strobe measures how far the mixed phase turns in one hop, so it can only tell offsets
    // within half a turn per hop: +-21.5 Hz at 11025 Hz (hops of 23.2 ms), +-15.6 Hz at 8 kHz
    // (32 ms). Beyond that the reading folds back by a whole turn per hop. At E6, 21 cents is 16 Hz:
    // fine at 11025 Hz, folded to about -20 cents at 8 kHz.
    { "sine E6 +21 at 8k (beyond the strobe's range)", Kind::sine, 88, 21.0, 8000.0, 200.0, 0.1, Reading::folded, Steady::notShown, -1 },
    // 49 cents flat of E6 lies within the detector's own error of the D#6/E6 boundary, so either
    // note may be taken; from either, the offset (38 Hz or 37 Hz) folds by a whole turn per hop.
    { "sine E6 -49 at 44.1k (note boundary, beyond the strobe's range)", Kind::sine, 88, -49.0, 44100.0, 200.0, 0.1, Reading::folded, Steady::notShown, 87 },
};

/** The cents the strobe shows for a tone at toneHz against the shown note: the offset from the
    note's frequency, folded into the half turn per hop that one hop's phase advance can tell. */
double foldedCents (double toneHz, int shownNote, double analysisRate)
{
    const auto targetHz = tonesynth::noteFrequency (shownNote);
    const auto turnHz = analysisRate / hopSize; // one whole turn per hop
    auto offsetHz = toneHz - targetHz;
    offsetHz -= turnHz * std::round (offsetHz / turnHz);
    return std::clamp (centsBetween (targetHz + offsetHz, targetHz), -50.0, 50.0);
}

class TunerAnalysisTones : public testing::TestWithParam<ToneCase>
{
};
} // namespace

TEST_P (TunerAnalysisTones, ReadsTheTone)
{
    const auto& c = GetParam();

    tonesynth::Tone tone;
    tone.kind = c.kind;
    tone.frequencyHz = tonesynth::noteFrequency (c.note, c.cents);
    tone.snrDb = c.snrDb;
    tone.seed = static_cast<std::uint32_t> (c.note * 100 + 7);
    const auto trueHz = testing_helpers::fundamentalHz (tone);
    const auto trueCents = centsBetween (trueHz, tonesynth::noteFrequency (c.note));

    SteppedProcessor rig (c.hostRate, 1);
    const auto snapshots = rig.play (tonesynth::render (tone, c.hostRate, static_cast<int> (c.hostRate * toneSeconds)));

    const auto rate = analysisRateFor (c.hostRate);
    const auto hopSeconds = hopSize / rate;
    // Every complete hop of the decimated stream is analysed, one snapshot each.
    ASSERT_NEAR (static_cast<double> (snapshots.size()), std::floor (toneSeconds * rate / hopSize), 1.0);
    const auto settledFrom = static_cast<size_t> (settledFromSeconds / hopSeconds);

    if (c.reading == Reading::noPitch)
    {
        for (size_t h = 0; h < snapshots.size(); ++h)
        {
            ASSERT_FALSE (snapshots[h].valid) << "hop " << h;
            ASSERT_EQ (snapshots[h].noteNumber, -1) << "hop " << h;
            ASSERT_FALSE (snapshots[h].steady) << "hop " << h;
        }
        return;
    }

    // The note is taken within one frame of the tone's start...
    const auto firstValid = static_cast<size_t> (std::find_if (snapshots.begin(), snapshots.end(), [] (const auto& s)
                                                               { return s.valid; })
                                                 - snapshots.begin());
    ASSERT_LE (firstValid, static_cast<size_t> (hopsPerFrame)) << "no pitch within the first frame";

    // ...and from then on no other note is ever shown: no octave error, no neighbour.
    const auto shownNote = snapshots[firstValid].noteNumber;
    EXPECT_TRUE (shownNote == c.note || shownNote == c.alsoAcceptedNote) << "note " << shownNote;

    for (size_t h = firstValid; h < snapshots.size(); ++h)
        ASSERT_EQ (snapshots[h].noteNumber, shownNote) << "hop " << h;

    const auto expectedCents = c.reading == Reading::folded ? foldedCents (trueHz, shownNote, rate) : trueCents;

    for (size_t h = settledFrom; h < snapshots.size(); ++h)
    {
        const auto& s = snapshots[h];
        SCOPED_TRACE ("hop " + std::to_string (h));
        ASSERT_TRUE (s.valid);
        ASSERT_NEAR (s.cents, expectedCents, c.toleranceCents);
        ASSERT_GE (s.clarity, 0.8f);
        // The frequency read-out comes from the period, coarser than the strobe but never far off.
        ASSERT_LT (std::abs (centsBetween (s.frequencyHz, trueHz)), c.frequencyToleranceCents) << s.frequencyHz << " Hz";

        if (c.steady == Steady::shown)
            ASSERT_TRUE (s.steady);
    }

    if (c.steady == Steady::notShown)
        for (size_t h = 0; h < snapshots.size(); ++h)
            ASSERT_FALSE (snapshots[h].steady) << "hop " << h;
}

INSTANTIATE_TEST_SUITE_P (Table, TunerAnalysisTones, testing::ValuesIn (toneCases),
                          [] (const testing::TestParamInfo<ToneCase>& info)
                          { return "row" + std::to_string (info.index); });

namespace
{
/** Plays a sine for the given time and returns the snapshots. */
std::vector<TuningSnapshot> playSine (SteppedProcessor& rig, double frequencyHz, double seconds, double hostRate)
{
    return rig.play (testing_helpers::sine (frequencyHz, hostRate, static_cast<int> (seconds * hostRate)));
}

constexpr double a4Hz = 440.0;
const double aSharp4Hz = tonesynth::noteFrequency (70);
} // namespace

TEST (TunerAnalysis, ALowSineReadsStillAtTheFastestResponse)
{
    // At a 100 ms response the reading follows the strobe closely; on a pure B0 sine the strobe
    // itself must be still, hop after hop.
    for (const auto hostRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (hostRate);
        SteppedProcessor rig (hostRate, 1);
        setRaw (rig.processor, "response", 100.0f);
        const auto toneHz = tonesynth::noteFrequency (23, 0.3);
        const auto snapshots = playSine (rig, toneHz, 3.0, hostRate);

        const auto rate = analysisRateFor (hostRate);
        const auto from = static_cast<size_t> (2.0 * rate / hopSize);
        ASSERT_GT (snapshots.size(), from + 20);
        double sum = 0.0, sumSquares = 0.0;
        for (size_t h = from; h < snapshots.size(); ++h)
        {
            ASSERT_TRUE (snapshots[h].valid);
            ASSERT_EQ (snapshots[h].noteNumber, 23);
            sum += snapshots[h].cents;
            sumSquares += static_cast<double> (snapshots[h].cents) * snapshots[h].cents;
        }
        const auto count = static_cast<double> (snapshots.size() - from);
        const auto mean = sum / count;
        EXPECT_NEAR (mean, 0.3, 0.05);
        EXPECT_LE (std::sqrt (std::max (0.0, sumSquares / count - mean * mean)), 0.05);
    }
}

TEST (TunerAnalysis, ReconfigureTakesTheNextNoteAtOnce)
{
    // Driven without the processor: the analysis of one 11025 Hz stream, hop by hop.
    HopParameters params;
    params.responseMs = 100.0f;

    const auto feed = [&] (TunerAnalysis& analysis, const std::vector<float>& samples)
    {
        std::vector<TuningSnapshot> out;
        for (size_t start = 0; start + hopSize <= samples.size(); start += hopSize)
        {
            std::copy_n (samples.begin() + static_cast<long> (start), hopSize, analysis.hopBuffer.begin());
            out.push_back (analysis.processHop (params));
        }
        return out;
    };

    for (const auto reconfigure : { false, true })
    {
        SCOPED_TRACE (reconfigure ? "reconfigured" : "not reconfigured");
        TunerAnalysis analysis;
        analysis.prepare (11025.0);
        analysis.reconfigure();

        auto hops = feed (analysis, testing_helpers::sine (a4Hz, 11025.0, 40 * hopSize));
        ASSERT_EQ (hops.back().noteNumber, 69);

        // Silence clears the frame; the note stays shown, without pitch.
        hops = feed (analysis, std::vector<float> (static_cast<size_t> (frameSize + hopSize), 0.0f));
        ASSERT_FALSE (hops.back().valid);
        ASSERT_EQ (hops.back().noteNumber, 69);

        if (reconfigure)
            analysis.reconfigure();

        hops = feed (analysis, testing_helpers::sine (aSharp4Hz, 11025.0, 20 * hopSize));
        const auto firstValid = std::find_if (hops.begin(), hops.end(), [] (const auto& s)
                                              { return s.valid; });
        ASSERT_NE (firstValid, hops.end());
        // Once reconfigured, the first hop with pitch shows A#4; otherwise A4 holds until A#4 has
        // challenged it on three hops.
        EXPECT_EQ (firstValid->noteNumber, reconfigure ? 70 : 69);
        if (reconfigure)
            EXPECT_EQ (firstValid->cents, 0.0f); // a newly taken note starts from zero cents
        EXPECT_EQ (hops.back().noteNumber, 70);
    }
}

TEST (TunerAnalysis, InstrumentChangeResetsTheTrackingAtTheNextWakeUp)
{
    for (const auto change : { true, false })
    {
        SCOPED_TRACE (change ? "instrument changed" : "instrument unchanged");
        SteppedProcessor rig (44100.0, 2);
        setRaw (rig.processor, "response", 100.0f);

        auto snapshots = playSine (rig, a4Hz, 1.0, 44100.0);
        ASSERT_EQ (snapshots.back().noteNumber, 69);
        snapshots = rig.play (std::vector<float> (44100, 0.0f)); // a second of silence empties the frame
        ASSERT_FALSE (snapshots.back().valid);
        ASSERT_EQ (rig.processor.analysis.tracker.stableNote, 69);

        if (change)
            setRaw (rig.processor, "instrument", 1.0f); // "Bass"

        // The analysis thread reads the choice at every wake-up, at least every 50 ms. A marker in
        // requestedInstrument shows when it has done so; the reconfiguration follows in the same pass.
        constexpr int marker = 99;
        rig.processor.requestedInstrument.store (marker);
        rig.processor.startThread();

        const auto woke = testing_helpers::eventually ([&]
                                                       { return rig.processor.requestedInstrument.load() != marker; });
        ASSERT_TRUE (rig.processor.stopThread (2000));
        ASSERT_TRUE (woke) << "the analysis thread never woke";

        snapshots = playSine (rig, aSharp4Hz, 1.0, 44100.0);
        const auto firstValid = std::find_if (snapshots.begin(), snapshots.end(), [] (const auto& s)
                                              { return s.valid; });
        ASSERT_NE (firstValid, snapshots.end());
        // After the change the tracker starts afresh and takes A#4 on its first hop with pitch;
        // without it, A4 stays shown until A#4 has challenged it three times.
        EXPECT_EQ (firstValid->noteNumber, change ? 70 : 69);
        EXPECT_EQ (snapshots.back().noteNumber, 70);
    }
}

namespace
{
/** Every hop shows the note or none at all. */
testing::AssertionResult showsNoOtherNote (const std::vector<TuningSnapshot>& snapshots, int note)
{
    for (size_t h = 0; h < snapshots.size(); ++h)
        if (snapshots[h].noteNumber >= 0 && snapshots[h].noteNumber != note)
            return testing::AssertionFailure() << "hop " << h << " shows " << snapshots[h].noteNumber;
    return testing::AssertionSuccess();
}
} // namespace

TEST (TunerAnalysis, AThumpUnderAStringDoesNotShowTheNoteBelowIt)
{
    // A slapped string: its attack leaves a thump near 40 Hz that dies away over a second. Beside a
    // D2 at 73.4 Hz it makes the waveform repeat only every second period of the string, and the
    // detector takes D1, 36.7 Hz, where the strobe finds only the thump, 150 cents off.
    constexpr double hostRate = 44100.0;
    const auto samples = static_cast<int> (2.5 * hostRate);
    tonesynth::Tone string { Kind::weakFundamental, tonesynth::noteFrequency (38), 0.25 };
    auto signal = tonesynth::render (string, hostRate, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto t = i / hostRate;
        signal[static_cast<size_t> (i)] += static_cast<float> (0.6 * std::exp (-t / 0.6) * std::sin (twoPi * 40.1 * t));
    }

    SteppedProcessor rig (hostRate, 1);
    const auto snapshots = rig.play (signal);
    ASSERT_TRUE (showsNoOtherNote (snapshots, 38));
    const auto shownD2 = std::count_if (snapshots.begin(), snapshots.end(), [] (const TuningSnapshot& s)
                                        { return s.noteNumber == 38; });
    EXPECT_GT (shownD2, static_cast<long> (snapshots.size() / 2));
}

TEST (TunerAnalysis, AToneOfItsFirstTwoPartialsShowsItsOwnNote)
{
    // A fundamental and its octave, nothing else: none of the partials that only the lower note has
    // (the third, the fifth) are there, yet the fundamental is, and the strobe reads it in tune.
    // It is the lower note, from its first hop on.
    for (const auto hostRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (hostRate);
        std::vector<float> signal (static_cast<size_t> (2.0 * hostRate));
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const auto t = static_cast<double> (i) / hostRate;
            const auto phase = twoPi * 110.0 * t;
            signal[i] = static_cast<float> (0.4 * std::exp (-t) * (std::sin (phase) + 0.5 * std::sin (2.0 * phase)));
        }

        SteppedProcessor rig (hostRate, 1);
        const auto snapshots = rig.play (signal);
        ASSERT_TRUE (snapshots.back().valid);
        EXPECT_TRUE (showsNoOtherNote (snapshots, 45));
    }
}
