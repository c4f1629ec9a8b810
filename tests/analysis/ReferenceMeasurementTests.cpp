// The detector and the strobe take their sums through transforms, partial sums and interleaved
// lanes for speed. Here each of those sums is taken again the plain way, term by term in double
// precision, on a table of tones, and the readings must come out the same.

#include "analysis/PitchAnalyser.h"
#include "analysis/StrobeTracker.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 11025.0;
constexpr int frameSize = 4096;
constexpr float gateOff = -150.0f;
constexpr double pi = 3.141592653589793;

double centsBetween (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

/** McLeod's normalised square difference n(tau) = 2 r(tau) / m(tau), each sum taken term by term. */
std::vector<float> plainNsdf (const float* x, int n, int lastLag)
{
    std::vector<float> out (static_cast<size_t> (lastLag + 1), 0.0f);
    for (int tau = 0; tau <= lastLag; ++tau)
    {
        double r = 0.0, m = 0.0;
        for (int j = 0; j + tau < n; ++j)
        {
            r += static_cast<double> (x[j]) * x[j + tau];
            m += static_cast<double> (x[j]) * x[j] + static_cast<double> (x[j + tau]) * x[j + tau];
        }
        out[static_cast<size_t> (tau)] = m > 1.0e-12 ? static_cast<float> (2.0 * r / m) : 0.0f;
    }
    return out;
}

/** The cumulative-mean-normalised difference function's estimate over the first half of the frame:
    the first dip below 0.1 followed down to its bottom (else the deepest point), refined by a
    parabola. Returns Hz, 0 for none. */
double plainDifferenceEstimate (const float* x, int n, double fs)
{
    const auto m = n / 2;
    const auto lo = std::max (2, static_cast<int> (std::floor (fs / PitchAnalyser::maxFrequencyHz)));
    const auto hi = std::min (m - 1, static_cast<int> (std::ceil (fs / PitchAnalyser::minFrequencyHz)));
    std::vector<double> d (static_cast<size_t> (hi + 1), 1.0);
    double total = 0.0;
    for (int tau = 1; tau <= hi; ++tau)
    {
        double sum = 0.0;
        for (int j = 0; j < m; ++j)
            sum += (static_cast<double> (x[j]) - x[j + tau]) * (static_cast<double> (x[j]) - x[j + tau]);
        total += sum;
        d[static_cast<size_t> (tau)] = total > 1.0e-12 ? sum * tau / total : 1.0;
    }

    int tau = -1;
    for (int t = lo; t <= hi && tau < 0; ++t)
        if (d[static_cast<size_t> (t)] < 0.1)
            tau = t;
    if (tau >= 0)
        while (tau + 1 <= hi && d[static_cast<size_t> (tau)] > d[static_cast<size_t> (tau + 1)])
            ++tau;
    else
        for (int t = lo; t <= hi; ++t)
            if (d[static_cast<size_t> (t)] < 2.0 && (tau < 0 || d[static_cast<size_t> (t)] < d[static_cast<size_t> (tau)]))
                tau = t;
    if (tau < 0)
        return 0.0;

    auto lag = static_cast<double> (tau);
    if (tau < hi)
    {
        const auto a = d[static_cast<size_t> (tau - 1)], b = d[static_cast<size_t> (tau)], c = d[static_cast<size_t> (tau + 1)];
        const auto curvature = a - 2.0 * b + c;
        const auto shift = std::abs (curvature) > 1.0e-9 ? 0.5 * (a - c) / curvature : 0.0;
        lag += std::abs (shift) < 1.0 ? shift : 0.0;
    }
    return lag > 1.0 ? fs / lag : 0.0;
}

/** The strobe's mix: sum of w[j] x[j] e^(-i phase[j]) under w = sin^4 (pi (j + 1/2) / length), with
    every window value and phase computed afresh. */
StrobeMix plainMix (const float* frame, int end, int length, double hz, double phaseAtEnd, double fs)
{
    StrobeMix m;
    const auto increment = 2.0 * pi * hz / fs;
    for (int j = 0; j < length; ++j)
    {
        const auto s = static_cast<double> (frame[end - length + j]);
        const auto w = std::pow (std::sin (pi * (j + 0.5) / length), 4.0);
        const auto phase = phaseAtEnd - increment * (length - j);
        m.i += w * s * std::cos (phase);
        m.q -= w * s * std::sin (phase);
        m.weightSum += w;
        m.weightedPower += w * s * s;
    }
    m.length = length;
    return m;
}

struct ToneCase
{
    tonesynth::Kind kind;
    int midiNote;
    double snrDb;
};

const std::vector<ToneCase> toneTable {
    { tonesynth::Kind::sine, 23, 200.0 },              // B0
    { tonesynth::Kind::plucked, 28, 200.0 },           // E1
    { tonesynth::Kind::weakFundamental30, 33, 200.0 }, // A1
    { tonesynth::Kind::plucked, 45, 20.0 },            // A2 with noise
    { tonesynth::Kind::missingFundamental, 50, 200.0 }, // D3
    { tonesynth::Kind::weakFundamental20, 55, 200.0 }, // G3
    { tonesynth::Kind::plucked, 64, 10.0 },            // E4 with noise
    { tonesynth::Kind::sine, 81, 200.0 },              // A5
    { tonesynth::Kind::plucked, 88, 200.0 },           // E6
};
} // namespace

TEST (ReferenceMeasurement, DetectorReadsAsThePlainSumsDo)
{
    PitchAnalyser analyser;
    analyser.prepare (frameSize, rate);

    for (const auto& tone : toneTable)
    {
        SCOPED_TRACE (testing::Message() << "note " << tone.midiNote << " kind " << static_cast<int> (tone.kind));
        tonesynth::Tone synth;
        synth.kind = tone.kind;
        synth.frequencyHz = tonesynth::noteFrequency (tone.midiNote, 3.0);
        synth.snrDb = tone.snrDb;
        const auto samples = tonesynth::render (synth, rate, frameSize + 2000);
        // A frame from a little into the tone, past its first samples.
        const auto* frame = samples.data() + 2000;

        const auto fast = analyser.detect (frame, gateOff);
        ASSERT_TRUE (fast.hasPitch);

        // The normalised function lag by lag...
        const auto plain = plainNsdf (analyser.windowed(), frameSize, analyser.lagEnd);
        for (int tau = 0; tau <= analyser.lagEnd; ++tau)
            ASSERT_NEAR (analyser.nsdf[static_cast<size_t> (tau)], plain[static_cast<size_t> (tau)], 2.0e-5) << "lag " << tau;

        // ...the difference function's estimate...
        const auto fastEstimate = analyser.differenceFunctionEstimate();
        const auto plainEstimate = plainDifferenceEstimate (analyser.windowed(), frameSize, rate);
        ASSERT_GT (plainEstimate, 0.0);
        EXPECT_LT (std::abs (centsBetween (fastEstimate, plainEstimate)), 0.001);

        // ...and the pitch and clarity chosen from the plain function. (The detector's frequency picks
        // the note; the strobe measures the cents, so a few thousandths of a cent here are no
        // reading's difference.)
        std::copy (plain.begin(), plain.end(), analyser.nsdf.begin());
        PitchEstimate level;
        level.levelDb = fast.levelDb;
        const auto fromPlain = analyser.choosePitch (level, PitchAnalyser::clarityThreshold);
        ASSERT_TRUE (fromPlain.hasPitch);
        EXPECT_LT (std::abs (centsBetween (fast.frequencyHz, fromPlain.frequencyHz)), 0.005);
        EXPECT_NEAR (fast.clarity, fromPlain.clarity, 1.0e-5);
    }
}

TEST (ReferenceMeasurement, StrobeMixMatchesThePlainSum)
{
    for (const auto& tone : toneTable)
    {
        tonesynth::Tone synth;
        synth.kind = tone.kind;
        synth.frequencyHz = tonesynth::noteFrequency (tone.midiNote, -7.0);
        synth.snrDb = tone.snrDb;
        const auto samples = tonesynth::render (synth, rate, frameSize);
        const auto hz = tonesynth::noteFrequency (tone.midiNote);

        // Window lengths of whole periods and not, odd and even, as a note's window grows.
        for (const auto length : { 257, 1030, 2203, frameSize - 256 })
        {
            SCOPED_TRACE (testing::Message() << "note " << tone.midiNote << " length " << length);
            const auto fast = StrobeTracker::mix (samples.data(), frameSize, length, hz, 1.234, rate);
            const auto plain = plainMix (samples.data(), frameSize, length, hz, 1.234, rate);
            const auto scale = std::sqrt (plain.weightSum * plain.weightedPower);
            EXPECT_NEAR (fast.i, plain.i, 1.0e-10 * scale);
            EXPECT_NEAR (fast.q, plain.q, 1.0e-10 * scale);
            EXPECT_NEAR (fast.weightSum, plain.weightSum, 1.0e-10 * plain.weightSum);
            EXPECT_NEAR (fast.weightedPower, plain.weightedPower, 1.0e-10 * plain.weightedPower);
            // The angle the strobe reads (where the partial is there to be read): a thousandth of a
            // cent at E6 turns it by far more than this over a hop.
            if (plain.partialShare() > 0.01)
                EXPECT_NEAR (std::atan2 (fast.q, fast.i), std::atan2 (plain.q, plain.i), 1.0e-9);
        }
    }
}
