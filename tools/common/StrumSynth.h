#pragma once

// Synthesised strums of stiff plucked strings whose every string's pitch is known exactly: the
// independent truth that the strum tests, the accuracy table and the demo measure against.
// Header-only, no JUCE.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace strumsynth
{
constexpr int maxStrings = 8;

struct StrumString
{
    bool struck = true;
    double targetHz = 110.0;
    double detuneCents = 0.0;   ///< partial 1 against the target: the truth
    double inharmonicity = 1.0e-4;
    double strikeSeconds = 0.0; ///< from the start of the strum
    double level = 1.0;
    double pluckPosition = 0.2; ///< along the string, for the partials' levels
    double decaySeconds = 3.0;  ///< of partial 1; higher partials die sooner

    /** f0 of k f0 sqrt(1 + B k^2), so that partial 1 lies at the detuned target. */
    double f0() const
    {
        return targetHz * std::exp2 (detuneCents / 1200.0) / std::sqrt (1.0 + inharmonicity);
    }
};

struct Strum
{
    int numStrings = 0;
    std::array<StrumString, maxStrings> strings {};
    double startSeconds = 0.3; ///< silence (or noise alone) before the strum
    double snrDb = 200.0;      ///< white noise this far under the strum's RMS over its first 2 s
    std::uint32_t seed = 1;
};

/** A random strum of the given targets: detunes within +-maxDetune cents, B within
    0.5e-4..2e-4, strikes within 40 ms of the first, levels within 6 dB. */
inline Strum randomStrum (const double* targetsHz, int numStrings, std::uint32_t seed, double snrDb,
                          int leftOut = -1, double maxDetune = 30.0)
{
    std::mt19937 rng (seed * 7919u + 17u);
    std::uniform_real_distribution<double> u (0.0, 1.0);
    Strum s;
    s.numStrings = numStrings;
    s.snrDb = snrDb;
    s.seed = seed;
    for (int i = 0; i < numStrings; ++i)
    {
        auto& st = s.strings[(size_t) i];
        st.targetHz = targetsHz[i];
        st.detuneCents = (2.0 * u (rng) - 1.0) * maxDetune;
        st.inharmonicity = 0.5e-4 + 1.5e-4 * u (rng);
        st.strikeSeconds = 0.040 * u (rng);
        st.level = std::pow (10.0, -6.0 * u (rng) / 20.0);
        st.pluckPosition = 0.08 + 0.2 * u (rng);
        st.decaySeconds = (targetsHz[i] < 70.0 ? 4.0 : 2.5) * (0.7 + 0.6 * u (rng));
        st.struck = i != leftOut;
    }
    return s;
}

/** Renders the strum at sampleRate: every partial below 0.45 sampleRate, each with a random phase,
    a 2 ms attack and its own decay. */
inline std::vector<float> render (const Strum& strum, double sampleRate, double seconds)
{
    constexpr double twoPi = 6.283185307179586;
    const auto n = (size_t) std::lround (seconds * sampleRate);
    std::vector<double> out (n, 0.0);
    std::mt19937 rng (strum.seed * 104729u + 3u);
    std::uniform_real_distribution<double> phaseDist (0.0, twoPi);

    for (int i = 0; i < strum.numStrings; ++i)
    {
        const auto& st = strum.strings[(size_t) i];
        if (! st.struck)
            continue;

        const auto f0 = st.f0();
        const auto start = (size_t) std::lround ((strum.startSeconds + st.strikeSeconds) * sampleRate);
        for (int k = 1; k < 60; ++k)
        {
            const auto fk = k * f0 * std::sqrt (1.0 + st.inharmonicity * k * k);
            if (fk >= 0.45 * sampleRate)
                break;

            // Plucked-string spectrum (sin(k pi p) / k^2), lifted a little by the body and pickup.
            const auto amp = st.level * std::abs (std::sin (k * 3.141592653589793 * st.pluckPosition)) / std::pow (k, 1.4);
            const auto tau = st.decaySeconds / (1.0 + 0.015 * k * k);
            const auto phase = phaseDist (rng);
            const auto w = twoPi * fk / sampleRate;
            const auto decayPerSample = std::exp (-1.0 / (tau * sampleRate));
            const auto attack = 0.002 * sampleRate;
            // Recurrence for the phasor keeps it quick; re-anchored every 4096 samples.
            double env = 1.0;
            for (size_t j = start; j < n; ++j)
            {
                const auto m = (double) (j - start);
                if (((j - start) & 4095) == 0)
                    env = std::exp (-m / (tau * sampleRate));
                const auto ramp = m < attack ? m / attack : 1.0;
                out[j] += amp * env * ramp * std::sin (w * m + phase);
                env *= decayPerSample;
            }
        }
    }

    // Noise against the strum's RMS over its first two seconds.
    const auto from = (size_t) std::lround (strum.startSeconds * sampleRate);
    const auto to = std::min (n, from + (size_t) std::lround (2.0 * sampleRate));
    double sum = 0.0;
    for (size_t j = from; j < to; ++j)
        sum += out[j] * out[j];
    const auto rms = std::sqrt (sum / std::max<double> (1.0, (double) (to - from)));
    std::vector<float> result (n);
    std::normal_distribution<double> noise (0.0, strum.snrDb < 150.0 ? rms * std::pow (10.0, -strum.snrDb / 20.0) : 0.0);
    // Scaled to a peak around 0.5.
    double peak = 1e-12;
    for (auto v : out)
        peak = std::max (peak, std::abs (v));
    const auto gain = 0.5 / peak;
    for (size_t j = 0; j < n; ++j)
        result[j] = (float) (gain * (out[j] + (strum.snrDb < 150.0 ? noise (rng) : 0.0)));
    return result;
}
} // namespace strumsynth
