#include "HumCanceller.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double twoPi = 6.283185307179586;
/** Of a mains frequency's harmonics, the first this many decide whether its hum is present... */
constexpr int judgedHarmonics = 5;
/** ...when at least this many of them are hum. */
constexpr int humHarmonicsNeeded = 2;
/** Hops in a row a note's partials must lie on the harmonics for hum found since its attack to be
    taken for the note. */
constexpr int noteOnPartialsHops = 3;
/** The mains frequency is measured on the first this many harmonics. */
constexpr int frequencyHarmonics = 2;
/** The newest blocks that tell at once when a note starts on a harmonic (about 70 ms). */
constexpr int recentBlocks = 12;
/** A harmonic's amplitude must reach this share of the stream's (RMS times the square root of 2)
    over the span: -50 dB. */
constexpr double relativeFloor = 0.00316;

/** Fills weights[0 .. count) with a Hann window over count items. */
void fillHann (double* weights, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const auto s = std::sin (3.141592653589793 * (j + 0.5) / count);
        weights[j] = s * s;
    }
}
} // namespace

void HumCanceller::prepare (double rate, int blockLengthSamples)
{
    sampleRate = rate > 0.0 ? rate : 11025.0;
    blockLength = std::max (1, blockLengthSamples);
    spanBlocks = std::max (8, static_cast<int> (std::lround (spanSeconds * sampleRate / blockLength)));
    wholeWeights.assign (static_cast<size_t> (spanBlocks), 0.0);
    blockPowers.assign (static_cast<size_t> (spanBlocks), 0.0);
    halfWeights.assign (static_cast<size_t> (spanBlocks), 0.0);

    for (int c = 0; c < numMains; ++c)
    {
        auto& m = mains[c];
        m.count = 0;
        for (int k = 1; k <= maxHarmonics && k * mainsHz[c] < 0.45 * sampleRate; ++k)
        {
            auto& h = m.harmonics[m.count++];
            const auto w = twoPi * k * mainsHz[c] / sampleRate;
            h.stepRe = std::cos (w);
            h.stepIm = -std::sin (w);
            h.sumRe.assign (static_cast<size_t> (spanBlocks), 0.0);
            h.sumIm.assign (static_cast<size_t> (spanBlocks), 0.0);
        }
    }

    reset();
}

void HumCanceller::reset() noexcept
{
    blocksSeen = 0;
    weightedBlocks = 0;
    pendingPower = spanPower = 0.0;
    std::fill (blockPowers.begin(), blockPowers.end(), 0.0);
    ringIndex = 0;
    pendingSamples = 0;
    for (auto& m : mains)
    {
        m.present = false;
        m.humJudgements = 0;
        m.judgementsSinceHum = 0;
        m.offsetMeasured = false;
        m.presentSeconds = 0.0;
        m.hopsNoteOnPartials = 0;
        m.offsetHz = 0.0;
        for (int k = 0; k < m.count; ++k)
        {
            auto& h = m.harmonics[k];
            h.phRe = 1.0;
            h.phIm = 0.0;
            h.accRe = h.accIm = 0.0;
            h.modelRe = h.modelIm = h.modelOffsetHz = 0.0;
            h.isHum = false;
            h.hasModel = false;
            h.disturbedJudgements = 0;
            h.humSeconds = 0.0;
            h.trusted = false;
            std::fill (h.sumRe.begin(), h.sumRe.end(), 0.0);
            std::fill (h.sumIm.begin(), h.sumIm.end(), 0.0);
        }
    }
}

void HumCanceller::analyseHop (const float* samples, int n, double noteHz, bool noteSettled, double secondsSinceAttack, bool chordSounding) noexcept
{
    const auto blocksBefore = blocksSeen;
    for (int start = 0; start < n;)
    {
        const auto count = std::min (n - start, blockLength - pendingSamples);
        for (int i = start; i < start + count; ++i)
            if (std::isfinite (samples[i]))
                pendingPower += static_cast<double> (samples[i]) * samples[i];
        for (auto& m : mains)
            for (int k = 0; k < m.count; ++k)
            {
                auto& h = m.harmonics[k];
                double re = h.accRe, im = h.accIm, pr = h.phRe, pi = h.phIm;
                for (int i = start; i < start + count; ++i)
                {
                    const auto x = static_cast<double> (samples[i]);
                    // A sample that is not finite adds nothing (its frames give no pitch anyway).
                    if (std::isfinite (x))
                    {
                        re += x * pr;
                        im += x * pi;
                    }
                    const auto nr = pr * h.stepRe - pi * h.stepIm;
                    pi = pr * h.stepIm + pi * h.stepRe;
                    pr = nr;
                }
                h.accRe = re;
                h.accIm = im;
                h.phRe = pr;
                h.phIm = pi;
            }

        start += count;
        pendingSamples += count;
        if (pendingSamples < blockLength)
            break;

        // A whole block: twice its mean (a cosine of amplitude A and phase p sums to A e^(ip))
        // goes into the ring.
        const auto scale = 2.0 / blockLength;
        for (auto& m : mains)
            for (int k = 0; k < m.count; ++k)
            {
                auto& h = m.harmonics[k];
                h.sumRe[static_cast<size_t> (ringIndex)] = h.accRe * scale;
                h.sumIm[static_cast<size_t> (ringIndex)] = h.accIm * scale;
                h.accRe = h.accIm = 0.0;
                // Back onto the unit circle, against the slow drift of the recursion.
                const auto norm = 1.0 / std::sqrt (h.phRe * h.phRe + h.phIm * h.phIm);
                h.phRe *= norm;
                h.phIm *= norm;
            }
        spanPower += pendingPower / blockLength - blockPowers[static_cast<size_t> (ringIndex)];
        blockPowers[static_cast<size_t> (ringIndex)] = pendingPower / blockLength;
        pendingPower = 0.0;
        pendingSamples = 0;
        ++blocksSeen;
        ringIndex = (ringIndex + 1) % spanBlocks;
    }

    const auto available = std::min (blocksSeen, spanBlocks);
    if (available * blockLength < firstJudgementSeconds * sampleRate)
    {
        for (auto& m : mains)
            m.present = false;
        return;
    }
    const auto newBlocks = blocksSeen - blocksBefore;

    // The windows change only while the span fills.
    if (available != weightedBlocks)
    {
        const auto olderCount = (available + 1) / 2;
        fillHann (wholeWeights.data(), available);
        fillHann (halfWeights.data(), olderCount);
        fillHann (halfWeights.data() + olderCount, available - olderCount);
        weightedBlocks = available;
    }

    for (int c = 0; c < numMains; ++c)
    {
        // A note whose partials fall on two or more of the judged harmonics is never taken for
        // hum (a low string tuned to half the mains frequency is as steady as hum while it rings).
        // One whose fundamental lies on one of them is not while it is fresh or dying away; hum
        // alone reads as a note on the mains frequency, and is taken up once it holds its level.
        auto onHarmonic = false, onFundamental = false;
        int partialsOnHarmonics = 0;
        for (int k = 1; k <= judgedHarmonics && noteHz > 0.0; ++k)
        {
            const auto harmonic = k * mainsHz[c];
            onHarmonic = onHarmonic || std::abs (noteHz / harmonic - 1.0) < noteOnHarmonicShare;
            onFundamental = onFundamental || (k == 1 && std::abs (noteHz / harmonic - 1.0) < noteOnHarmonicShare);
            const auto partial = std::round (harmonic / noteHz);
            partialsOnHarmonics += partial >= 1.0 && std::abs (harmonic / (partial * noteHz) - 1.0) < noteOnHarmonicShare ? 1 : 0;
        }
        const auto noteOnPartials = partialsOnHarmonics >= humHarmonicsNeeded && ! onFundamental;
        auto& m = mains[c];
        // Before the first pitch of a fresh note is known, hum takes longer to find: the note may
        // yet turn out to lie on the harmonics.
        const auto needed = noteHz <= 0.0 && ! noteSettled ? judgementsNeededBeforePitch : judgementsNeeded;
        // Hum alone reads as such a fresh note (from the stream's start, or from when the cable
        // was plugged in): it is taken up sooner where its level holds to a hair, which a
        // string's does not as it dies away.
        const auto freshOnHarmonic = onHarmonic && ! noteSettled;
        judge (m, mainsHz[c], available, newBlocks, noteOnPartials || freshOnHarmonic || chordSounding,
               freshOnHarmonic && ! noteOnPartials && ! chordSounding && secondsSinceAttack >= steadyAfterSeconds, needed);

        // Such a note taken for hum before its pitch was known: the hum that came with it was the
        // note. Hum present since before the note's attack stays, and so does hum under a pitch
        // read on a hop or two only (a dying note's frame may read an octave under the hum).
        m.hopsNoteOnPartials = noteOnPartials ? m.hopsNoteOnPartials + 1 : 0;
        if (m.hopsNoteOnPartials >= noteOnPartialsHops && m.present && m.presentSeconds <= secondsSinceAttack)
        {
            forget (m);
            m.humJudgements = 0;
        }
        m.presentSeconds = m.present ? m.presentSeconds + newBlocks * blockLength / sampleRate : 0.0;
    }
}

void HumCanceller::judge (Mains& m, double nominalHz, int available, int newBlocks, bool holdOff, bool unlessLevelHolds, int needed) noexcept
{
    const auto blockSeconds = blockLength / sampleRate;
    const auto olderCount = (available + 1) / 2;
    const auto apart = 0.5 * available * blockSeconds; // between the halves' middles
    int humCount = 0, holdingCount = 0;
    std::complex<double> turnSum; // the first harmonics' residual turn between the halves

    for (int k = 0; k < m.count; ++k)
    {
        auto& h = m.harmonics[k];
        const auto number = k + 1;
        // Each block's sum turned on by the measured offset to the newest block's time, and
        // averaged under Hann windows (over the span, and over each half of it), so that a
        // partial a few hertz away leaks next to nothing into the means.
        const auto turnPerBlock = std::polar (1.0, -twoPi * number * m.offsetHz * blockSeconds);
        auto turn = std::polar (1.0, twoPi * number * m.offsetHz * blockSeconds * (available - 1));
        std::complex<double> whole, older, newer, recent;
        double wholeWeight = 0.0, olderWeight = 0.0, newerWeight = 0.0;
        const auto recentFrom = available - std::min (available, recentBlocks);
        for (int j = 0; j < available; ++j)
        {
            const auto slot = static_cast<size_t> ((ringIndex - available + j + 2 * spanBlocks) % spanBlocks);
            const auto d = std::complex<double> (h.sumRe[slot], h.sumIm[slot]) * turn;
            turn *= turnPerBlock;
            const auto w = wholeWeights[static_cast<size_t> (j)];
            const auto half = halfWeights[static_cast<size_t> (j)];
            whole += w * d;
            wholeWeight += w;
            if (j >= recentFrom)
                recent += d;
            if (j < olderCount)
            {
                older += half * d;
                olderWeight += half;
            }
            else
            {
                newer += half * d;
                newerWeight += half;
            }
        }

        whole /= wholeWeight;
        recent /= std::max (1, available - recentFrom);
        older /= olderWeight;
        newer /= newerWeight;
        const auto level = std::abs (whole);
        const auto olderLevel = std::abs (older), newerLevel = std::abs (newer);
        // Far under the stream's own level a harmonic's mean is what a steady note leaks into it
        // (a held tone's partials a few hertz away, through the windows' sidelobes), not hum.
        const auto floorLevel = std::max (quietestHum, std::sqrt (2.0 * std::max (0.0, spanPower) / available) * relativeFloor);
        const auto halvesWithin = [&] (double factor) { return newerLevel < factor * olderLevel && olderLevel < factor * newerLevel; };
        const auto steadyLevel = level > floorLevel && olderLevel > quietestHum && newerLevel > quietestHum && halvesWithin (levelChangeLimit);
        // What the halves still turn after the measured offset: a partial a hertz or two away
        // turns (and the mean over the whole span falls short of the halves'), the hum, once its
        // frequency is measured, stands still.
        const auto residualTurn = std::arg (newer * std::conj (older));
        const auto residualHz = residualTurn / (twoPi * apart);
        const auto coherent = level >= steadyShare * 0.5 * (olderLevel + newerLevel);

        // Until the frequency is measured, the harmonic's turn may be its share of the furthest offset.
        const auto allowedHz = steadyPhaseHz * (m.offsetMeasured ? 1.0 : number);
        h.isHum = steadyLevel && coherent && std::abs (residualHz) < allowedHz;

        // A model once learned is not moved far by what a note adds to the harmonic (a string on
        // the mains frequency rings steadily enough to pass for hum once its attack has left the
        // span): far from it, the harmonic counts as disturbed, and only a change that lasts
        // longer than any note replaces the model.
        // A model learned before the mains frequency was measured (or while it was measured
        // elsewhere) turned on at the wrong speed over its span: it is learned again, not held.
        const auto model = std::complex<double> (h.modelRe, h.modelIm);
        const auto modelStale = std::abs (m.offsetHz - h.modelOffsetHz) > staleOffsetHz;
        const auto farFromModel = h.hasModel && ! modelStale && std::abs (whole - model) > modelChangeShare * std::abs (model);
        h.disturbedJudgements = farFromModel ? h.disturbedJudgements + 1 : 0;
        if (farFromModel && h.disturbedJudgements * newBlocks * blockSeconds < holdSeconds)
            h.isHum = false;

        h.humSeconds = h.isHum ? h.humSeconds + newBlocks * blockSeconds : 0.0;
        h.trusted = h.trusted || h.humSeconds >= trustSeconds;

        if (h.isHum)
        {
            h.modelRe = whole.real();
            h.modelIm = whole.imag();
            h.modelOffsetHz = m.offsetHz;
            h.hasModel = true;
        }
        else if (h.hasModel && (! h.trusted || level < vanishedShare * std::abs (model)))
        {
            // Not hum for long enough to be sure of (a partial of a note passes for a moment,
            // while the span is short), or what was learned has died away (a partial that rang
            // steadily enough to pass for hum; hum does not fade): never taken out again.
            h.hasModel = false;
            h.trusted = false;
        }
        else if (h.hasModel)
        {
            // Something else sounds at this harmonic (a partial of a note): the hum learned
            // before it goes on, turned on by the measured offset to the newest block's time.
            const auto turned = model * std::polar (1.0, twoPi * number * m.offsetHz * blockSeconds * newBlocks);
            h.modelRe = turned.real();
            h.modelIm = turned.imag();
        }

        if (h.isHum && number <= judgedHarmonics)
        {
            ++humCount;
            holdingCount += halvesWithin (steadyLevelChange) ? 1 : 0;
        }

        // The mains frequency from the first harmonics, weighted by their level (their turn
        // between the halves is under half a turn at the furthest offset): those whose level holds
        // until the hum is present (it cannot be found before its frequency is known), then
        // only those that are hum (a note beside it must not pull the frequency its way).
        // Nor while a note has just started on it: the newest blocks alone, far from the model,
        // show it before the halves do.
        const auto recentlyDisturbed = h.hasModel && std::abs (recent - model) > modelChangeShare * std::abs (model);
        if ((m.present ? h.isHum && ! recentlyDisturbed : steadyLevel) && number <= frequencyHarmonics)
            turnSum += std::polar (level, residualTurn / number);
    }

    // A few judgements in a row make the hum present (a note's partials may pass one by chance);
    // once present, it stays for a while when a note covers its harmonics, with the models
    // learned before the note.
    const auto found = humCount >= humHarmonicsNeeded
                       && (m.present || ! holdOff || (unlessLevelHolds && holdingCount >= humHarmonicsNeeded));
    m.humJudgements = found ? m.humJudgements + 1 : 0;
    m.judgementsSinceHum = found ? 0 : m.judgementsSinceHum + 1;
    const auto holdJudgements = holdSeconds * sampleRate / (blockLength * std::max (1, newBlocks));
    m.present = m.humJudgements >= needed || (m.present && m.judgementsSinceHum < holdJudgements);
    if (! m.present)
        forget (m);
    // The span's halves tell the frequency once they are long enough to stand apart.
    if (std::abs (turnSum) > 0.0 && available * blockSeconds >= frequencySpanSeconds)
    {
        m.offsetMeasured = true;
        const auto limit = mainsTolerance * nominalHz;
        m.offsetHz = std::clamp (m.offsetHz + std::arg (turnSum) / (twoPi * apart), -limit, limit);
    }
}

void HumCanceller::forget (Mains& m) noexcept
{
    m.present = false;
    for (int k = 0; k < m.count; ++k)
        m.harmonics[k].hasModel = m.harmonics[k].trusted = false;
}

double HumCanceller::humLevelDb() const noexcept
{
    double power = 0.0;
    for (const auto& m : mains)
        if (m.present)
            for (int k = 0; k < m.count; ++k)
                if (m.harmonics[k].hasModel)
                    power += 0.5 * (m.harmonics[k].modelRe * m.harmonics[k].modelRe + m.harmonics[k].modelIm * m.harmonics[k].modelIm);
    return power > 1.0e-15 ? 10.0 * std::log10 (power) : -150.0;
}

void HumCanceller::removeHum (const float* in, float* out, int n) const noexcept
{
    std::copy (in, in + n, out);
    // The model is the hum at the newest whole block's middle: this many samples before the
    // next one to be mixed.
    const auto sinceModel = pendingSamples + 0.5 * blockLength;

    for (int c = 0; c < numMains; ++c)
    {
        const auto& m = mains[c];
        if (! m.present)
            continue;

        for (int k = 0; k < m.count; ++k)
        {
            const auto& h = m.harmonics[k];
            if (! h.hasModel)
                continue;

            // On the nominal frequency's phase, sample i of the frame lies n - i samples before
            // the next one to be mixed, N, whose phase e^(i w0 N) is the mixer's phasor's
            // conjugate (the mixer runs on to the hop's end even within a block). The offset turns
            // the model on from the block's middle.
            const auto offsetStep = twoPi * (k + 1) * m.offsetHz / sampleRate;
            const auto w = twoPi * (k + 1) * mainsHz[c] / sampleRate + offsetStep;
            auto v = std::complex<double> (h.modelRe, h.modelIm) * std::complex<double> (h.phRe, -h.phIm)
                     * std::polar (1.0, -w * n + offsetStep * sinceModel);
            const auto step = std::polar (1.0, w);
            for (int i = 0; i < n; ++i)
            {
                out[i] -= static_cast<float> (v.real());
                v *= step;
            }
        }
    }
}
