#include "TruthEstimate.h"

// How the truth is found:
//
//  1. The stretch: from 0.25 s after the onset (the first sample at a tenth of the peak) to the
//     end of the last 20 ms block still within 50 dB of the loudest block after that point. The
//     attack, with its noise and its pitch glide, stays out; so does a tail of silence.
//  2. The stretch is windowed (4-term Blackman-Harris: sidelobes 92 dB down, so a strong partial
//     does not leak into its weak neighbours) and zero-padded to at least 2^20 points, at least
//     four times its length, for one FFT (our own radix-2, below).
//  3. Partials k = 1, 2, ... up to 16 (and below 0.42 of the sample rate) are searched one after
//     the other, each in a band of +-60 cents (narrower where neighbours come closer) around where
//     the partials found so far put it. The strongest bin of the band is a partial if it is a peak
//     inside the band and stands at least 30 dB above the median power of the bins within half a
//     fundamental either side. Each peak is placed by a parabola through the log power of its
//     three bins, then moved to the maximum of the windowed spectrum itself, summed directly at
//     any frequency (Newton's method): for a partial whose amplitude only changes slowly (a real
//     envelope) that maximum lies exactly on its frequency, with no interpolation bias, however
//     it decays.
//  4. f_k = k f0 sqrt (1 + B k^2), B >= 0, is fitted by weighted least squares (weights from each
//     peak's height above the noise, capped at 60 dB so that model error, not noise, bounds the
//     strongest partials' say), then refitted without partials more than 5 cents off (one at a
//     time, the worst first, keeping two at least).
//  5. The truth is the first partial. A strobe locks on to that partial, so where partial 1 stands
//     40 dB or more above the noise its own measured frequency is reported, even where the fit
//     passed it over: it needs no model of the string, and the recorded notes follow the
//     stiff-string law only roughly (partial 1 of the fretless bass's E1, the strongest of all,
//     lies 7 cents above where the others put it). Where partial 1 is weaker or missing,
//     f1 = f0 sqrt (1 + B) from the fit over the other partials is reported instead. The two are
//     both kept (firstPartialHz, fittedFirstPartialHz): where they differ by more than a cent or
//     two the note has no single pitch to speak of, as in the distorted guitars, whose partial 1
//     is a broad, wavering cluster.
//  6. The same estimate over each half of the stretch tells how far the pitch moved during it
//     (driftCents): the answer above is the note's pitch averaged over the stretch, and only as
//     good a truth for a reading at one moment as the note is steady.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace truth
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double settleSeconds = 0.25;   ///< skipped after the onset
constexpr double blockSeconds = 0.02;    ///< envelope blocks that find the end of the note
constexpr double tailDb = 50.0;          ///< the note ends this far below its loudest block
constexpr double minimumSeconds = 0.5;   ///< shortest stretch analysed
constexpr int maxPartials = 16;
constexpr double maxPartialOfRate = 0.42;
constexpr double searchCents = 60.0;
constexpr double minimumSnrDb = 30.0;
constexpr double measuredFirstSnrDb = 40.0;
constexpr double weightCapDb = 60.0;
constexpr double outlierCents = 5.0;
/** FFT sizes, at the least: the transform always pads the stretch with zeros to four times its length or more.
    Only the peaks' bins come from the FFT (their exact place comes from the windowed spectrum
    itself), so the halves that measure the drift make do with the shorter one. */
constexpr size_t longFft = size_t { 1 } << 20;
constexpr size_t shortFft = size_t { 1 } << 16;

using Complex = std::complex<double>;

/** a * b without the checks for infinities that std::complex's operator* makes. */
inline Complex multiply (Complex a, Complex b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

/** In-place radix-2 decimation-in-time FFT; data.size() must be a power of two. */
void fft (std::vector<Complex>& data)
{
    const auto n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (data[i], data[j]);
    }

    std::vector<Complex> twiddles (n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        twiddles[i] = std::polar (1.0, -2.0 * pi * static_cast<double> (i) / static_cast<double> (n));

    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto half = length / 2;
        const auto stride = n / length;
        for (size_t start = 0; start < n; start += length)
            for (size_t i = 0; i < half; ++i)
            {
                const auto odd = multiply (data[start + half + i], twiddles[i * stride]);
                data[start + half + i] = data[start + i] - odd;
                data[start + i] += odd;
            }
    }
}

/** |X_k|^2, k = 0 .. size / 2, of the real signal zero-padded to size points (a power of two),
    by one complex FFT of half the size, whose input holds the even samples as real and the odd
    as imaginary values; the transforms of the two are untangled afterwards. */
std::vector<double> powerSpectrum (const std::vector<double>& signal, size_t size)
{
    const auto half = size / 2;
    std::vector<Complex> z (half);
    for (size_t i = 0; i < signal.size(); ++i)
        z[i / 2] += (i % 2 == 0) ? Complex (signal[i], 0.0) : Complex (0.0, signal[i]);
    fft (z);

    std::vector<double> power (half + 1);
    for (size_t k = 0; k <= half; ++k)
    {
        const auto a = z[k % half];
        const auto b = std::conj (z[(half - k) % half]);
        const auto even = 0.5 * (a + b);
        const auto odd = Complex (0.0, -0.5) * (a - b);
        power[k] = std::norm (even + multiply (std::polar (1.0, -2.0 * pi * static_cast<double> (k) / static_cast<double> (size)), odd));
    }
    return power;
}

/** The windowed stretch and its spectrum. */
class Spectrum
{
public:
    Spectrum (std::vector<double> windowed, double sampleRate, size_t minimumSize)
        : signal (std::move (windowed)), rate (sampleRate)
    {
        auto size = minimumSize;
        while (size < 4 * signal.size())
            size <<= 1;

        power = powerSpectrum (signal, size);
        binHz = rate / static_cast<double> (size);
    }

    double binOf (double hz) const { return hz / binHz; }
    double hzOf (double bin) const { return bin * binHz; }
    size_t bins() const { return power.size(); }
    double powerAt (size_t bin) const { return power[bin]; }

    /** The median power of the bins from loHz to hiHz. */
    double medianPower (double loHz, double hiHz) const
    {
        const auto lo = static_cast<size_t> (std::max (1.0, std::floor (binOf (loHz))));
        const auto hi = std::min (power.size() - 1, static_cast<size_t> (std::ceil (binOf (hiHz))));
        if (hi <= lo)
            return 0.0;
        std::vector<double> band (power.begin() + static_cast<long> (lo), power.begin() + static_cast<long> (hi) + 1);
        std::nth_element (band.begin(), band.begin() + static_cast<long> (band.size() / 2), band.end());
        return band[band.size() / 2];
    }

    /** Moves hz to the nearby maximum of the windowed spectrum's power P(f) = |X(f)|^2, X summed
        directly at any frequency, by Newton's method on P' with P' and P'' from the same sums. */
    double refinePeak (double hz) const
    {
        // With n counted from the middle of the stretch, c = 2 pi / rate and
        // A_j = sum n^j s_n e^(-i 2 pi f n / rate): X = A_0, X' = -i c A_1, X'' = -c^2 A_2, so
        // P' = 2 c Im (conj (A_0) A_1) and P'' = 2 c^2 (|A_1|^2 - Re (conj (A_0) A_2)).
        const auto c = 2.0 * pi / rate;
        const auto middle = 0.5 * static_cast<double> (signal.size() - 1);
        const auto maxStep = rate / static_cast<double> (signal.size());
        for (int pass = 0; pass < 8; ++pass)
        {
            const auto w = -c * hz;
            const auto step = std::polar (1.0, w);
            Complex a0 {}, a1 {}, a2 {}, phasor {};
            for (size_t i = 0; i < signal.size(); ++i)
            {
                // The phasor is set afresh every 4096 samples so that rounding cannot build up.
                const auto n = static_cast<double> (i) - middle;
                if ((i & 4095) == 0)
                    phasor = std::polar (1.0, w * n);
                const auto term = signal[i] * phasor;
                a0 += term;
                a1 += n * term;
                a2 += n * n * term;
                phasor = multiply (phasor, step);
            }
            const auto slope = 2.0 * c * (std::conj (a0) * a1).imag();
            const auto curvature = 2.0 * c * c * (std::norm (a1) - (std::conj (a0) * a2).real());
            if (! (curvature < 0.0))
                break;
            const auto move = std::clamp (-slope / curvature, -maxStep, maxStep);
            hz += move;
            if (std::abs (move) < 1.0e-10 * hz)
                break;
        }
        return hz;
    }

private:
    std::vector<double> signal;
    double rate;
    std::vector<double> power;
    double binHz = 1.0;
};

struct Fit
{
    double f0 = 0.0;
    double b = 0.0;

    double partial (int k) const { return k * f0 * std::sqrt (1.0 + b * k * k); }
};

double cents (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

double weightOf (const MeasuredPartial& p)
{
    return std::pow (10.0, std::min (p.snrDb, weightCapDb) / 10.0);
}

/** f0 alone, B = 0: the weighted least-squares solution of f_k = k f0. */
Fit fitHarmonic (const std::vector<MeasuredPartial>& partials)
{
    double num = 0.0, den = 0.0;
    for (const auto& p : partials)
    {
        const auto w = weightOf (p);
        num += w * p.number * p.frequencyHz;
        den += w * p.number * p.number;
    }
    return { num / den, 0.0 };
}

/** Weighted least squares of f_k = k f0 sqrt (1 + B k^2) with B >= 0, by Gauss-Newton from the
    harmonic fit. With fewer than two distinct partials B stays 0. */
Fit fitStiffString (const std::vector<MeasuredPartial>& partials)
{
    auto fit = fitHarmonic (partials);
    if (partials.size() < 2)
        return fit;

    for (int iteration = 0; iteration < 50; ++iteration)
    {
        // Normal equations of the linearised model in (f0, B).
        double a11 = 0.0, a12 = 0.0, a22 = 0.0, r1 = 0.0, r2 = 0.0;
        for (const auto& p : partials)
        {
            const auto k = static_cast<double> (p.number);
            const auto root = std::sqrt (1.0 + fit.b * k * k);
            const auto dF0 = k * root;
            const auto dB = k * fit.f0 * k * k / (2.0 * root);
            const auto residual = p.frequencyHz - fit.partial (p.number);
            const auto w = weightOf (p);
            a11 += w * dF0 * dF0;
            a12 += w * dF0 * dB;
            a22 += w * dB * dB;
            r1 += w * dF0 * residual;
            r2 += w * dB * residual;
        }
        const auto det = a11 * a22 - a12 * a12;
        if (! (std::abs (det) > 1.0e-30 * a11 * a22))
            break;
        const auto stepF0 = (a22 * r1 - a12 * r2) / det;
        const auto stepB = (a11 * r2 - a12 * r1) / det;
        fit.f0 += stepF0;
        fit.b += stepB;
        if (fit.b < 0.0)
        {
            // The best fit wants B below zero: the constrained optimum lies on B = 0.
            fit = fitHarmonic (partials);
            break;
        }
        if (std::abs (stepF0) < 1.0e-12 * fit.f0 && std::abs (stepB) < 1.0e-15)
            break;
    }
    return fit;
}

/** From 0.25 s after the onset to where the note has died away, or empty. */
std::pair<size_t, size_t> chooseStretch (const float* samples, size_t count, double sampleRate)
{
    float peak = 0.0f;
    for (size_t i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    if (! (peak > 0.0f))
        return { 0, 0 };

    size_t onset = 0;
    while (onset < count && std::abs (samples[onset]) < 0.1f * peak)
        ++onset;

    const auto begin = onset + static_cast<size_t> (settleSeconds * sampleRate);
    const auto block = static_cast<size_t> (blockSeconds * sampleRate);
    if (begin + block > count)
        return { 0, 0 };

    std::vector<double> blockPower;
    for (auto at = begin; at + block <= count; at += block)
    {
        double sum = 0.0;
        for (auto i = at; i < at + block; ++i)
            sum += static_cast<double> (samples[i]) * samples[i];
        blockPower.push_back (sum / static_cast<double> (block));
    }
    const auto loudest = *std::max_element (blockPower.begin(), blockPower.end());
    auto last = blockPower.size();
    while (last > 1 && blockPower[last - 1] < loudest * std::pow (10.0, -tailDb / 10.0))
        --last;
    const auto end = last == blockPower.size() ? count : begin + last * block;
    return { begin, end };
}

/** The estimate over samples[begin, end). */
TruthEstimate analyse (const float* samples, size_t begin, size_t end, double sampleRate, double nominalHz, size_t minimumFftSize)
{
    TruthEstimate result;
    const auto length = end - begin;
    if (end <= begin || static_cast<double> (length) < minimumSeconds * sampleRate)
        return result;
    result.fromSeconds = static_cast<double> (begin) / sampleRate;
    result.toSeconds = static_cast<double> (end) / sampleRate;

    std::vector<double> windowed (length);
    for (size_t i = 0; i < length; ++i)
    {
        const auto x = 2.0 * pi * static_cast<double> (i) / static_cast<double> (length - 1);
        const auto window = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
        windowed[i] = window * samples[begin + i];
    }
    const Spectrum spectrum (std::move (windowed), sampleRate, minimumFftSize);

    // Partials one after the other, each searched where those found so far predict it.
    std::vector<MeasuredPartial> found;
    Fit model { nominalHz, 0.0 };
    for (int k = 1; k <= maxPartials; ++k)
    {
        const auto predicted = model.partial (k);
        if (predicted * std::pow (2.0, searchCents / 1200.0) >= maxPartialOfRate * sampleRate)
            break;

        // The band stops short of the neighbouring partials' own bands.
        const auto band = std::min (searchCents, 0.4 * cents (k + 1.0, k));
        const auto lo = static_cast<size_t> (std::ceil (spectrum.binOf (predicted * std::pow (2.0, -band / 1200.0))));
        const auto hi = static_cast<size_t> (std::floor (spectrum.binOf (predicted * std::pow (2.0, band / 1200.0))));
        if (lo < 2 || hi + 1 >= spectrum.bins() || hi <= lo + 2)
            continue;

        auto best = lo;
        for (auto bin = lo; bin <= hi; ++bin)
            if (spectrum.powerAt (bin) > spectrum.powerAt (best))
                best = bin;
        if (best == lo || best == hi)
            continue; // the band is on the slope of something outside it

        const auto fundamental = model.f0;
        const auto floor = spectrum.medianPower (predicted - 0.5 * fundamental, predicted + 0.5 * fundamental);
        const auto peakPower = spectrum.powerAt (best);
        if (! (floor > 0.0) || ! (peakPower > 0.0))
            continue;
        const auto snrDb = 10.0 * std::log10 (peakPower / floor);
        if (snrDb < minimumSnrDb)
            continue;

        const auto below = std::log (spectrum.powerAt (best - 1));
        const auto centre = std::log (peakPower);
        const auto above = std::log (spectrum.powerAt (best + 1));
        const auto offset = 0.5 * (below - above) / (below - 2.0 * centre + above);
        const auto hz = spectrum.refinePeak (spectrum.hzOf (static_cast<double> (best) + offset));

        found.push_back ({ k, hz, 10.0 * std::log10 (peakPower), snrDb, 0.0, true });
        model = fitStiffString (found);
    }

    if (found.empty())
        return result;

    // One partial alone is a note only if it is the first.
    if (found.size() < 2 && found.front().number != 1)
        return result;

    // Refit without partials that stray from the law the others follow.
    const auto used = [&found]
    {
        std::vector<MeasuredPartial> kept;
        std::copy_if (found.begin(), found.end(), std::back_inserter (kept), [] (const MeasuredPartial& p)
                      { return p.usedInFit; });
        return kept;
    };
    for (auto kept = found.size(); kept > 2; --kept)
    {
        model = fitStiffString (used());
        MeasuredPartial* worst = nullptr;
        double worstCents = outlierCents;
        for (auto& p : found)
        {
            const auto off = std::abs (cents (p.frequencyHz, model.partial (p.number)));
            if (p.usedInFit && off > worstCents)
            {
                worstCents = off;
                worst = &p;
            }
        }
        if (worst == nullptr)
            break;
        worst->usedInFit = false;
    }
    model = fitStiffString (used());

    double loudest = -1.0e300, sumSquares = 0.0;
    for (const auto& p : found)
        loudest = std::max (loudest, p.levelDb);
    for (auto& p : found)
    {
        p.levelDb -= loudest;
        p.residualCents = cents (p.frequencyHz, model.partial (p.number));
        if (p.usedInFit)
        {
            sumSquares += p.residualCents * p.residualCents;
            ++result.partialsUsed;
        }
    }

    const auto& first = found.front();
    result.found = true;
    result.f0Hz = model.f0;
    result.inharmonicity = model.b;
    result.residualCents = std::sqrt (sumSquares / static_cast<double> (result.partialsUsed));
    result.fittedFirstPartialHz = model.partial (1);
    result.firstPartialMeasured = first.number == 1 && first.snrDb >= measuredFirstSnrDb;
    result.firstPartialHz = result.firstPartialMeasured ? first.frequencyHz : result.fittedFirstPartialHz;
    result.partials = found;
    return result;
}
} // namespace

TruthEstimate estimateTruth (const float* samples, int count, double sampleRate, double nominalHz)
{
    if (samples == nullptr || count <= 0 || ! (sampleRate > 0.0) || ! (nominalHz > 0.0))
        return {};

    const auto [begin, end] = chooseStretch (samples, static_cast<size_t> (count), sampleRate);
    auto result = analyse (samples, begin, end, sampleRate, nominalHz, longFft);
    if (result.found)
    {
        // The same estimate over each half of the stretch, searched around the whole's answer.
        const auto middle = begin + (end - begin) / 2;
        const auto early = analyse (samples, begin, middle, sampleRate, result.firstPartialHz, shortFft);
        const auto late = analyse (samples, middle, end, sampleRate, result.firstPartialHz, shortFft);
        if (early.found && late.found)
            result.driftCents = cents (late.firstPartialHz, early.firstPartialHz);
    }
    return result;
}

TruthEstimate estimateTruthOver (const float* samples, int count, double sampleRate, double nominalHz, double fromSeconds, double toSeconds)
{
    if (samples == nullptr || count <= 0 || ! (sampleRate > 0.0) || ! (nominalHz > 0.0) || ! (fromSeconds >= 0.0)
        || ! (toSeconds > fromSeconds))
        return {};

    const auto begin = static_cast<size_t> (std::llround (fromSeconds * sampleRate));
    const auto end = std::min (static_cast<size_t> (count), static_cast<size_t> (std::llround (toSeconds * sampleRate)));
    return begin < end ? analyse (samples, begin, end, sampleRate, nominalHz, longFft) : TruthEstimate {};
}

double centsFromNearestNote (double hz, int* midiNote)
{
    const auto note = static_cast<int> (std::lround (69.0 + 12.0 * std::log2 (hz / 440.0)));
    if (midiNote != nullptr)
        *midiNote = note;
    return cents (hz, 440.0 * std::pow (2.0, (note - 69) / 12.0));
}
} // namespace truth
