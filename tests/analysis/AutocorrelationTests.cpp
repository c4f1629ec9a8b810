#include "analysis/PitchAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The packed half-length transform must give the autocorrelation a direct sum gives, with the
// zero padding keeping every lag of the frame free of wrap-around.
TEST (Autocorrelation, MatchesTheDirectSum)
{
    for (const auto frameSize : { 64, 4096 })
    {
        SCOPED_TRACE (frameSize);
        PitchAnalyser analyser;
        analyser.prepare (frameSize, 11025.0);
        ASSERT_EQ (analyser.fftSize, 2 * frameSize);

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> frame (static_cast<size_t> (frameSize));
        for (auto& v : frame)
            v = dist (rng);

        std::fill (analyser.fftBuffer.begin(), analyser.fftBuffer.end(), 0.0f);
        std::copy (frame.begin(), frame.end(), analyser.fftBuffer.begin());
        analyser.autocorrelateInPlace();

        double scale = 0.0;
        for (auto v : frame)
            scale += static_cast<double> (v) * v;

        for (int tau = 0; tau < frameSize; ++tau)
        {
            double direct = 0.0;
            for (int j = 0; j + tau < frameSize; ++j)
                direct += static_cast<double> (frame[static_cast<size_t> (j)]) * frame[static_cast<size_t> (j + tau)];
            ASSERT_NEAR (analyser.fftBuffer[static_cast<size_t> (tau)], direct, 2.0e-5 * scale) << "lag " << tau;
        }
    }
}
