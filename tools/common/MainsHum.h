#pragma once

// Mains hum as an instrument picks it up from a badly shielded cable or a ground loop: the mains
// frequency and its 2nd, 3rd and 5th harmonics, the k-th at 1/k of the fundamental's level.
// Added to a note for the hum rows of the accuracy table and the hum tests. Header-only, no JUCE.

#include <algorithm>
#include <cmath>
#include <vector>

namespace mainshum
{
/** The harmonics of the buzz, each at 1/k of the fundamental's amplitude. */
constexpr int harmonics[] = { 1, 2, 3, 5 };

/** The buzz alone: numSamples at sampleRate, its fundamental's peak at levelDbfs. */
inline std::vector<float> render (double mainsHz, double levelDbfs, double sampleRate, int numSamples)
{
    constexpr double twoPi = 6.283185307179586;
    const auto amplitude = std::pow (10.0, levelDbfs / 20.0);
    std::vector<float> out (static_cast<size_t> (std::max (0, numSamples)), 0.0f);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        double v = 0.0;
        for (const auto k : harmonics)
            v += amplitude / k * std::sin (twoPi * k * mainsHz * t + 0.3 * k);
        out[i] = static_cast<float> (v);
    }
    return out;
}

/** A note scaled to a peak of -3 dBFS with the buzz added, clipped at full scale as an
    interface would. */
inline std::vector<float> addToNote (const std::vector<float>& note, double sampleRate, double mainsHz, double levelDbfs)
{
    float peak = 0.0f;
    for (const auto s : note)
        peak = std::max (peak, std::abs (s));
    const auto gain = peak > 0.0f ? static_cast<float> (std::pow (10.0, -3.0 / 20.0)) / peak : 1.0f;
    auto out = render (mainsHz, levelDbfs, sampleRate, static_cast<int> (note.size()));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = std::clamp (note[i] * gain + out[i], -1.0f, 1.0f);
    return out;
}
} // namespace mainshum
