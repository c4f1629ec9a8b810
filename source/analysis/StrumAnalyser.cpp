#include "StrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double pi = 3.141592653589793;
/** What a guitar or bass string's inharmonicity is taken to be until its partials tell. */
constexpr double priorInharmonicity = 1.2e-4;
constexpr double priorInharmonicitySpread = 1.0e-4;
constexpr double maxInharmonicity = 6.0e-4;
/** A partial further than this from the line the others give (cents, plus what this much more
    stiffness than the usual bends it) is another string's. */
constexpr double strayPartialCents = 8.0;
constexpr double strayInharmonicity = 2.5e-4;
constexpr double centsPerLog2 = 1200.0;
/** Only partials this high are searched over so many hertz that another string's may be taken. */
constexpr int firstStrayPartial = 6;
constexpr double maxPartialHz = 4000.0;
/** An attack: a hop this many times as loud as the hops before it, or whose slope (its first
    difference, which stresses the high partials that a pick brings and a ringing note has lost)
    carries attackSlopeRatio times the slope's energy before it: a strum over a note still
    ringing. */
constexpr double attackEnergyRatio = 10.0;
constexpr double attackSlopeRatio = 4.0;
constexpr double silentEnergy = 1.0e-7;
/** The frame starts this many hops after the attack, so that every string of a strum spread over
    some 40 ms has been struck within it. */
constexpr int framesGuardHops = 3;
/** Without a strum this long after an attack, the analysis rests until the next one. */
constexpr double strumWaitSeconds = 0.75;
/** Hops in a row with evidence before a string counts as ringing, and without a partial of its
    own before it no longer does (half a second). */
constexpr int confirmHops = 2;
constexpr int lostHops = 22;
/** Nor is a string first shown until its reading has held within this many cents from one hop to
    the next: while a partial of a string not yet found pulls the fit, the reading jumps as the
    frame grows, though the fit's own spread looks small. */
constexpr double heldCents = 1.0;
/** Passes over the strings on a hop while any is still being found, and once all are settled. */
constexpr int acquiringPasses = 3;
constexpr double acquisitionSeconds = 0.5;
constexpr int settledPasses = 1;

double centsToRatio (double cents) noexcept { return std::exp2 (cents / 1200.0); }

/** The zero-phase Hann window's transform at x0, x0 + dx, ... (x in units of rate / length, the
    window's length folded in by scale): 0.5 sin (pi x) / (pi x (1 - x^2)), with sin (pi x) from a
    rotating phasor. */
void fillKernel (double x0, double dx, const std::complex<double>& rotation, int count, double scale, double* out) noexcept
{
    // rotation: exp (i pi dx), the same for every call of one fit.
    std::complex<double> phasor (std::cos (pi * x0), std::sin (pi * x0));

    for (int i = 0; i < count; ++i)
    {
        const auto x = x0 + i * dx;
        const auto ax = std::abs (x);
        double v;
        if (ax < 1.0e-6)
            v = 0.5;
        else if (std::abs (ax - 1.0) < 1.0e-6)
            v = 0.25;
        else
            v = 0.5 * phasor.imag() / (pi * x * (1.0 - x * x));
        out[i] = scale * v;
        phasor *= rotation;
    }
}
} // namespace

double StrumAnalyser::StringState::partialHz (int k) const noexcept
{
    return k * f0 * std::sqrt (1.0 + inharmonicity * k * k);
}

void StrumAnalyser::prepare (double rate, int hopSize)
{
    analysisRate = rate > 0.0 ? rate : 11025.0;
    hopLength = std::max (1, hopSize);
    ringLength = 1;
    while (ringLength < static_cast<int> (std::lround (maxFrameSeconds * analysisRate)) + 2)
        ringLength *= 2;

    history.assign (static_cast<size_t> (2 * ringLength), 0.0f);
    fft.prepare (ringLength);
    frame = RealFft::allocateReal (ringLength);
    spectrum = RealFft::allocateComplex (fft.bins());
    binPowers.assign (static_cast<size_t> (fft.bins()), 0.0f);
    window.assign (static_cast<size_t> (ringLength), 0.0f);
    windowLength = 0;
    binHz = analysisRate / ringLength;
    longestFrame = std::min (ringLength - 1, static_cast<int> (std::lround (maxFrameSeconds * analysisRate)));
    // A frame of even length loses a sample to stay odd: so long it counts as whole.
    fullFrameLength = longestFrame - 1;
    numStrings = 0;
    reset();
}

void StrumAnalyser::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    writePos = 0;
    samplesSeen = 0;
    frameStart = -1;
    backgroundEnergy = 0.0;
    backgroundSlopeEnergy = 0.0;
    lastSample = 0.0;
    frameLength = 0;
    readings = {};
    numMeasured = 0;
    strings = {};
}

void StrumAnalyser::startStrum() noexcept
{
    frameStart = samplesSeen - hopLength + static_cast<long long> (framesGuardHops) * hopLength;
    strings = {};
}

bool StrumAnalyser::takeTuning (const tunings::StringSet& set) noexcept
{
    const auto count = std::clamp (set.numStrings, 0, maxStrings);
    auto same = count == numStrings;
    for (int i = 0; same && i < count; ++i)
        same = set.notes[static_cast<size_t> (i)] == notes[static_cast<size_t> (i)];

    if (! same)
    {
        numStrings = count;
        for (int i = 0; i < count; ++i)
            notes[static_cast<size_t> (i)] = set.notes[static_cast<size_t> (i)];
        strings = {};
    }

    return same;
}

int StrumAnalyser::processHop (const float* hop, const HopParameters& params) noexcept
{
    if (ringLength == 0)
        return 0;

    double energy = 0.0, slopeEnergy = 0.0;
    for (int i = 0; i < hopLength; ++i)
    {
        // Whatever is not a finite number counts as silence, here as in the rest of the analysis.
        const auto v = std::isfinite (hop[i]) ? hop[i] : 0.0f;
        const auto slope = static_cast<double> (v) - lastSample;
        lastSample = v;
        energy += static_cast<double> (v) * v;
        slopeEnergy += slope * slope;
        history[static_cast<size_t> (writePos)] = v;
        history[static_cast<size_t> (writePos + ringLength)] = v;
        writePos = (writePos + 1) % ringLength;
    }
    samplesSeen += hopLength;
    energy /= hopLength;
    slopeEnergy /= hopLength;

    if (energy > silentEnergy
        && (energy > attackEnergyRatio * backgroundEnergy || slopeEnergy > attackSlopeRatio * backgroundSlopeEnergy))
        startStrum();
    backgroundEnergy = 0.7 * backgroundEnergy + 0.3 * energy;
    backgroundSlopeEnergy = 0.7 * backgroundSlopeEnergy + 0.3 * slopeEnergy;

    takeTuning (params.strings);

    for (auto& r : readings)
        r = {};
    numMeasured = 0;
    frameLength = 0;

    if (frameStart < 0 || numStrings < minStrumStrings)
        return 0;

    const auto sinceStart = samplesSeen - frameStart;
    auto length = std::min<long long> (sinceStart, longestFrame);
    if (length < static_cast<long long> (minFrameSeconds * analysisRate))
        return 0;
    if ((length & 1) == 0)
        --length;
    frameLength = static_cast<int> (length);
    resolutionHz = analysisRate / frameLength;
    binStep = std::max (1, static_cast<int> (std::floor (resolutionHz / binHz)));

    transformFrame();

    for (int s = 0; s < numStrings; ++s)
    {
        auto& st = strings[static_cast<size_t> (s)];
        st.targetHz = tunings::targetHz (params.strings.notes[static_cast<size_t> (s)],
                                         params.strings.offsetsCents[static_cast<size_t> (s)], params.a4Hz, params.transpose);
        st.numPartials = 0;
        while (st.numPartials < maxPartials && (st.numPartials + 1) * st.targetHz * 1.02 < std::min (maxPartialHz, 0.45 * analysisRate))
            ++st.numPartials;
        if (! st.estimated)
            st.inharmonicity = priorInharmonicity;
    }

    findContestedPartials();
    ++hopsAnalysed;

    auto allSettled = true;
    for (int s = 0; s < numStrings; ++s)
        allSettled = allSettled && strings[static_cast<size_t> (s)].isSettled();

    // Strings are found in the strum's first half second; after that, one that has not been found
    // (one left out, or too weak) is looked for once a hop, with all its partials.
    const auto acquiring = ! allSettled && sinceStart < static_cast<long long> (acquisitionSeconds * analysisRate);
    const auto passes = acquiring ? acquiringPasses : settledPasses;
    for (int pass = 0; pass < passes; ++pass)
        measurePass (pass, passes, allSettled);

    for (int s = 0; s < numStrings; ++s)
    {
        auto& st = strings[static_cast<size_t> (s)];
        if (st.estimated)
            ++st.hopsEstimated;
        st.evidenceRun = st.present ? st.evidenceRun + 1 : 0;
        st.hopsWithoutEvidence = st.present || isRinging (st) ? 0 : st.hopsWithoutEvidence + 1;
        // A string that has stopped ringing (its partials that other strings share may still
        // look usable) is found afresh if it rings again.
        if (st.hopsWithoutEvidence > lostHops)
            st.confirmed = false;

        const auto frequencyHz = st.estimated ? readingHz (st) : 0.0;
        const auto cents = st.estimated ? centsPerLog2 * std::log2 (frequencyHz / st.targetHz) : 0.0;
        const auto held = st.estimated && st.hadReading && std::abs (cents - st.lastCents) <= heldCents;
        st.hadReading = st.estimated;
        st.lastCents = cents;
        if (st.evidenceRun >= confirmHops && st.spreadCents <= showSpreadCents && held)
            st.confirmed = true;

        auto& r = readings[static_cast<size_t> (s)];
        r.targetHz = st.targetHz;
        r.measured = st.confirmed && st.estimated && st.partialsUsed > 0;
        r.frequencyHz = frequencyHz;
        r.inharmonicity = st.inharmonicity;
        r.partialsUsed = st.partialsUsed;
        r.cents = cents;
        numMeasured += r.measured ? 1 : 0;
    }

    // A single string, or a chord of a few: the analysis rests until the next attack.
    if (numMeasured < minStrumStrings && static_cast<double> (sinceStart) > strumWaitSeconds * analysisRate)
        frameStart = -1;

    return numMeasured;
}

void StrumAnalyser::transformFrame() noexcept
{
    // The newest frameLength samples under a Hann window, rotated so that the middle sample sits at
    // zero: the transform of a steady partial is then the kernel itself, real.
    if (windowLength != frameLength)
    {
        windowLength = frameLength;
        // 0.5 + 0.5 cos (2 pi (i - half) / L), with L odd, from the middle out by the recurrence
        // cos (n a) = 2 cos a cos ((n - 1) a) - cos ((n - 2) a).
        const auto half = frameLength / 2;
        const auto step = 2.0 * pi / frameLength;
        const auto twoCos = 2.0 * std::cos (step);
        double beforeLast = 1.0, last = std::cos (step);
        window[static_cast<size_t> (half)] = 1.0f;
        for (int n = 1; n <= half; ++n)
        {
            if (n > 1)
            {
                const auto next = twoCos * last - beforeLast;
                beforeLast = last;
                last = next;
            }
            const auto w = static_cast<float> (0.5 + 0.5 * last);
            window[static_cast<size_t> (half + n)] = w;
            window[static_cast<size_t> (half - n)] = w;
        }
    }

    const int n = fft.size();
    const int half = frameLength / 2;
    const float* src = history.data() + writePos + ringLength - frameLength;
    const float* w = window.data();
    // Samples half.. go to the start, samples ..half - 1 to the end, zeros between.
    for (int i = half; i < frameLength; ++i)
        frame[static_cast<size_t> (i - half)] = w[i] * src[i];
    std::fill (frame.get() + (frameLength - half), frame.get() + (n - half), 0.0f);
    for (int i = 0; i < half; ++i)
        frame[static_cast<size_t> (n - half + i)] = w[i] * src[i];

    fft.forward (frame.get(), spectrum.get());

    // The noise floor, from the median power of every eighth bin (a complex Gaussian's median
    // power is its variance times ln 2), and the strongest peak, against which weak evidence is
    // judged.
    int count = 0;
    double peak = 0.0;
    const auto lowBin = static_cast<int> (40.0 / binHz);
    const auto highBin = std::min (fft.bins() - 1, static_cast<int> (maxPartialHz / binHz));
    for (int b = lowBin; b < highBin; ++b)
    {
        const auto p = std::norm (spectrum[static_cast<size_t> (b)]);
        peak = std::max (peak, static_cast<double> (p));
        if ((b & 7) == 0)
            binPowers[static_cast<size_t> (count++)] = p;
    }

    noiseVariance = 1.0e-30;
    if (count > 0)
    {
        std::nth_element (binPowers.begin(), binPowers.begin() + count / 2, binPowers.begin() + count);
        noiseVariance = std::max (static_cast<double> (binPowers[static_cast<size_t> (count / 2)]) / std::log (2.0), 1.0e-30);
    }
    peakAmplitude = std::sqrt (peak);
}

void StrumAnalyser::findContestedPartials() noexcept
{
    // A partial is contested when another string's partial may lie within reach of it, given both
    // strings' detunes and inharmonicities: such partials wait until the strings whose partials
    // are clean have been measured.
    const auto reach = centsToRatio (2.0 * searchCents) - 1.0;

    for (int s = 0; s < numStrings; ++s)
    {
        auto& st = strings[static_cast<size_t> (s)];
        for (int k = 1; k <= st.numPartials; ++k)
        {
            const auto f = k * st.targetHz;
            auto contested = false;
            for (int s2 = 0; s2 < numStrings && ! contested; ++s2)
            {
                if (s2 == s)
                    continue;
                const auto& other = strings[static_cast<size_t> (s2)];
                const auto nearest = std::max (1.0, std::round (f / other.targetHz));
                contested = std::abs (nearest * other.targetHz - f) < f * reach + 2.0 * resolutionHz;
            }
            st.contested[static_cast<size_t> (k - 1)] = contested;
        }
    }
}

void StrumAnalyser::measurePass (int pass, int passes, bool allSettled) noexcept
{
    std::array<bool, maxStrings> evidence {};
    std::array<bool, maxStrings> estimatedBefore {};
    for (int s = 0; s < numStrings; ++s)
        estimatedBefore[static_cast<size_t> (s)] = strings[static_cast<size_t> (s)].estimated;

    for (int s = 0; s < numStrings; ++s)
    {
        auto& st = strings[static_cast<size_t> (s)];
        const auto settled = st.isSettled();

        // On the pass after the clean partials gave some strings their pitch, only the others
        // look, with those strings' partials beside theirs.
        if (! allSettled && pass == 1 && estimatedBefore[static_cast<size_t> (s)] && st.hopsEstimated == 0)
        {
            evidence[static_cast<size_t> (s)] = st.present;
            continue;
        }

        for (int k = 1; k <= st.numPartials; ++k)
        {
            auto& fit = st.partials[static_cast<size_t> (k - 1)];
            if (! settled && pass == 0 && passes > 1 && st.contested[static_cast<size_t> (k - 1)])
            {
                fit.usable = false;
                fit.distinct = false;
                continue;
            }

            // A settled string's partial that was too weak to use on the last hop is looked at
            // again only every few hops: partials fade, they seldom come back.
            if (settled && ! fit.usable && (hopsAnalysed + k) % 8 != 0)
                continue;

            const auto nominal = k * st.targetHz * std::sqrt ((1.0 + priorInharmonicity * k * k) / (1.0 + priorInharmonicity));
            const auto wide = nominal * (centsToRatio (searchCents) - 1.0);
            const auto centre = st.estimated ? st.partialHz (k) : nominal;
            const auto narrow = 1.5 * resolutionHz + (settled ? 0.0 : st.partialHz (k) * (centsToRatio (5.0) - 1.0));
            fitPartial (s, centre, st.estimated ? std::min (wide, narrow) : wide, ! settled, fit);
        }

        solveString (s);
        evidence[static_cast<size_t> (s)] = hasEvidence (st);
    }

    for (int s = 0; s < numStrings; ++s)
        strings[static_cast<size_t> (s)].present = evidence[static_cast<size_t> (s)];
}

double StrumAnalyser::readingHz (const StringState& st) const noexcept
{
    // The reading is the first partial, as the strobe reads a single string: measured on its own
    // where it stands clear of every other string's partials, or else where the string's other
    // partials put it. A real string's first partial need not lie where a stiff string's would
    // (a bass's often lies a few cents off the line of its higher partials).
    const auto& first = st.partials[0];
    if (! (first.usable && first.distinct && first.peak))
        return st.partialHz (1);

    const auto spreadCents = 1200.0 / std::log (2.0) * std::sqrt (first.variance) / std::max (first.hz, 1.0);
    double strongest = 0.0, strongestOwn = 0.0;
    for (int k = 1; k <= st.numPartials; ++k)
    {
        const auto& p = st.partials[static_cast<size_t> (k - 1)];
        if (p.usable)
            strongest = std::max (strongest, p.amplitude);
        if (p.usable && p.distinct)
            strongestOwn = std::max (strongestOwn, p.amplitude);
    }
    if (first.amplitude >= 0.5 * strongest && spreadCents <= 2.0 * showSpreadCents)
        return first.hz;

    // A first partial far above the noise, in a clean sound and a frame of some length, is read on
    // its own even where it moves within the frame (its spread then grows) or another string's
    // partial on this one's outshines it: a sampled string's first partial may lie several cents
    // off the line of its others. Under distortion the products of the strings' partials fill the
    // floor (the strongest partial stands less than 60 dB above it) and the first partial is a
    // wandering cluster; in a short frame the spread is the noise's. There the fit is the surer.
    const auto noise = std::sqrt (noiseVariance);
    const auto clean = peakAmplitude > 1000.0 * noise;
    const auto longFrame = 2 * frameLength >= fullFrameLength;
    if (clean && longFrame && first.amplitude > 100.0 * noise && first.amplitude >= 0.5 * strongestOwn
        && spreadCents <= 4.0 * showSpreadCents)
        return first.hz;
    return st.partialHz (1);
}

bool StrumAnalyser::isStrong (const PartialFit& p) const noexcept
{
    return p.usable && p.peak && p.amplitude > 8.0 * std::sqrt (noiseVariance) && p.amplitude > 0.015 * peakAmplitude;
}

bool StrumAnalyser::isRinging (const StringState& st) const noexcept
{
    // Once a string counts as ringing, one strong partial of its own keeps it so: its first, or one
    // that no other string's partial covers.
    if (! st.estimated || st.numPartials < 1)
        return false;
    if (isStrong (st.partials[0]))
        return true;
    for (int k = 2; k <= st.numPartials; ++k)
        if (isStrong (st.partials[static_cast<size_t> (k - 1)]) && st.partials[static_cast<size_t> (k - 1)].distinct)
            return true;
    return false;
}

bool StrumAnalyser::hasEvidence (const StringState& st) const noexcept
{
    const auto strong = [this] (const PartialFit& p) { return isStrong (p); };

    // The first partial must be there, unless another string's partial sits on it: a string an
    // octave below a note that rings (an open A under the A3 of a chord) finds its even partials
    // in that note's, never its first.
    if (! st.estimated || st.numPartials < 1 || ! (strong (st.partials[0]) || ! st.partials[0].distinct))
        return false;

    int distinct = 0;
    for (int k = 1; k <= st.numPartials; ++k)
    {
        const auto& p = st.partials[static_cast<size_t> (k - 1)];
        if (strong (p) && p.distinct)
            ++distinct;
    }
    return distinct >= 2;
}

void StrumAnalyser::fitPartial (int s, double centreHz, double rangeHz, bool search, PartialFit& out) const noexcept
{
    const auto lo = centreHz - rangeHz;
    const auto hi = centreHz + rangeHz;

    // The other strings' partials near enough to share bins with this one, at the frequencies
    // their own strings predict.
    std::array<double, maxKnown> knownHz {};
    int m = 0;
    const auto reachLo = lo - 4.0 * resolutionHz;
    const auto reachHi = hi + 4.0 * resolutionHz;
    for (int s2 = 0; s2 < numStrings && m < maxKnown; ++s2)
    {
        const auto& other = strings[static_cast<size_t> (s2)];
        if (s2 == s || ! other.present || ! other.estimated || other.f0 <= 0.0)
            continue;

        // The partial number at reachLo: k^2 = (sqrt (1 + 4 B (f / f0)^2) - 1) / 2B, or f / f0 without
        // stiffness; the loop starts one below it.
        const auto ratio = std::max (0.0, reachLo) / other.f0;
        const auto b = other.inharmonicity;
        const auto kAtLow = b > 1.0e-12 ? std::sqrt ((std::sqrt (1.0 + 4.0 * b * ratio * ratio) - 1.0) / (2.0 * b)) : ratio;
        const auto firstK = std::max (1, static_cast<int> (std::floor (kAtLow)) - 1);
        for (int k2 = firstK; m < maxKnown; ++k2)
        {
            const auto f = other.partialHz (k2);
            if (f > reachHi || f > maxPartialHz)
                break;
            if (f > reachLo)
                knownHz[static_cast<size_t> (m++)] = f;
        }
    }

    const auto b0 = std::max (1, static_cast<int> (std::floor ((lo - 2.5 * resolutionHz) / binHz)));
    const auto b1 = std::min (fft.bins() - 2, static_cast<int> (std::ceil ((hi + 2.5 * resolutionHz) / binHz)));
    auto step = binStep;
    if ((b1 - b0) / step + 1 > maxFitBins)
        step = (b1 - b0) / (maxFitBins - 1) + 1;

    std::array<double, maxFitBins> binFreq {};
    std::array<std::complex<double>, maxFitBins> x {};
    std::array<std::array<double, maxFitBins>, maxKnown> knownCols {};
    int nb = 0;
    double energy = 0.0;
    for (int b = b0; b <= b1 && nb < maxFitBins; b += step)
    {
        binFreq[static_cast<size_t> (nb)] = b * binHz;
        x[static_cast<size_t> (nb)] = std::complex<double> (spectrum[static_cast<size_t> (b)]);
        energy += std::norm (x[static_cast<size_t> (nb)]);
        ++nb;
    }

    if (nb < 3)
    {
        out = {};
        return;
    }

    // The known columns' Gram matrix and projections, the same for every trial frequency.
    constexpr int maxP = maxKnown + 1;
    double gkk[maxKnown][maxKnown];
    std::complex<double> rk[maxKnown];
    const auto dx = step * binHz / resolutionHz;
    const std::complex<double> rotation (std::cos (pi * dx), std::sin (pi * dx));
    for (int j = 0; j < m; ++j)
        fillKernel ((binFreq[0] - knownHz[static_cast<size_t> (j)]) / resolutionHz, dx, rotation, nb, frameLength, knownCols[static_cast<size_t> (j)].data());
    for (int j = 0; j < m; ++j)
    {
        const auto& cj = knownCols[static_cast<size_t> (j)];
        rk[j] = {};
        for (int i = 0; i < nb; ++i)
            rk[j] += cj[static_cast<size_t> (i)] * x[static_cast<size_t> (i)];
        for (int l = 0; l <= j; ++l)
        {
            const auto& cl = knownCols[static_cast<size_t> (l)];
            double g = 0.0;
            for (int i = 0; i < nb; ++i)
                g += cj[static_cast<size_t> (i)] * cl[static_cast<size_t> (i)];
            gkk[j][l] = gkk[l][j] = g;
        }
    }

    // The residual energy of the joint fit with the unknown partial at f; its complex amplitude
    // goes to lastAmplitude.
    std::complex<double> lastAmplitude;
    const auto residual = [&] (double f) noexcept -> double
    {
        const int p = m + 1;
        double g[maxP][maxP];
        std::complex<double> r[maxP];
        double uu = 0.0;
        std::complex<double> ux {};
        double uk[maxKnown] {};
        double u[maxFitBins];
        fillKernel ((binFreq[0] - f) / resolutionHz, dx, rotation, nb, frameLength, u);
        for (int i = 0; i < nb; ++i)
        {
            uu += u[i] * u[i];
            ux += u[i] * x[static_cast<size_t> (i)];
            for (int j = 0; j < m; ++j)
                uk[j] += u[i] * knownCols[static_cast<size_t> (j)][static_cast<size_t> (i)];
        }
        g[0][0] = uu;
        r[0] = ux;
        for (int j = 0; j < m; ++j)
        {
            g[0][j + 1] = g[j + 1][0] = uk[j];
            r[j + 1] = rk[j];
            for (int l = 0; l < m; ++l)
                g[j + 1][l + 1] = gkk[j][l];
        }

        // Cholesky with a small ridge: coincident components leave the system singular.
        double trace = 0.0;
        for (int i = 0; i < p; ++i)
            trace += g[i][i];
        for (int i = 0; i < p; ++i)
            g[i][i] += 1.0e-9 * trace / p;

        double lower[maxP][maxP];
        for (int i = 0; i < p; ++i)
        {
            for (int j = 0; j <= i; ++j)
            {
                auto sum = g[i][j];
                for (int q = 0; q < j; ++q)
                    sum -= lower[i][q] * lower[j][q];
                if (i == j)
                    lower[i][i] = std::sqrt (std::max (sum, 1.0e-300));
                else
                    lower[i][j] = sum / lower[j][j];
            }
        }

        std::complex<double> y[maxP], solution[maxP];
        double explained = 0.0;
        for (int i = 0; i < p; ++i)
        {
            auto sum = r[i];
            for (int q = 0; q < i; ++q)
                sum -= lower[i][q] * y[q];
            y[i] = sum / lower[i][i];
            explained += std::norm (y[i]);
        }
        for (int i = p - 1; i >= 0; --i)
        {
            auto sum = y[i];
            for (int q = i + 1; q < p; ++q)
                sum -= lower[q][i] * solution[q];
            solution[i] = sum / lower[i][i];
        }
        lastAmplitude = solution[0];
        return energy - explained;
    };

    auto f = centreHz;
    auto outside = false;
    double curvature = 0.0;
    double r0 = 0.0;
    if (search)
    {
        // Candidates: the transform's local maxima in the range, and either side of each other
        // string's partial (where a weaker partial hides in a stronger one's lobe); the best of
        // them by residual, then two parabolic steps.
        std::array<double, 24> candidates {};
        int nc = 0;
        const auto bl = std::max (1, static_cast<int> (std::ceil (lo / binHz)));
        const auto bh = std::min (fft.bins() - 2, static_cast<int> (std::floor (hi / binHz)));
        for (int b = bl; b <= bh && nc < 16; ++b)
        {
            const auto v = std::norm (spectrum[static_cast<size_t> (b)]);
            if (v > std::norm (spectrum[static_cast<size_t> (b - 1)]) && v >= std::norm (spectrum[static_cast<size_t> (b + 1)]))
                candidates[static_cast<size_t> (nc++)] = b * binHz;
        }
        for (int j = 0; j < m && nc < 22; ++j)
        {
            for (const auto side : { -0.7, 0.7 })
            {
                const auto f2 = knownHz[static_cast<size_t> (j)] + side * resolutionHz;
                if (f2 > lo && f2 < hi)
                    candidates[static_cast<size_t> (nc++)] = f2;
            }
        }
        if (nc == 0)
            candidates[static_cast<size_t> (nc++)] = centreHz;

        double best = 0.0;
        for (int i = 0; i < nc; ++i)
        {
            const auto r = residual (candidates[static_cast<size_t> (i)]);
            if (i == 0 || r < best)
            {
                best = r;
                f = candidates[static_cast<size_t> (i)];
            }
        }

        auto h = (hi - lo) / 16.0;
        r0 = best;
        for (int step2 = 0; step2 < 2; ++step2)
        {
            const auto rm = residual (f - h);
            const auto rp = residual (f + h);
            const auto denom = rm - 2.0 * r0 + rp;
            curvature = denom / (h * h);
            if (denom > 0.0)
                f += std::clamp (0.5 * h * (rm - rp) / denom, -h, h);
            h *= 0.25;
            r0 = residual (f);
        }
        outside = f <= lo || f >= hi;
    }
    else
    {
        // Tracking: parabolic steps from the predicted frequency; once the frame is whole, the
        // partial moves by a small part of a bin from hop to hop, and one step follows it.
        r0 = residual (f);
        const auto steps = frameLength >= fullFrameLength ? 1 : 2;
        auto h = (steps == 1 ? 0.15 : 0.25) * resolutionHz;
        for (int step2 = 0; step2 < steps; ++step2)
        {
            const auto rm = residual (f - h);
            const auto rp = residual (f + h);
            const auto denom = rm - 2.0 * r0 + rp;
            curvature = denom / (h * h);
            if (denom > 0.0)
                f += std::clamp (0.5 * h * (rm - rp) / denom, -2.0 * h, 2.0 * h);
            else
                f += rm < rp ? -2.0 * h : 2.0 * h;
            h *= 0.3;
            r0 = residual (f);
        }
        outside = std::abs (f - centreHz) > rangeHz;
    }

    // The fit's own residual per bin stands for the noise where it exceeds the floor: a partial
    // that sits on another string's partial (a flat residual) then gets almost no weight.
    const auto sigma2 = std::max (noiseVariance, r0 / std::max (1.0, static_cast<double> (nb - m - 1)));
    out.hz = f;
    out.amplitude = std::abs (lastAmplitude) * 0.5 * frameLength;
    out.variance = curvature > 0.0 ? sigma2 / curvature : 1.0e30;
    out.usable = ! outside && curvature > 0.0 && out.amplitude > 6.0 * std::sqrt (noiseVariance);
    const auto at = [this] (double hz)
    { return static_cast<double> (std::norm (spectrum[static_cast<size_t> (std::clamp (static_cast<int> (std::lround (hz / binHz)), 0, fft.bins() - 1))])); };
    const auto here = at (f);
    // ...nor a side lobe of a partial a few bins away (the window's first lies 31 dB down).
    double around = 0.0;
    for (auto hz = f - 4.0 * resolutionHz; hz <= f + 4.0 * resolutionHz; hz += step * binHz)
        around = std::max (around, at (hz));
    out.peak = here >= at (f - 0.75 * resolutionHz) && here >= at (f + 0.75 * resolutionHz) && here >= 0.01 * around;
    out.distinct = true;
    for (int j = 0; j < m; ++j)
        out.distinct = out.distinct && std::abs (f - knownHz[static_cast<size_t> (j)]) > 1.5 * resolutionHz;
}

void StrumAnalyser::dropStrayPartials (const StringState& st, std::array<bool, maxPartials>& use, int& count) noexcept
{
    // A high partial that lies far off the line of the others, further than any string's
    // stiffness bends it, is another string's (a low string's seventh, searched for as a high
    // string's twelfth): the median of where the partials put the string, with the usual
    // stiffness, tells it before the fit bends its stiffness to take it in.
    if (count < 4)
        return;

    std::array<double, maxPartials> implied {}, sorted {};
    int n = 0;
    for (int k = 1; k <= st.numPartials; ++k)
    {
        if (! use[static_cast<size_t> (k - 1)])
            continue;
        const auto stretch = std::sqrt ((1.0 + priorInharmonicity * k * k) / (1.0 + priorInharmonicity));
        const auto hz = st.partials[static_cast<size_t> (k - 1)].hz / (k * stretch);
        implied[static_cast<size_t> (k - 1)] = centsPerLog2 * std::log2 (std::max (hz, 1.0e-3) / st.targetHz);
        sorted[static_cast<size_t> (n++)] = implied[static_cast<size_t> (k - 1)];
    }
    std::sort (sorted.begin(), sorted.begin() + n);
    const auto median = 0.5 * (sorted[static_cast<size_t> ((n - 1) / 2)] + sorted[static_cast<size_t> (n / 2)]);

    for (int k = firstStrayPartial; k <= st.numPartials && count > 3; ++k)
    {
        const auto& pf = st.partials[static_cast<size_t> (k - 1)];
        if (! use[static_cast<size_t> (k - 1)])
            continue;
        // Beyond the stiffest string's bend, and beyond what the partial's own spread allows.
        const auto spread = centsPerLog2 / std::log (2.0) * std::sqrt (pf.variance) / std::max (pf.hz, 1.0);
        const auto allowed = strayPartialCents + 0.5 * centsPerLog2 / std::log (2.0) * strayInharmonicity * k * k + 3.0 * spread;
        if (std::abs (implied[static_cast<size_t> (k - 1)] - median) > allowed)
        {
            use[static_cast<size_t> (k - 1)] = false;
            --count;
        }
    }
}

void StrumAnalyser::solveString (int s) noexcept
{
    auto& st = strings[static_cast<size_t> (s)];

    // (f_k / k)^2 = f0^2 + f0^2 B k^2 is linear in P = f0^2 and Q = f0^2 B: weighted least squares
    // over the usable partials, with a prior on B, dropping a partial far outside its own spread.
    std::array<bool, maxPartials> use {};
    int count = 0;
    for (int k = 1; k <= st.numPartials; ++k)
    {
        use[static_cast<size_t> (k - 1)] = st.partials[static_cast<size_t> (k - 1)].usable;
        count += use[static_cast<size_t> (k - 1)] ? 1 : 0;
    }
    st.partialsUsed = 0;
    if (count == 0)
        return;

    // Partials that share their bins with another string's are only as good as that string's
    // prediction of its own partial: with enough clear ones, they are left out.
    int clear = 0;
    for (int k = 1; k <= st.numPartials; ++k)
        clear += use[static_cast<size_t> (k - 1)] && st.partials[static_cast<size_t> (k - 1)].distinct ? 1 : 0;
    if (clear >= 3)
    {
        for (int k = 1; k <= st.numPartials; ++k)
            use[static_cast<size_t> (k - 1)] = use[static_cast<size_t> (k - 1)] && st.partials[static_cast<size_t> (k - 1)].distinct;
        count = clear;
    }

    dropStrayPartials (st, use, count);

    double pEst = 0.0, qEst = 0.0;
    double a11 = 0.0, a12 = 0.0, a22 = 0.0, det = 0.0;
    for (int round = 0; round < 3; ++round)
    {
        const auto p0 = st.targetHz * st.targetHz;
        // The prior on B as a pseudo measurement of Q - B0 P.
        const auto wPrior = 1.0 / (p0 * p0 * priorInharmonicitySpread * priorInharmonicitySpread);
        a11 = wPrior * priorInharmonicity * priorInharmonicity;
        a12 = -wPrior * priorInharmonicity;
        a22 = wPrior;
        double b1 = 0.0, b2 = 0.0;
        for (int k = 1; k <= st.numPartials; ++k)
        {
            if (! use[static_cast<size_t> (k - 1)])
                continue;
            const auto& pf = st.partials[static_cast<size_t> (k - 1)];
            const auto y = (pf.hz / k) * (pf.hz / k);
            const auto d = 2.0 * pf.hz / (k * k);
            const auto w = 1.0 / (d * d * pf.variance);
            const double kk = k * k;
            a11 += w;
            a12 += w * kk;
            a22 += w * kk * kk;
            b1 += w * y;
            b2 += w * y * kk;
        }
        det = a11 * a22 - a12 * a12;
        if (! (det > 0.0))
            return;
        pEst = (a22 * b1 - a12 * b2) / det;
        qEst = (a11 * b2 - a12 * b1) / det;

        int worst = -1;
        double worstZ = 4.0;
        for (int k = 1; k <= st.numPartials; ++k)
        {
            if (! use[static_cast<size_t> (k - 1)])
                continue;
            const auto& pf = st.partials[static_cast<size_t> (k - 1)];
            const auto d = 2.0 * pf.hz / (k * k);
            const auto z = std::abs ((pf.hz / k) * (pf.hz / k) - pEst - qEst * k * k) / (d * std::sqrt (pf.variance));
            if (z > worstZ)
            {
                worstZ = z;
                worst = k;
            }
        }
        // A partial is dropped only when a solve follows without it.
        if (worst < 0 || count <= 2 || round == 2)
            break;
        use[static_cast<size_t> (worst - 1)] = false;
        --count;
    }

    if (! (pEst > 0.0) || ! std::isfinite (pEst) || ! std::isfinite (qEst))
        return;

    // The first partial is sqrt (P + Q); its variance from the inverse of the normal equations.
    const auto varianceP1 = (a22 - 2.0 * a12 + a11) / det;
    st.spreadCents = 1200.0 / std::log (2.0) * 0.5 * std::sqrt (std::max (0.0, varianceP1)) / (pEst + qEst);
    st.f0 = std::sqrt (pEst);
    st.inharmonicity = std::clamp (qEst / pEst, 0.0, maxInharmonicity);
    st.estimated = true;
    st.partialsUsed = count;

    // Partials that led the string beyond the reach of its target belong to another note: the
    // string is found afresh, and is not measured meanwhile.
    if (std::abs (1200.0 * std::log2 (st.partialHz (1) / st.targetHz)) > searchCents)
    {
        st.estimated = false;
        st.confirmed = false;
        st.hopsEstimated = 0;
        st.partialsUsed = 0;
        st.inharmonicity = priorInharmonicity;
    }
}
