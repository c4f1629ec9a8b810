#include "DcBlocker.h"

#include <cmath>

void DcBlocker::prepare (double rate) noexcept
{
    // Bilinear transform of s^2 / (s^2 + sqrt(2) s + 1), prewarped to the corner.
    const auto safeRate = rate > 0.0 ? rate : 11025.0;
    const auto k = std::tan (3.141592653589793 * cornerHz / safeRate);
    const auto q = std::sqrt (2.0);
    const auto norm = 1.0 / (1.0 + q * k + k * k);
    b0 = norm;
    b1 = -2.0 * norm;
    b2 = norm;
    a1 = 2.0 * (k * k - 1.0) * norm;
    a2 = (1.0 - q * k + k * k) * norm;
    reset();
}

void DcBlocker::process (float* samples, int n) noexcept
{
    // Beyond this a sample is no level an instrument gives (120 dB over full scale); it would
    // ring in the filter for a second after it has gone.
    constexpr double largestInput = 1.0e6;

    for (int i = 0; i < n; ++i)
    {
        const auto x = static_cast<double> (samples[i]);

        // A sample that is not finite, or absurdly large, passes as it is (its frames give no
        // pitch) and leaves nothing behind: the filter starts afresh from the next one.
        if (! (std::abs (x) <= largestInput))
        {
            reset();
            continue;
        }

        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        samples[i] = static_cast<float> (y);
    }

    // Long silence decays the state toward denormals, which are slow: below any audible level
    // it is zero.
    constexpr double negligible = 1.0e-30;
    if (std::abs (s1) < negligible && std::abs (s2) < negligible)
        s1 = s2 = 0.0;
}
