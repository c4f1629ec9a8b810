#include "PitchAnalyser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double twoPi = 6.283185307179586;

int nextPowerOfTwoAtLeast (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

/** Parabolic interpolation around index i of y; returns the shift in [-1, 1] or 0 when the
    three points give no usable parabola. */
double parabolicShift (float left, float mid, float right) noexcept
{
    const auto curvature = static_cast<double> (left) - 2.0 * mid + right;

    if (std::abs (curvature) <= 1.0e-9)
        return 0.0;

    const auto delta = 0.5 * (static_cast<double> (left) - right) / curvature;
    return std::abs (delta) < 1.0 ? delta : 0.0;
}
} // namespace

PitchAnalyser::PitchAnalyser() = default;

void PitchAnalyser::prepare (int requestedSize, double rate)
{
    frameSize = nextPowerOfTwoAtLeast (std::max (2, requestedSize));
    sampleRate = rate > 0.0 ? rate : 11025.0;
    fftSize = nextPowerOfTwoAtLeast (2 * frameSize - 1);
    fftOrder = static_cast<int> (std::log2 (static_cast<double> (fftSize)));
    fft = std::make_unique<juce::dsp::FFT> (fftOrder - 1);

    const auto half = static_cast<size_t> (fftSize / 2);
    packed.assign (half, {});
    packedSpectrum.assign (half, {});
    twiddles.resize (half + 1);
    for (size_t k = 0; k <= half; ++k)
    {
        const auto angle = -twoPi * static_cast<double> (k) / fftSize;
        twiddles[k] = { static_cast<float> (std::cos (angle)), static_cast<float> (std::sin (angle)) };
    }

    window.resize (static_cast<size_t> (frameSize));
    constexpr float twoPiF = 6.2831855f;
    for (int i = 0; i < frameSize; ++i)
        window[static_cast<size_t> (i)] = 0.5f - 0.5f * std::cos (twoPiF * static_cast<float> (i) / static_cast<float> (frameSize - 1));

    windowedFrame.assign (static_cast<size_t> (frameSize), 0.0f);
    autocorrelation.assign (static_cast<size_t> (frameSize), 0.0f);
    nsdf.assign (static_cast<size_t> (frameSize), 0.0f);
    fftBuffer.assign (static_cast<size_t> (2 * fftSize), 0.0f);
    differenceBuffer.assign (static_cast<size_t> (frameSize / 2), 0.0f);
    peaks.clear();
    peaks.reserve (static_cast<size_t> (frameSize / 2));
}

double PitchAnalyser::goertzelMagnitude (const float* x, int count, double frequencyHz, double rate) noexcept
{
    if (count <= 0 || rate <= 0.0)
        return 0.0;

    const auto omega = twoPi * frequencyHz / rate;
    const auto cosine = std::cos (omega);
    const auto coefficient = 2.0 * cosine;
    double s1 = 0.0, s2 = 0.0;

    for (int j = 0; j < count; ++j)
    {
        const auto s0 = x[j] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }

    const auto re = s1 - cosine * s2;
    const auto im = std::sin (omega) * s2;
    return std::sqrt (re * re + im * im) / count;
}

PitchEstimate PitchAnalyser::detect (const float* frame, float gateDb, float minClarity) noexcept
{
    PitchEstimate result;
    const auto n = frameSize;
    const auto fs = sampleRate;

    if (fft == nullptr)
        return result;

    // 1. Level of the raw frame.
    double sumSquares = 0.0;
    for (int i = 0; i < n; ++i)
        sumSquares += static_cast<double> (frame[i]) * frame[i];

    // A frame holding NaN or infinity has no pitch; it leaves the frame within one frame length.
    if (! std::isfinite (sumSquares))
        return result;

    const auto rms = std::sqrt (sumSquares / n);
    result.levelDb = rms > 1.0e-9 ? static_cast<float> (20.0 * std::log10 (rms)) : -120.0f;

    // 2. Gate.
    if (gateDb > result.levelDb)
        return result;

    // 3. Window.
    auto* x = windowedFrame.data();
    for (int i = 0; i < n; ++i)
        x[i] = window[static_cast<size_t> (i)] * frame[i];

    // 4. Autocorrelation through the FFT of the zero-padded frame (no wrap-around).
    // Only the first fftSize entries take part in the packed transforms.
    std::copy (x, x + n, fftBuffer.begin());
    std::fill (fftBuffer.begin() + n, fftBuffer.begin() + fftSize, 0.0f);
    autocorrelateInPlace();
    std::copy (fftBuffer.begin(), fftBuffer.begin() + n, autocorrelation.begin());

    // A frame so loud that its power spectrum overflows cannot be measured. r(0) sums the whole
    // spectrum, so it tells.
    if (! std::isfinite (autocorrelation[0]))
        return result;

    // 5. Energy of the windowed frame.
    double energy = 0.0;
    for (int j = 0; j < n; ++j)
        energy += static_cast<double> (x[j]) * x[j];

    // 6. Lag range.
    const auto minLag = std::max (1, static_cast<int> (std::floor (fs / maxFrequencyHz)));
    const auto maxLag = std::min (n - 1, static_cast<int> (std::ceil (fs / minFrequencyHz)));

    // 7. Normalised square difference.
    nsdf[0] = 1.0f;
    double head = 0.0, tail = 0.0;
    for (int tau = 1; tau < n; ++tau)
    {
        head += static_cast<double> (x[tau - 1]) * x[tau - 1];
        tail += static_cast<double> (x[n - tau]) * x[n - tau];
        const auto m = (energy - head) + (energy - tail);
        nsdf[static_cast<size_t> (tau)] = m > 1.0e-12 ? static_cast<float> (2.0 * autocorrelation[static_cast<size_t> (tau)] / m) : 0.0f;
    }

    // 8. Key maxima: the highest point of each positive lobe between upward and downward zero crossings.
    peaks.clear();
    LagPeak lobeMax { -1, -1.0f };
    LagPeak best { -1, -1.0f };
    bool inLobe = false;

    const auto closeLobe = [&]
    {
        if (lobeMax.lag > 0)
        {
            peaks.push_back (lobeMax);
            if (lobeMax.value > best.value)
                best = lobeMax;
        }
        inLobe = false;
        lobeMax = { -1, -1.0f };
    };

    for (int tau = minLag; tau <= maxLag; ++tau)
    {
        const auto v = nsdf[static_cast<size_t> (tau)];
        const auto p = nsdf[static_cast<size_t> (tau - 1)];

        if (p <= 0.0f && v > 0.0f)
        {
            inLobe = true;
            lobeMax = { tau, v };
        }
        else if (inLobe)
        {
            if (v > lobeMax.value)
                lobeMax = { tau, v };

            if (v <= 0.0f)
                closeLobe();
        }
    }

    if (inLobe)
        closeLobe();

    // 9. Anything to choose from?
    if (peaks.empty() || best.value <= 0.0f || best.lag < 1)
        return result;

    // A key maximum's vertex: the lag and height of the parabola through it and its neighbours
    // (a shift of 0, no usable parabola, leaves both as sampled). Where the period spans only a
    // few lags, the sampled maximum can lie well below the true one, and the choice below would
    // otherwise pass over the true period for a multiple of it; and the whole lag can be far
    // enough off the partial for a spectral probe to miss it.
    const auto vertex = [&] (const LagPeak& peak)
    {
        if (peak.lag < 1 || peak.lag >= n - 1)
            return std::pair { static_cast<double> (peak.lag), static_cast<double> (peak.value) };
        const auto left = nsdf[static_cast<size_t> (peak.lag - 1)];
        const auto right = nsdf[static_cast<size_t> (peak.lag + 1)];
        const auto delta = parabolicShift (left, peak.value, right);
        return std::pair { peak.lag + delta, peak.value - 0.25 * (static_cast<double> (left) - right) * delta };
    };
    const auto height = [&] (const LagPeak& peak) { return vertex (peak).second; };
    const auto refinedLag = [&] (const LagPeak& peak) { return vertex (peak).first; };

    double bestHeight = 0.0;
    for (const auto& peak : peaks)
        bestHeight = std::max (bestHeight, height (peak));

    // 10. Choice: the first key maximum that comes close enough to the best.
    const auto threshold = bestHeight * peakThresholdRatio;
    auto chosen = best;
    for (const auto& peak : peaks)
    {
        if (height (peak) >= threshold)
        {
            chosen = peak;
            break;
        }
    }

    double halvedFromHeight = 0.0;

    // 11. Period doubling: when a strong peak sits at half the chosen lag and the frame's spectrum has far
    //     more energy at its frequency than at the chosen one, the chosen period is twice too long.
    {
        const auto half = chosen.lag / 2;
        const auto tolerance = std::max (1, half / 16);
        const LagPeak* halfPeak = nullptr;

        for (const auto& peak : peaks)
            if (std::abs (peak.lag - half) <= tolerance && (halfPeak == nullptr || height (peak) > height (*halfPeak)))
                halfPeak = &peak;

        if (halfPeak != nullptr && halfPeak->lag >= 2 && height (*halfPeak) >= 0.5 * bestHeight)
        {
            const auto chosenHz = fs / refinedLag (chosen);
            const auto u = goertzelMagnitude (x, n, chosenHz, fs);
            // The half period's tone may have a weak or missing fundamental of its own: then it
            // counts with its second partial (also when both fundamentals are missing, and
            // which of two nothings is larger says nothing).
            const auto halfHz = fs / refinedLag (*halfPeak);
            auto v = goertzelMagnitude (x, n, halfHz, fs);
            if (! (0.22 * v > u) && 2.0 * halfHz < 0.5 * fs)
                v = std::max (v, goertzelMagnitude (x, n, 2.0 * halfHz, fs));

            // ...unless the third partial of the chosen period is there: then the chosen period is
            // the tone's, its fundamental only weak or missing (the harmonics spell out its period).
            if (v > 1.0e-9 && 0.22 * v > u)
            {
                const auto third = 3.0 * chosenHz;
                const auto w = third < 0.5 * fs ? goertzelMagnitude (x, n, third, fs) : 0.0;
                if (0.22 * v > w)
                {
                    // The frame repeats at the longer lag as clearly as that peak says, whatever
                    // the shorter lag's own sampled peak shows (inharmonic aliases of high
                    // partials blunt it most).
                    halvedFromHeight = height (chosen);
                    chosen = *halfPeak;
                }
            }
        }
    }

    // 12. Parabolic refinement of the chosen lag.
    auto [lag, value] = vertex (chosen);

    value = std::max (value, halvedFromHeight);

    // Where the period spans only a few lags, the parabola's error is a sizeable part of it (a
    // fifth of a lag is 40 cents at E6). The key maxima at twice, four times... the period have the
    // same error in lags, so each halves the error in the period; each is looked for where the one
    // before predicts it.
    if (lag >= 1.0)
        lag = refinedAtMultiples (lag, value);

    // 13. Frequency and clarity.
    if (lag < 1.0)
        return result;

    auto frequencyHz = fs / lag;
    result.clarity = static_cast<float> (std::clamp (value, 0.0, 1.0));

    // 14. and 15. The difference-function estimate is only needed once the clarity passes
    // (written so that a NaN does not pass).
    if (! (result.clarity >= minClarity) || ! std::isfinite (frequencyHz))
    {
        result.clarity = std::isfinite (result.clarity) ? result.clarity : 0.0f;
        result.unclearHz = std::isfinite (frequencyHz) && result.clarity > 0.0f ? static_cast<float> (frequencyHz) : 0.0f;
        return result;
    }

    // 16. Octave correction: an estimate an octave above the difference function's is taken down,
    // when the frame has a partial there at all. (Where the period spans only a few lags, the
    // difference function can dip deeper at twice the period of a tone that has nothing below its
    // fundamental.)
    const auto estimate = differenceFunctionEstimate();
    if (estimate > 0.0)
    {
        const auto ratio = frequencyHz / estimate;
        if (ratio > 1.94 && ratio < 2.06 && hasPartialAt (estimate, frequencyHz))
            frequencyHz = estimate;
    }

    result.hasPitch = true;
    result.frequencyHz = static_cast<float> (frequencyHz);
    return result;
}

double PitchAnalyser::refinedAtMultiples (double lag, double height) const noexcept
{
    auto period = lag;
    auto multiple = 1;

    while (period * multiple * 2.0 <= refineSpanLags)
    {
        multiple *= 2;
        const auto predicted = period * multiple;
        const auto centre = static_cast<int> (std::lround (predicted));

        // The highest sample within a lag of the prediction, if it is a local maximum.
        auto at = -1;
        for (int tau = centre - 1; tau <= centre + 1; ++tau)
            if (tau >= 1 && tau < frameSize - 1 && (at < 0 || nsdf[static_cast<size_t> (tau)] > nsdf[static_cast<size_t> (at)]))
                at = tau;

        if (at < 0)
            break;

        const auto left = nsdf[static_cast<size_t> (at - 1)];
        const auto mid = nsdf[static_cast<size_t> (at)];
        const auto right = nsdf[static_cast<size_t> (at + 1)];

        // A multiple of the period dips a little with the window; far below the period's own
        // height it is no longer a repeat of the waveform (vibrato, a note that changes).
        if (! (mid >= left && mid >= right) || mid < 0.75 * height)
            break;

        const auto refined = (at + parabolicShift (left, mid, right)) / multiple;
        if (std::abs (refined - period) * multiple > 1.0)
            break;

        period = refined;
    }

    return period;
}

bool PitchAnalyser::hasPartialAt (double lowerHz, double upperHz) const noexcept
{
    // Goertzel magnitudes of the windowed frame; the Hann window keeps the upper partials' leakage
    // at the lower frequency, at least 8 bins away, far below the bar. The upper tone's own
    // fundamental may be weak or missing: it is judged by the stronger of its first two partials.
    const auto magnitude = [&] (double hz)
    { return hz < 0.5 * sampleRate ? goertzelMagnitude (windowedFrame.data(), frameSize, hz, sampleRate) : 0.0; };
    const auto upper = std::max (magnitude (upperHz), magnitude (2.0 * upperHz));

    // The lower tone is a tone of its own only with its third partial, which the upper one does
    // not have: a lone low thump under a note is not its fundamental.
    return magnitude (lowerHz) >= subharmonicPresentRatio * upper && magnitude (3.0 * lowerHz) >= subharmonicPresentRatio * upper;
}

void PitchAnalyser::autocorrelateInPlace() noexcept
{
    using Complex = juce::dsp::Complex<float>;
    const auto half = fftSize / 2;
    auto* data = fftBuffer.data();
    auto* z = packed.data();
    auto* spectrum = packedSpectrum.data();

    // Forward: even samples as the real parts, odd samples as the imaginary parts.
    for (int i = 0; i < half; ++i)
        z[i] = { data[2 * i], data[2 * i + 1] };

    fft->perform (z, spectrum, false);

    // Untangle the even and odd halves into bins 0 .. half of the real transform and keep their
    // power. The power spectrum of a real sequence is real and even, so it is stored back over
    // the same bins as P[k], k = 0 .. half.
    auto* power = data; // fftBuffer[k] now holds P[k]; the frame is no longer needed
    for (int k = 0; k <= half; ++k)
    {
        const auto zk = spectrum[k == half ? 0 : k];
        const auto zc = std::conj (spectrum[k == 0 ? 0 : half - k]);
        const auto even = (zk + zc) * 0.5f;
        const auto odd = (zk - zc) * Complex (0.0f, -0.5f);
        const auto bin = even + twiddles[static_cast<size_t> (k)] * odd;
        power[k] = bin.real() * bin.real() + bin.imag() * bin.imag();
    }

    // Inverse: fold the real, even spectrum back into half-length complex bins.
    for (int k = 0; k < half; ++k)
    {
        const auto pk = power[k];
        const auto pc = power[half - k];
        const auto even = 0.5f * (pk + pc);
        const auto odd = std::conj (twiddles[static_cast<size_t> (k)]) * (0.5f * (pk - pc));
        spectrum[k] = Complex (even, 0.0f) + Complex (0.0f, 1.0f) * odd;
    }

    fft->perform (spectrum, z, true); // scaled by 1 / half

    for (int i = 0; i < half; ++i)
    {
        data[2 * i] = z[i].real();
        data[2 * i + 1] = z[i].imag();
    }
}

double PitchAnalyser::differenceFunctionEstimate() noexcept
{
    const auto* x = windowedFrame.data();
    const auto fs = sampleRate;
    const auto m = frameSize / 2;
    const auto lo = std::max (2, static_cast<int> (std::floor (fs / maxFrequencyHz)));
    const auto hi = std::min (m - 1, static_cast<int> (std::ceil (fs / minFrequencyHz)));

    if (hi <= lo)
        return 0.0;

    // d'(tau) depends only on the lags up to tau, so it is computed on demand: the search below
    // usually settles long before the last lag, and the lags beyond it are never needed.
    auto* d = differenceBuffer.data();
    d[0] = 1.0f;
    double total = 0.0;
    int computed = 0;

    const auto computeUpTo = [&] (int last)
    {
        for (; computed < last; )
        {
            const auto tau = ++computed;
            const auto* shifted = x + tau;

            // Four partial sums keep the adder busy; they are combined in double precision.
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            int j = 0;
            for (; j + 3 < m; j += 4)
            {
                const auto d0 = static_cast<double> (x[j]) - shifted[j];
                const auto d1 = static_cast<double> (x[j + 1]) - shifted[j + 1];
                const auto d2 = static_cast<double> (x[j + 2]) - shifted[j + 2];
                const auto d3 = static_cast<double> (x[j + 3]) - shifted[j + 3];
                s0 += d0 * d0;
                s1 += d1 * d1;
                s2 += d2 * d2;
                s3 += d3 * d3;
            }
            for (; j < m; ++j)
            {
                const auto diff = static_cast<double> (x[j]) - shifted[j];
                s0 += diff * diff;
            }

            const auto sum = (s0 + s1) + (s2 + s3);
            total += sum;
            d[tau] = total > 1.0e-12 ? static_cast<float> (sum * tau / total) : 1.0f;
        }
    };

    // The first dip below the absolute threshold, followed down to its bottom...
    constexpr float absoluteThreshold = 0.1f;
    int tau = -1;
    for (int t = 1; t <= hi; ++t)
    {
        computeUpTo (t);
        if (t >= lo && d[t] < absoluteThreshold)
        {
            tau = t;
            break;
        }
    }

    if (tau >= 0)
    {
        for (; tau + 1 <= hi; ++tau)
        {
            computeUpTo (tau + 1);
            if (! (d[tau] > d[tau + 1]))
                break;
        }
    }
    else
    {
        // ...or else the deepest point, as long as it is a dip at all.
        constexpr float noDip = 2.0f;
        auto lowest = noDip;
        for (int t = lo; t <= hi; ++t)
        {
            if (d[t] < lowest)
            {
                lowest = d[t];
                tau = t;
            }
        }

        if (tau < 0)
            return 0.0;
    }

    auto t = static_cast<double> (tau);
    if (tau >= 1 && tau < hi)
    {
        computeUpTo (tau + 1);
        t += parabolicShift (d[tau - 1], d[tau], d[tau + 1]);
    }

    return t > 1.0 ? fs / t : 0.0;
}
