#include "analysis/PitchAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The transform must give the autocorrelation a direct sum gives at every lag the detector looks
// at, with the zero padding keeping them all free of wrap-around, for a frame shorter than the lag
// range as for the full one.
TEST (Autocorrelation, MatchesTheDirectSum)
{
    for (const auto frameSize : { 64, 2048, 4096 })
    {
        SCOPED_TRACE (frameSize);
        PitchAnalyser analyser;
        analyser.prepare (frameSize, 11025.0);
        ASSERT_GE (analyser.fftSize, frameSize / 2 + analyser.lagEnd + 1);
        ASSERT_EQ (analyser.lagEnd, std::min (frameSize - 1, 11025 / 23 + 1 + 1));

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> frame (static_cast<size_t> (frameSize));
        for (auto& v : frame)
            v = dist (rng);

        std::copy (frame.begin(), frame.end(), analyser.windowedFrame.get());
        analyser.autocorrelate();

        double scale = 0.0;
        for (auto v : frame)
            scale += static_cast<double> (v) * v;

        for (int tau = 0; tau <= analyser.lagEnd; ++tau)
        {
            double direct = 0.0;
            for (int j = 0; j + tau < frameSize; ++j)
                direct += static_cast<double> (frame[static_cast<size_t> (j)]) * frame[static_cast<size_t> (j + tau)];
            ASSERT_NEAR (analyser.autocorrelation[static_cast<size_t> (tau)], direct, 2.0e-5 * scale) << "lag " << tau;
        }
    }
}
