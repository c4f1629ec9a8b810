// The pitch detector on single 4096-sample frames at 11025 Hz whose content is known exactly.
#include "analysis/PitchAnalyser.h"
#include "analysis/TunerAnalysis.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using testing_helpers::centsBetween;

namespace
{
constexpr double rate = 11025.0;
constexpr int frameSize = 4096;
constexpr float gateOff = -150.0f;
constexpr double twoPi = 6.283185307179586;

PitchAnalyser makeAnalyser()
{
    PitchAnalyser analyser;
    analyser.prepare (frameSize, rate);
    return analyser;
}

/** A frame of partials (frequency in Hz, peak amplitude), each with its own phase. */
std::vector<float> partials (const std::vector<std::pair<double, double>>& list)
{
    std::vector<float> frame (frameSize, 0.0f);
    double phase = 0.3;
    for (const auto& [hz, amplitude] : list)
    {
        for (int i = 0; i < frameSize; ++i)
            frame[static_cast<size_t> (i)] += static_cast<float> (amplitude * std::sin (twoPi * hz * i / rate + phase));
        phase += 1.1;
    }
    return frame;
}
} // namespace

TEST (PitchAnalyser, HalfScale110HzSine)
{
    auto analyser = makeAnalyser();
    const auto frame = testing_helpers::sine (110.0, rate, frameSize);
    const auto result = analyser.detect (frame.data(), gateOff);

    ASSERT_TRUE (result.hasPitch);
    // The period is 100.23 samples: the first key maximum sits at lag 100 and the parabola through
    // its neighbours moves it to about 100.2.
    ASSERT_FALSE (analyser.peaks.empty());
    EXPECT_EQ (analyser.peaks.front().lag, 100);
    EXPECT_NEAR (rate / result.frequencyHz, 100.2, 0.05);
    EXPECT_LT (std::abs (centsBetween (result.frequencyHz, 110.0)), 1.0);
    EXPECT_GT (result.clarity, 0.99f);
    // RMS of a sine of peak 0.5 is 0.5 / sqrt 2: 20 log10 (0.35355) = -9.03 dB.
    EXPECT_NEAR (result.levelDb, -9.03f, 0.02f);
}

TEST (PitchAnalyser, DigitalSilenceHasNoPitchEvenWithTheGateOff)
{
    auto analyser = makeAnalyser();
    const std::vector<float> silence (frameSize, 0.0f);
    const auto result = analyser.detect (silence.data(), gateOff);
    EXPECT_FALSE (result.hasPitch);
    EXPECT_EQ (result.levelDb, -120.0f);
    EXPECT_TRUE (analyser.peaks.empty());
}

TEST (PitchAnalyser, GateComparesWithTheFrameLevel)
{
    // 41 whole periods in the frame, so the frame's RMS is exactly peak / sqrt 2.
    const auto hz = 41.0 * rate / frameSize;

    struct GateCase
    {
        double levelDb;
        float gateParameter; ///< the raw "gate" value
        bool hasPitch;
    };
    const GateCase cases[] = {
        { -61.0, -60.0f, false }, // a frame below the gate is not analysed
        { -60.0, -60.0f, true },  // one at the gate is
        { -59.0, -60.0f, true },
        { -100.0, -90.0f, true }, // at its minimum the gate is off: even -100 dB is analysed
        { -100.0, -89.5f, true }, // ...and up to -89.5
        { -100.0, -89.4f, false },
        { -45.0, -40.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("level " + std::to_string (c.levelDb) + " dB, gate " + std::to_string (c.gateParameter));
        auto analyser = makeAnalyser();
        const auto frame = testing_helpers::sine (hz, rate, frameSize, std::sqrt (2.0) * std::pow (10.0, c.levelDb / 20.0));
        const auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, c.gateParameter, 500.0f);
        const auto result = analyser.detect (frame.data(), params.gateDb);
        EXPECT_NEAR (result.levelDb, c.levelDb, 1.0e-3);
        EXPECT_EQ (result.hasPitch, c.hasPitch);
        if (c.hasPitch)
            EXPECT_LT (std::abs (centsBetween (result.frequencyHz, hz)), 1.0);
    }
}

TEST (PitchAnalyser, GoertzelMagnitudeMatchesHandWorkedBins)
{
    // x = 1, 2, 3, 4 at a quarter of the rate: X = 1 - 2j - 3 + 4j = -2 + 2j, |X| = 2.8284, / 4.
    const float ramp[] = { 1.0f, 2.0f, 3.0f, 4.0f };
    EXPECT_NEAR (PitchAnalyser::goertzelMagnitude (ramp, 4, 1000.0, 4000.0), std::sqrt (8.0) / 4.0, 1.0e-9);

    // x = 1, 1, 1 at a sixth of the rate: X = 1 + e^(-j pi/3) + e^(-j 2pi/3) = 1 - 1.7321j, |X| = 2, / 3.
    const float ones[] = { 1.0f, 1.0f, 1.0f };
    EXPECT_NEAR (PitchAnalyser::goertzelMagnitude (ones, 3, 1000.0, 6000.0), 2.0 / 3.0, 1.0e-9);

    // A cosine of amplitude 0.8 with whole periods in the block has half its amplitude in its bin,
    // and nothing in the bin next door.
    std::vector<float> cosine (64);
    for (int i = 0; i < 64; ++i)
        cosine[static_cast<size_t> (i)] = static_cast<float> (0.8 * std::cos (twoPi * 5.0 * i / 64.0));
    EXPECT_NEAR (PitchAnalyser::goertzelMagnitude (cosine.data(), 64, 5.0 * 100.0, 64.0 * 100.0), 0.4, 1.0e-6);
    EXPECT_NEAR (PitchAnalyser::goertzelMagnitude (cosine.data(), 64, 6.0 * 100.0, 64.0 * 100.0), 0.0, 1.0e-6);
}

TEST (PitchAnalyser, FrequenciesOutsideTheLagRangeAreNotReportedAtTheirOwnPeriod)
{
    // Lags 7 to 480: 1575 Hz down to 22.97 Hz.
    for (const auto hz : { 2000.0, 1800.0, 20.0, 15.0 })
    {
        SCOPED_TRACE (std::to_string (hz) + " Hz");
        auto analyser = makeAnalyser();
        const auto frame = testing_helpers::sine (hz, rate, frameSize);
        const auto result = analyser.detect (frame.data(), gateOff);
        if (result.hasPitch)
            EXPECT_GT (std::abs (centsBetween (result.frequencyHz, hz)), 50.0) << result.frequencyHz;
    }

    // A period of 501 samples: the lobe around it is still rising at lag 480, and its highest
    // point so far counts as a key maximum.
    auto analyser = makeAnalyser();
    const auto frame = testing_helpers::sine (rate / 501.0, rate, frameSize);
    analyser.detect (frame.data(), gateOff);
    ASSERT_FALSE (analyser.peaks.empty());
    EXPECT_EQ (analyser.peaks.back().lag, 480);
}

TEST (PitchAnalyser, AWeakOrMissingFundamentalKeepsItsFullPeriod)
{
    // Fundamental 110.25 Hz (a period of exactly 100 samples), its second harmonic at 1.0 and a third
    // at 0.3. The normalised function peaks at lag 100 and, lower, at lag 50. However weak the
    // fundamental (down to none at all), the third partial shows that lag 100 is the tone's
    // period, so it stands and the note is the fundamental's, never the octave above or nothing.
    const auto f0 = rate / 100.0;

    for (const auto fundamental : { 0.0, 0.03, 0.15, 0.20, 0.21, 0.23, 0.25, 0.40 })
    {
        SCOPED_TRACE ("fundamental " + std::to_string (fundamental));
        auto analyser = makeAnalyser();
        const auto frame = partials ({ { f0, 0.3 * fundamental }, { 2.0 * f0, 0.3 }, { 3.0 * f0, 0.3 * 0.3 } });
        const auto result = analyser.detect (frame.data(), gateOff);

        const auto best = std::max_element (analyser.peaks.begin(), analyser.peaks.end(), [] (auto a, auto b)
                                            { return a.value < b.value; });
        const auto half = std::find_if (analyser.peaks.begin(), analyser.peaks.end(), [] (auto p)
                                        { return p.lag == 50; });
        ASSERT_NE (half, analyser.peaks.end());
        ASSERT_EQ (analyser.peaks.front().lag, 50);
        ASSERT_GE (half->value, 0.5f * best->value);

        ASSERT_TRUE (result.hasPitch);
        EXPECT_LT (std::abs (centsBetween (result.frequencyHz, f0)), 1.0);
        EXPECT_GT (result.clarity, 0.9f);
        EXPECT_EQ (best->lag, 100);
    }
}

TEST (PitchAnalyser, NoOctaveBelowWithoutAPartialThere)
{
    // A5 with a weak fundamental and its harmonics up to the eighth, folded back above 5.5 kHz as
    // the decimated stream has them: at periods of a dozen lags the folded partials spoil the
    // likeness at one period more than at two, and the difference function can dip deepest at
    // twice the period; but with nothing at 440 Hz (nor 1320 Hz) the tone is not read as A4.
    const auto f0 = 880.0;
    std::vector<std::pair<double, double>> tone { { f0, 0.05 } };
    for (int n = 2; n <= 8; ++n)
    {
        auto f = n * f0;
        if (f > rate / 2.0)
            f = rate - f;
        tone.push_back ({ f, 0.5 / n });
    }

    int withPitch = 0;
    for (const auto cents : { -49.0, -13.7, 0.3, 21.0 })
    {
        SCOPED_TRACE (cents);
        const auto scale = std::pow (2.0, cents / 1200.0);
        auto detuned = tone;
        for (auto& [f, a] : detuned)
            f *= scale;
        auto analyser = makeAnalyser();
        const auto result = analyser.detect (partials (detuned).data(), gateOff);
        // A frame this muddled may give no pitch, but never the octave below.
        if (result.hasPitch)
        {
            ++withPitch;
            EXPECT_LT (std::abs (centsBetween (result.frequencyHz, f0 * scale)), 30.0) << result.frequencyHz;
        }
    }
    EXPECT_GE (withPitch, 2);
}

TEST (PitchAnalyser, EstimateAnOctaveTooHighIsTakenDown)
{
    // A fundamental at 0.1 of its second harmonic: the normalised function's first strong key
    // maximum is the half period (lag 50, 220.5 Hz), while the difference function finds the full
    // period. The two estimates lie an octave apart and the lower one is published.
    const auto f0 = rate / 100.0;
    auto analyser = makeAnalyser();
    const auto frame = partials ({ { f0, 0.03 }, { 2.0 * f0, 0.3 }, { 3.0 * f0, 0.3 * 0.24 } });
    const auto result = analyser.detect (frame.data(), gateOff);

    const auto best = std::max_element (analyser.peaks.begin(), analyser.peaks.end(), [] (auto a, auto b)
                                        { return a.value < b.value; });
    ASSERT_EQ (analyser.peaks.front().lag, 50);
    ASSERT_GE (analyser.peaks.front().value, 0.85f * best->value);

    ASSERT_TRUE (result.hasPitch);
    EXPECT_LT (std::abs (centsBetween (result.frequencyHz, f0)), 1.0);
    EXPECT_FLOAT_EQ (result.frequencyHz, static_cast<float> (analyser.differenceFunctionEstimate()));
}

TEST (PitchAnalyser, RereadsTheSameFrameIdentically)
{
    // Buffers are reused between hops and never cleared: a frame must not depend on the one before.
    auto analyser = makeAnalyser();
    const auto a = testing_helpers::sine (196.0, rate, frameSize);
    const auto noise = tonesynth::render ({ tonesynth::Kind::sine, 1000.0, 0.01, 0.0 }, rate, frameSize);

    const auto first = analyser.detect (a.data(), gateOff);
    analyser.detect (noise.data(), gateOff);
    const auto again = analyser.detect (a.data(), gateOff);

    EXPECT_EQ (first.hasPitch, again.hasPitch);
    EXPECT_EQ (first.frequencyHz, again.frequencyHz);
    EXPECT_EQ (first.clarity, again.clarity);
}

TEST (PitchAnalyser, ShortPeriodsAreMeasuredToACent)
{
    // From A4 (25 lags) up to E6 (8.4 lags), harmonic-rich tones (harmonics 1/n up to the
    // band's edge) and sines, at detunings that put the tone anywhere between two lags. The
    // parabola alone is off by up to a fifth of a lag on such peaks: 40 cents at E6.
    for (const auto nominal : { 440.0, 659.26, 880.0, 1046.5, 1318.51 })
    {
        for (const auto detune : { -41.0, -13.7, 0.3, 21.0, 44.0 })
        {
            for (const auto rich : { false, true })
            {
                const auto f0 = nominal * std::pow (2.0, detune / 1200.0);
                SCOPED_TRACE (std::to_string (f0) + " Hz" + (rich ? ", harmonic-rich" : ", sine"));

                std::vector<std::pair<double, double>> list { { f0, 0.4 } };
                for (int k = 2; rich && k * f0 < 0.45 * rate; ++k)
                    list.emplace_back (k * f0, 0.4 / k);

                auto analyser = makeAnalyser();
                const auto frame = partials (list);
                const auto result = analyser.detect (frame.data(), gateOff);

                ASSERT_TRUE (result.hasPitch);
                EXPECT_LT (std::abs (centsBetween (result.frequencyHz, f0)), 1.0);
            }
        }
    }
}

TEST (PitchAnalyser, AnE6WhosePartialsFoldBackIsStillE6)
{
    // A bright E6 at 44.1 kHz, decimated by averaging four samples: its partials 5 to 8 lie above
    // 5.5 kHz and come back into the band as tones that belong to no period of the note. The
    // sampled key maximum at its own short period (8.4 lags) drops below the one at twice it; the
    // period is still the note's, never the octave below and never "no pitch".
    for (const auto detune : { -13.7, 0.3, 21.0 })
    {
        const auto f0 = 1318.51 * std::pow (2.0, detune / 1200.0);
        SCOPED_TRACE (std::to_string (f0) + " Hz");

        std::vector<std::pair<double, double>> list;
        for (int k = 1; k <= 8; ++k)
        {
            const auto hz = k * f0;
            const auto x = M_PI * hz / 44100.0;
            const auto averaged = std::abs (std::sin (4.0 * x) / (4.0 * std::sin (x)));
            const auto amplitude = (k == 1 ? 0.1 : 1.0 / k) * averaged;
            list.emplace_back (hz > 0.5 * rate ? rate - hz : hz, 0.3 * amplitude);
        }

        auto analyser = makeAnalyser();
        const auto frame = partials (list);
        const auto result = analyser.detect (frame.data(), gateOff);

        // The aliases pull the estimate by up to some twenty cents (the strobe, at the note's
        // exact frequency, measures the deviation itself); the note is E6.
        ASSERT_TRUE (result.hasPitch);
        EXPECT_EQ (std::lround (69.0 + 12.0 * std::log2 (result.frequencyHz / 440.0)), 88);
    }
}

