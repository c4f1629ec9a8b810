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

/** The sum of squares of count samples, in double precision, over eight partial sums that the
    adder can work on at once. */
__attribute__ ((target_clones ("avx2", "default")))
double sumOfSquares (const float* x, int count) noexcept
{
    constexpr int lanes = 8;
    double partial[lanes] = {};
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        for (int l = 0; l < lanes; ++l)
            partial[l] += static_cast<double> (x[i + l]) * x[i + l];
    for (; i < count; ++i)
        partial[0] += static_cast<double> (x[i]) * x[i];

    return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + ((partial[4] + partial[5]) + (partial[6] + partial[7]));
}

/** The smallest size of the form 2^k or 5 * 2^k that is at least n: the sizes the transform runs
    fastest on with the plans it makes without timing trials. */
int transformSizeAtLeast (int n) noexcept
{
    return std::min (nextPowerOfTwoAtLeast (n), 5 * nextPowerOfTwoAtLeast ((n + 4) / 5));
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

    // Step 8 looks up to the lag of the lowest frequency, and its parabola one lag beyond.
    lowestFrequencyLag = static_cast<int> (std::ceil (sampleRate / minFrequencyHz));
    lagEnd = std::min (frameSize - 1, lowestFrequencyLag + 1);

    // The autocorrelation as the first half's correlation with the frame up to lagEnd past it,
    // plus the second half's own autocorrelation: transforms of just over half the frame, whose
    // first product is also the difference function's cross term.
    const auto half = frameSize / 2;
    spanLength = std::min (frameSize, half + lagEnd + 1);
    fftSize = transformSizeAtLeast (half + lagEnd + 1);
    transform.prepare (fftSize);
    windowedFrame = RealFft::allocateReal (frameSize);
    headFrame = RealFft::allocateReal (fftSize);
    spanFrame = RealFft::allocateReal (fftSize);
    tailFrame = RealFft::allocateReal (fftSize);
    fftOutput = RealFft::allocateReal (fftSize);
    const auto bins = transform.bins();
    headSpectrum = RealFft::allocateComplex (bins);
    spanSpectrum = RealFft::allocateComplex (bins);
    tailSpectrum = RealFft::allocateComplex (bins);
    crossSpectrum = RealFft::allocateComplex (bins);
    inverseInput = RealFft::allocateComplex (bins);

    window.resize (static_cast<size_t> (frameSize));
    constexpr float twoPiF = 6.2831855f;
    for (int i = 0; i < frameSize; ++i)
        window[static_cast<size_t> (i)] = 0.5f - 0.5f * std::cos (twoPiF * static_cast<float> (i) / static_cast<float> (frameSize - 1));

    autocorrelation.assign (static_cast<size_t> (lagEnd + 1), 0.0f);
    nsdf.assign (static_cast<size_t> (lagEnd + 1), 0.0f);
    differenceBuffer.assign (static_cast<size_t> (frameSize / 2 + 1), 0.0);
    differenceSums.assign (static_cast<size_t> (frameSize / 2 + 1), 0.0);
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

    if (windowedFrame == nullptr)
        return result;

    // 1. Level of the raw frame.
    const auto sumSquares = sumOfSquares (frame, n);

    // A frame holding NaN or infinity has no pitch; it leaves the frame within one frame length.
    if (! std::isfinite (sumSquares))
        return result;

    const auto rms = std::sqrt (sumSquares / n);
    result.levelDb = rms > 1.0e-9 ? static_cast<float> (20.0 * std::log10 (rms)) : -120.0f;

    // 2. Gate.
    if (gateDb > result.levelDb)
        return result;

    // 3. Window.
    auto* x = windowedFrame.get();
    for (int i = 0; i < n; ++i)
        x[i] = window[static_cast<size_t> (i)] * frame[i];

    // 4. Energy of the windowed frame. With next to none (digital silence), every lag's
    //    normalisation falls below its floor and no lag can be chosen: nothing more to do.
    const auto energy = sumOfSquares (x, n);
    if (! (2.0 * energy > 1.0e-12))
        return result;

    // 5. Autocorrelation through the FFTs of the frame and its halves, zero-padded (no wrap-around
    //    up to lagEnd).
    autocorrelate();

    // A frame so loud that its power spectrum overflows cannot be measured. r(0) sums the whole
    // spectrum, so it tells.
    if (! std::isfinite (autocorrelation[0]))
        return result;

    // 6. Normalised square difference, up to the last lag looked at.
    nsdf[0] = 1.0f;
    double head = 0.0, tail = 0.0;
    for (int tau = 1; tau <= lagEnd; ++tau)
    {
        head += static_cast<double> (x[tau - 1]) * x[tau - 1];
        tail += static_cast<double> (x[n - tau]) * x[n - tau];
        const auto m = (energy - head) + (energy - tail);
        nsdf[static_cast<size_t> (tau)] = m > 1.0e-12 ? static_cast<float> (2.0 * autocorrelation[static_cast<size_t> (tau)] / m) : 0.0f;
    }

    return choosePitch (result, minClarity);
}

PitchEstimate PitchAnalyser::choosePitch (PitchEstimate result, float minClarity) noexcept
{
    const auto n = frameSize;
    const auto fs = sampleRate;
    const auto* x = windowedFrame.get();

    // 7. Lag range.
    const auto minLag = std::max (1, static_cast<int> (std::floor (fs / maxFrequencyHz)));
    const auto maxLag = std::min (n - 1, lowestFrequencyLag);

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
        if (peak.lag < 1 || peak.lag >= lagEnd)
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
            if (tau >= 1 && tau < lagEnd && (at < 0 || nsdf[static_cast<size_t> (tau)] > nsdf[static_cast<size_t> (at)]))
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
    { return hz < 0.5 * sampleRate ? goertzelMagnitude (windowedFrame.get(), frameSize, hz, sampleRate) : 0.0; };
    const auto upper = std::max (magnitude (upperHz), magnitude (2.0 * upperHz));

    // The lower tone is a tone of its own only with its third partial, which the upper one does
    // not have: a lone low thump under a note is not its fundamental.
    return magnitude (lowerHz) >= subharmonicPresentRatio * upper && magnitude (3.0 * lowerHz) >= subharmonicPresentRatio * upper;
}

void PitchAnalyser::autocorrelate() noexcept
{
    // r(tau) = sum over j < half of x[j] x[j + tau] (the head against the span of the frame up to
    // lagEnd past the half) + sum over j >= half of x[j] x[j + tau] (the tail's own). Every
    // product stays within the transform's length, so no lag wraps around.
    const auto half = frameSize / 2;
    const auto* x = windowedFrame.get();
    std::copy (x, x + half, headFrame.get());
    std::copy (x, x + spanLength, spanFrame.get());
    std::copy (x + half, x + frameSize, tailFrame.get());
    transform.forward (headFrame.get(), headSpectrum.get());
    transform.forward (spanFrame.get(), spanSpectrum.get());
    transform.forward (tailFrame.get(), tailSpectrum.get());

    const auto bins = transform.bins();
    const auto* head = headSpectrum.get();
    const auto* span = spanSpectrum.get();
    const auto* tail = tailSpectrum.get();
    auto* cross = crossSpectrum.get();
    auto* sum = inverseInput.get();
    for (int k = 0; k < bins; ++k)
    {
        // conj (h) s, written out (the library's complex product also handles infinities)
        const auto h = head[k], s = span[k], t = tail[k];
        cross[k] = { h.real() * s.real() + h.imag() * s.imag(), h.real() * s.imag() - h.imag() * s.real() };
        sum[k] = { cross[k].real() + t.real() * t.real() + t.imag() * t.imag(), cross[k].imag() };
    }

    transform.inverse (sum, fftOutput.get());

    const auto scale = 1.0f / static_cast<float> (fftSize);
    for (int tau = 0; tau <= lagEnd; ++tau)
        autocorrelation[static_cast<size_t> (tau)] = fftOutput[static_cast<size_t> (tau)] * scale;
}

int PitchAnalyser::differenceLagEnd() const noexcept
{
    return std::min (frameSize / 2 - 1, lowestFrequencyLag);
}

__attribute__ ((target_clones ("avx2", "default")))
double PitchAnalyser::directDifference (int tau) const noexcept
{
    const auto* x = windowedFrame.get();
    const auto* shifted = x + tau;
    const auto m = frameSize / 2;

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

    return (s0 + s1) + (s2 + s3);
}

double PitchAnalyser::differenceFunctionEstimate() noexcept
{
    const auto* x = windowedFrame.get();
    const auto fs = sampleRate;
    const auto m = frameSize / 2;
    const auto lo = std::max (2, static_cast<int> (std::floor (fs / maxFrequencyHz)));
    const auto hi = differenceLagEnd();

    if (hi <= lo)
        return 0.0;

    // d(tau) = sum x[j]^2 + sum x[j + tau]^2 - 2 sum x[j] x[j + tau] over j < m. The cross term for
    // every lag at once is the head's correlation with the span that the autocorrelation made.
    std::copy (crossSpectrum.get(), crossSpectrum.get() + transform.bins(), inverseInput.get());
    auto* cross = fftOutput.get();
    transform.inverse (inverseInput.get(), cross);
    const auto scale = 1.0 / fftSize;

    const auto headEnergy = sumOfSquares (x, m);

    // d(tau) and its running sum from lag 1 on, as far as the search below needs them (it usually
    // stops at the first dip, long before the last lag).
    auto* d = differenceBuffer.data();
    auto* sums = differenceSums.data();
    d[0] = sums[0] = 0.0;
    auto shiftedEnergy = headEnergy;
    int computed = 0;
    const auto computeUpTo = [&] (int last)
    {
        for (; computed < last; )
        {
            const auto tau = ++computed;
            shiftedEnergy += static_cast<double> (x[tau + m - 1]) * x[tau + m - 1] - static_cast<double> (x[tau - 1]) * x[tau - 1];
            d[tau] = std::max (0.0, headEnergy + shiftedEnergy - 2.0 * scale * cross[tau]);
            sums[tau] = sums[tau - 1] + d[tau];
        }
    };

    // The cumulative mean normalised d'(tau) = d(tau) tau / (the sum of d up to tau), for d(tau)
    // itself or a closer value of it.
    const auto normalised = [&] (int tau, double value)
    {
        const auto sum = sums[tau - 1] + value;
        return sum > 1.0e-12 ? value * tau / sum : 1.0;
    };
    const auto at = [&] (int tau)
    {
        computeUpTo (tau);
        return normalised (tau, d[tau]);
    };

    // The first dip below the absolute threshold, followed down to its bottom...
    constexpr double absoluteThreshold = 0.1;
    int tau = -1;
    for (int t = lo; t <= hi; ++t)
    {
        if (at (t) < absoluteThreshold)
        {
            tau = t;
            break;
        }
    }

    // Where the dip's bottom and its shape matter, d is summed directly: the transform's rounding
    // is a sizeable share of a deep dip's depth.
    const auto exactAt = [&] (int t)
    {
        computeUpTo (t - 1);
        return normalised (t, directDifference (t));
    };
    double before = -1.0, here = -1.0, after = -1.0; // exact d' at tau - 1, tau, tau + 1 once known

    if (tau >= 0)
    {
        here = exactAt (tau);
        for (; tau + 1 <= hi; ++tau)
        {
            after = exactAt (tau + 1);
            if (! (here > after))
                break;
            before = here;
            here = after;
            after = -1.0;
        }
    }
    else
    {
        // ...or else the deepest point, as long as it is a dip at all.
        constexpr double noDip = 2.0;
        auto lowest = noDip;
        for (int t = lo; t <= hi; ++t)
        {
            const auto value = at (t);
            if (value < lowest)
            {
                lowest = value;
                tau = t;
            }
        }

        if (tau < 0)
            return 0.0;
    }

    auto t = static_cast<double> (tau);
    if (tau >= 1 && tau < hi)
    {
        const auto known = [&] (double value, int lag) { return value >= 0.0 ? value : exactAt (lag); };
        t += parabolicShift (static_cast<float> (known (before, tau - 1)), static_cast<float> (known (here, tau)),
                             static_cast<float> (known (after, tau + 1)));
    }

    return t > 1.0 ? fs / t : 0.0;
}
