#pragma once

#include "CaptureRing.h"

#include <algorithm>

/** Integrate-and-dump decimator from the host rate down to the analysis rate.

    Each output sample is the plain mean of the mono input samples since the previous one; outputs
    fall at fractional positions decimationStep input samples apart, so the stream runs at exactly
    analysisRate on average for any host rate. Below the nominal analysis rate every input sample
    passes and the stream runs at the host rate instead.
*/
struct Decimator
{
    /** The rate the analysis wants: about 11 kHz covers a guitar's and a bass's fundamentals. */
    static constexpr double nominalAnalysisRate = 11025.0;

    double analysisRate = nominalAnalysisRate;
    double decimationStep = 1.0;
    double decimationPhase = 0.0;
    float decimationSum = 0.0f;
    int decimationCount = 0;

    /** Sets the step for a host rate and clears the running sum. Not on the audio thread. */
    void prepare (double hostRate) noexcept
    {
        // Below the nominal rate a decimator cannot make samples up, so the stream runs at the
        // host rate and the analysis is told so.
        analysisRate = std::min (hostRate, nominalAnalysisRate);
        decimationStep = hostRate / analysisRate;
        decimationPhase = 0.0;
        decimationSum = 0.0f;
        decimationCount = 0;
    }

    /** Averages the first numChannels channels of each sample, decimates and pushes the result
        into the ring, dropping what does not fit. Returns true when it wrote anything.
        Audio thread. */
    bool process (const float* const* channels, int numChannels, int numSamples, CaptureRing& ring) noexcept
    {
        const auto divisor = static_cast<float> (std::max (1, numChannels));
        bool wroteAny = false;

        for (int i = 0; i < numSamples; ++i)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
                sum += channels[ch][i];

            decimationSum += sum / divisor;
            ++decimationCount;
            decimationPhase += 1.0;

            if (decimationPhase >= decimationStep)
            {
                decimationPhase -= decimationStep;
                const auto value = decimationCount >= 1 ? decimationSum / static_cast<float> (decimationCount) : 0.0f;
                decimationSum = 0.0f;
                decimationCount = 0;

                if (ring.getNumFree() >= 1)
                    wroteAny = ring.write (&value, 1) == 1 || wroteAny;
            }
        }

        return wroteAny;
    }
};
