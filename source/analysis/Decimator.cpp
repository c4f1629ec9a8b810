#include "Decimator.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

/** The modified Bessel function of the first kind, order 0, by its power series. */
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-12 * sum; ++k)
    {
        const auto half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

/** The low-pass kernel at u output samples from its middle: zero beyond edge output samples. */
double kernelAt (double u, double edge)
{
    if (std::abs (u) >= edge)
        return 0.0;

    const auto x = 2.0 * Decimator::cutoff * u;
    const auto sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
    const auto r = u / edge;
    return sinc * besselI0 (Decimator::kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (Decimator::kaiserBeta);
}

/** Summed in double precision, four sums side by side: an offset in the input (up to full scale)
    then comes through as the same constant at every output, where single precision would leave
    it a rounding noise of its own that the analysis could hear beside a quiet string. */
float dot (const float* a, const float* b, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        s0 += static_cast<double> (a[i]) * b[i];
        s1 += static_cast<double> (a[i + 1]) * b[i + 1];
        s2 += static_cast<double> (a[i + 2]) * b[i + 2];
        s3 += static_cast<double> (a[i + 3]) * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += static_cast<double> (a[i]) * b[i];
    return static_cast<float> ((s0 + s1) + (s2 + s3));
}
} // namespace

void Decimator::prepare (double hostRate)
{
    if (! (hostRate > 0.0 && std::isfinite (hostRate)))
        hostRate = nominalAnalysisRate;

    // Below the nominal rate a decimator cannot make samples up, so the stream runs at the host
    // rate and the analysis is told so.
    analysisRate = std::min (hostRate, nominalAnalysisRate);
    decimationStep = hostRate / analysisRate;
    passThrough = ! (decimationStep > 1.0);
    hopFill = 0;
    dropping = false;
    lastFinite = 0.0f;
    primed = false;
    historyPos = 0;

    if (passThrough)
    {
        // Nothing to filter: what a higher rate set up before is let go.
        taps = kernelRows = historySize = 1;
        kernel = {};
        history = {};
        return;
    }

    // An output at time t (in input samples) takes the inputs within halfWidth of t, and can be
    // made once the newest input lies halfWidth past t: lateBy in [0, 1) further on.
    const auto edge = std::min (static_cast<double> (kernelHalfWidth), maxHalfTaps / decimationStep);
    const auto halfWidth = edge * decimationStep;
    taps = static_cast<int> (std::floor (2.0 * halfWidth)) + 2;
    kernelRows = std::max (16, static_cast<int> (std::ceil (kernelRowsPerSecond / hostRate)));
    kernel.assign (static_cast<size_t> ((kernelRows + 1) * taps), 0.0f);

    for (int row = 0; row <= kernelRows; ++row)
    {
        const auto lateBy = static_cast<double> (row) / kernelRows;
        auto* coefficients = kernel.data() + static_cast<size_t> (row * taps);
        double sum = 0.0;

        for (int k = 0; k < taps; ++k)
        {
            // Tap k, oldest first, is the input (taps - 1 - k) samples before the newest.
            const auto fromMiddle = halfWidth + lateBy - static_cast<double> (taps - 1 - k);
            const auto c = kernelAt (fromMiddle / decimationStep, edge);
            coefficients[k] = static_cast<float> (c);
            sum += c;
        }

        // Every row passes a constant as it is, so that no offset is turned into a tone by the
        // rows taking turns: what rounding to single precision leaves over goes to the largest
        // coefficient.
        double rounded = 0.0;
        int largest = 0;
        for (int k = 0; k < taps; ++k)
        {
            coefficients[k] = static_cast<float> (coefficients[k] / sum);
            rounded += coefficients[k];
            largest = std::abs (coefficients[k]) > std::abs (coefficients[largest]) ? k : largest;
        }
        coefficients[largest] = static_cast<float> (coefficients[largest] + (1.0 - rounded));
    }

    historySize = 1;
    while (historySize < taps)
        historySize *= 2;
    history.assign (static_cast<size_t> (2 * historySize), 0.0f);
    untilOutput = halfWidth + 1.0; // the first output falls on the first input sample
}

void Decimator::breakStream() noexcept
{
    dropping = true;
    primed = false;
    lastFinite = 0.0f;
}

float Decimator::resampled (double lateBy) const noexcept
{
    const auto row = std::min (kernelRows, static_cast<int> (lateBy * kernelRows + 0.5));
    // The newest sample sits just before historyPos in the upper copy, the taps before it below.
    const auto* newestTaps = history.data() + historyPos + historySize - taps;
    return dot (newestTaps, kernel.data() + static_cast<size_t> (row * taps), taps);
}

bool Decimator::push (float value, CaptureRing& ring) noexcept
{
    if (dropping && ring.getNumReady() < hopSize && ring.getNumFree() >= 1)
    {
        // What is left before the gap is less than a hop: the consumer throws it away and starts
        // its frame afresh with the samples from here on.
        ring.markGap();
        dropping = false;
        hopFill = 0;
    }

    if (! dropping && ring.write (&value, 1) == 1)
    {
        if (++hopFill == hopSize)
        {
            hopFill = 0;
            return true;
        }
        return false;
    }

    dropping = true;
    return false;
}

int Decimator::process (const float* const* channels, int numChannels, int numSamples, CaptureRing& ring) noexcept
{
    const auto divisor = static_cast<float> (std::max (1, numChannels));
    const auto mask = historySize - 1;
    int hopsCompleted = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
            sum += channels[ch][i];

        auto mono = sum / divisor;
        if (std::isfinite (mono))
            lastFinite = mono = std::clamp (mono, -sampleLimit, sampleLimit);
        else
            mono = lastFinite;

        if (passThrough)
        {
            hopsCompleted += push (mono, ring) ? 1 : 0;
            continue;
        }

        if (! primed)
        {
            // The stream starts as if the first sample had always been there, so that an offset
            // in the input does not start with a step that the filter would ring on.
            std::fill (history.begin(), history.end(), mono);
            primed = true;
        }

        history[static_cast<size_t> (historyPos)] = mono;
        history[static_cast<size_t> (historyPos + historySize)] = mono;
        historyPos = (historyPos + 1) & mask;

        untilOutput -= 1.0;
        if (untilOutput <= 0.0)
        {
            const auto value = resampled (-untilOutput);
            untilOutput += decimationStep;
            hopsCompleted += push (value, ring) ? 1 : 0;
        }
    }

    return hopsCompleted;
}
