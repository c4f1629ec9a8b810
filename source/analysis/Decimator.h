#pragma once

#include "CaptureRing.h"

#include <algorithm>

/** Integrate-and-dump decimator from the host rate down to the analysis rate.

    Each output sample is the plain mean of the mono input samples since the previous one; outputs
    fall at fractional positions decimationStep input samples apart, so the stream runs at exactly
    analysisRate on average for any host rate. Below the nominal analysis rate every input sample
    passes and the stream runs at the host rate instead.

    The stream in the ring never splices moments silently: when the ring is full the decimator
    drops samples until the consumer has taken every whole hop, then marks the gap in the ring
    and goes on. It counts whole hops written since the last gap, so that the caller wakes the
    consumer only when there is a hop for it.
*/
struct Decimator
{
    /** The rate the analysis wants: about 11 kHz covers a guitar's and a bass's fundamentals. */
    static constexpr double nominalAnalysisRate = 11025.0;
    /** The consumer reads the stream in hops of this many samples. */
    static constexpr int hopSize = 256;

    double analysisRate = nominalAnalysisRate;
    double decimationStep = 1.0;
    double decimationPhase = 0.0;
    float decimationSum = 0.0f;
    int decimationCount = 0;
    int hopFill = 0;       ///< samples written since the last whole hop (or the last gap)
    bool dropping = false; ///< samples are being dropped; a gap is marked before writing again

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
        hopFill = 0;
        dropping = false;
    }

    /** Stops writing until the consumer has taken every whole hop; the samples after this point
        start a new stretch of the stream. Audio thread. */
    void breakStream() noexcept
    {
        dropping = true;
    }

    /** Averages the first numChannels channels of each sample, decimates and pushes the result
        into the ring, dropping what does not fit. Returns the number of whole hops this call
        completed in the ring. Audio thread. */
    int process (const float* const* channels, int numChannels, int numSamples, CaptureRing& ring) noexcept
    {
        const auto divisor = static_cast<float> (std::max (1, numChannels));
        int hopsCompleted = 0;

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

                if (dropping && ring.getNumReady() < hopSize && ring.getNumFree() >= 1)
                {
                    // What is left before the gap is less than a hop: the consumer throws it away
                    // and starts its frame afresh with the samples from here on.
                    ring.markGap();
                    dropping = false;
                    hopFill = 0;
                }

                if (! dropping && ring.write (&value, 1) == 1)
                {
                    if (++hopFill == hopSize)
                    {
                        hopFill = 0;
                        ++hopsCompleted;
                    }
                }
                else
                {
                    dropping = true;
                }
            }
        }

        return hopsCompleted;
    }
};
