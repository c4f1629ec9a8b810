#pragma once

// The synthesised tones of known frequency that the analysis tests measure against.
#include <algorithm>

#include "../../tools/common/ToneSynth.h"

#include <cmath>
#include <vector>

namespace testing_helpers
{
constexpr double twoPi = 6.283185307179586;

/** Distance of frequencyHz from referenceHz in cents. */
inline double centsBetween (double frequencyHz, double referenceHz)
{
    return 1200.0 * std::log2 (frequencyHz / referenceHz);
}

/** Frequency of the tone's lowest partial: a stiff string's first partial lies sqrt (1 + B) above
    its nominal frequency, and that partial is what a strobe locks onto. */
inline double fundamentalHz (const tonesynth::Tone& tone)
{
    return tone.kind == tonesynth::Kind::plucked ? tone.frequencyHz * std::sqrt (1.0 + tone.inharmonicity)
                                                 : tone.frequencyHz;
}

/** A sine of the given peak amplitude, rendered in double precision, phase 0 at the first sample. */
inline std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, double amplitude = 0.5)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t> (i)] = static_cast<float> (amplitude * std::sin (twoPi * frequencyHz * i / sampleRate));
    return out;
}

/** Samples per second of the analysed stream for a host rate: 11025, or the host rate below that. */
inline double analysisRateFor (double hostRate)
{
    return std::min (hostRate, 11025.0);
}
} // namespace testing_helpers
