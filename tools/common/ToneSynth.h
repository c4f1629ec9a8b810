#pragma once

// Synthesised test tones whose frequency is known exactly: the independent truth that the
// tuner's tests, the accuracy table and the demo measure against. Header-only, no JUCE.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tonesynth
{
enum class Kind
{
    sine,          ///< a pure sine
    weakFundamental, ///< harmonics 1..8 with the fundamental 20 dB down (14 dB under the second harmonic)
    weakFundamental20, ///< the same with the fundamental 20 dB under the second harmonic
    weakFundamental30, ///< ...30 dB under it
    missingFundamental, ///< harmonics 2..8, no energy at the fundamental
    plucked,       ///< a stiff plucked string: inharmonic partials, each decaying at its own rate
    bright,        ///< harmonics 1..6 of equal strength, held: the brightest a string gives
};

struct Tone
{
    Kind kind = Kind::sine;
    double frequencyHz = 110.0;
    double amplitude = 0.5;     ///< peak of the sine, or of the strongest partial at the start
    double snrDb = 200.0;       ///< white noise this far below the tone's RMS (200: none)
    double inharmonicity = 1.0e-4; ///< B of f_n = n f sqrt(1 + B n^2), for plucked strings
    double decaySeconds = 3.0;  ///< time constant of the fundamental's decay, for plucked strings
    std::uint32_t seed = 1;     ///< noise and phase seed
};

/** Equal-tempered frequency of a MIDI note against a reference A4, detuned by cents. */
inline double noteFrequency (int midiNote, double cents = 0.0, double a4Hz = 440.0)
{
    return a4Hz * std::pow (2.0, (midiNote - 69 + cents / 100.0) / 12.0);
}

/** Renders numSamples of the tone at sampleRate. */
inline std::vector<float> render (const Tone& tone, double sampleRate, int numSamples)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<double> out (static_cast<size_t> (std::max (0, numSamples)), 0.0);
    std::mt19937 rng (tone.seed);
    std::uniform_real_distribution<double> phaseDist (0.0, twoPi);

    const auto addPartial = [&] (double frequency, double amplitude, double decaySeconds)
    {
        if (frequency <= 0.0 || frequency >= sampleRate / 2.0)
            return;

        const auto phase = phaseDist (rng);
        const auto w = twoPi * frequency / sampleRate;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto t = static_cast<double> (i) / sampleRate;
            const auto envelope = decaySeconds > 0.0 ? std::exp (-t / decaySeconds) : 1.0;
            out[i] += amplitude * envelope * std::sin (w * static_cast<double> (i) + phase);
        }
    };

    const auto f = tone.frequencyHz;
    switch (tone.kind)
    {
        case Kind::sine:
            addPartial (f, tone.amplitude, 0.0);
            break;

        case Kind::weakFundamental:
        case Kind::weakFundamental20:
        case Kind::weakFundamental30:
        {
            // The second harmonic's amplitude is half the tone's.
            const auto fundamental = tone.kind == Kind::weakFundamental     ? 0.1
                                     : tone.kind == Kind::weakFundamental20 ? 0.5 * 0.1
                                                                            : 0.5 * std::pow (10.0, -30.0 / 20.0);
            addPartial (f, tone.amplitude * fundamental, 0.0);
            for (int n = 2; n <= 8; ++n)
                addPartial (n * f, tone.amplitude / n, 0.0);
            break;
        }

        case Kind::missingFundamental:
            for (int n = 2; n <= 8; ++n)
                addPartial (n * f, tone.amplitude / (n - 1), 0.0);
            break;

        case Kind::bright:
            for (int n = 1; n <= 6; ++n)
                addPartial (n * f, tone.amplitude / 6.0, 0.0);
            break;

        case Kind::plucked:
            for (int n = 1; n <= 12; ++n)
            {
                const auto partial = n * f * std::sqrt (1.0 + tone.inharmonicity * n * n);
                // Higher partials start weaker and die away faster, as on a real string.
                addPartial (partial, tone.amplitude / n, tone.decaySeconds / (1.0 + 0.3 * (n - 1)));
            }
            break;
    }

    if (tone.snrDb < 199.0 && ! out.empty())
    {
        double power = 0.0;
        for (auto v : out)
            power += v * v;
        const auto rms = std::sqrt (power / static_cast<double> (out.size()));
        std::normal_distribution<double> noise (0.0, rms * std::pow (10.0, -tone.snrDb / 20.0));
        for (auto& v : out)
            v += noise (rng);
    }

    return std::vector<float> (out.begin(), out.end());
}
} // namespace tonesynth
