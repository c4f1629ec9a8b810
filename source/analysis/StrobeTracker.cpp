#include "StrobeTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
} // namespace

float OnePoleSmoother::process (float input, float stepSeconds, float timeConstantSeconds) noexcept
{
    if (! primed)
    {
        value = input;
        primed = true;
        return input;
    }

    const auto alpha = timeConstantSeconds > 1.0e-6f ? 1.0f - std::exp (-stepSeconds / timeConstantSeconds) : 1.0f;
    value += (input - value) * alpha;
    return value;
}

void StrobeTracker::prepare (double analysisRate) noexcept
{
    demodSampleRate = analysisRate > 0.0 ? analysisRate : 11025.0;
    // A 2 Hz corner: 1 - exp (-2 pi * 2 / rate).
    demodCoefficient = 1.0 - std::exp (-4.0 * pi / demodSampleRate);
    resetTracking();
    lastCents = 0.0f;
    oscPhase = 0.0;
    lastAngle = 0.0;
}

void StrobeTracker::resetTracking() noexcept
{
    std::fill (std::begin (centsHistory), std::end (centsHistory), 0.0f);
    centsHistoryCount = 0;
    centsHistoryPos = 0;
    stableNote = -1;
    candidateNote = -1;
    candidateCount = 0;
    centsSmoother = { 0.0f, true };
    frequencySmoother = { 0.0f, true };
    steadyState = false;
    steadyTimeMs = 0.0f;
    oscNote = -1;
    targetFrequency = 0.0;
    demodI = 0.0;
    demodQ = 0.0;
    lastAngleValid = false;
}

void StrobeTracker::restartPhase() noexcept
{
    demodI = 0.0;
    demodQ = 0.0;
    lastAngleValid = false;
}

TuningSnapshot StrobeTracker::noPitch() const noexcept
{
    TuningSnapshot s;
    s.frequencyHz = static_cast<float> (targetFrequency);
    s.cents = lastCents;
    s.clarity = 0.0f;
    s.noteNumber = oscNote;
    s.offsetHz = 0.0f;
    s.valid = false;
    s.steady = false;
    return s;
}

float StrobeTracker::pushAndMedian (float cents) noexcept
{
    centsHistory[centsHistoryPos] = cents;
    centsHistoryPos = (centsHistoryPos + 1) % historyLength;
    centsHistoryCount = std::min (centsHistoryCount + 1, historyLength);

    // The newest entries are the count slots before the write position.
    float sorted[historyLength];
    for (int i = 0; i < centsHistoryCount; ++i)
        sorted[i] = centsHistory[(centsHistoryPos - 1 - i + historyLength) % historyLength];

    // An insertion sort of at most historyLength values (std::sort's unreachable large-range
    // branch makes GCC warn about bounds at -O1).
    for (int i = 1; i < centsHistoryCount; ++i)
        for (int j = i; j > 0 && sorted[j] < sorted[j - 1]; --j)
            std::swap (sorted[j], sorted[j - 1]);
    return sorted[centsHistoryCount / 2];
}

bool StrobeTracker::trackNote (int note, float medianCents) noexcept
{
    if (stableNote < 0)
    {
        stableNote = candidateNote = note;
        candidateCount = 0;
        return true;
    }

    if (note == stableNote)
    {
        candidateNote = stableNote;
        candidateCount = 0;
        return false;
    }

    // How far the recent pitch lies from the note being shown.
    const auto distance = std::abs (static_cast<float> ((note - stableNote) * 100) + medianCents);

    if (distance <= noteChangeDistanceCents)
    {
        candidateNote = stableNote;
        candidateCount = 0;
        return false;
    }

    if (note != candidateNote)
    {
        candidateNote = note;
        candidateCount = 1;
        return false;
    }

    if (++candidateCount >= noteChangeHops)
    {
        stableNote = candidateNote;
        candidateCount = 0;
        return true;
    }

    return false;
}

double StrobeTracker::demodulate (const float* hop, int hopSize) noexcept
{
    const auto increment = oscFrequency * twoPi / demodSampleRate;
    const auto k = demodCoefficient;

    for (int i = 0; i < hopSize; ++i)
    {
        const auto s = static_cast<double> (hop[i]);
        demodI += k * (std::cos (oscPhase) * s - demodI);
        demodQ += k * (-std::sin (oscPhase) * s - demodQ);
        oscPhase += increment;

        if (oscPhase >= twoPi)
            oscPhase -= twoPi;
        else if (oscPhase < 0.0)
            oscPhase += twoPi;
    }

    return std::atan2 (demodQ, demodI);
}

TuningSnapshot StrobeTracker::process (const PitchEstimate& pitch, const float* hop, int hopSize,
                                       float hopSeconds, const HopParameters& params) noexcept
{
    // A hop without pitch changes nothing of the tracking, but the reference keeps turning in
    // real time: were it held back, the next hop would read the missed turn as a burst of detune.
    const auto noPitchHop = [&]
    {
        if (oscFrequency > 0.0)
            oscPhase = std::fmod (oscPhase + oscFrequency * twoPi / demodSampleRate * hopSize, twoPi);
        return noPitch();
    };

    if (! pitch.hasPitch)
        return noPitchHop();

    const auto f = static_cast<double> (pitch.frequencyHz);
    const auto a4 = params.a4Hz;
    const auto t = params.transpose;

    // 1. Nearest note in the transposed scale, and the offset from it.
    if (! (f > 0.0) || ! std::isfinite (f) || ! (a4 > 0.0))
        return noPitchHop();

    const auto m = 12.0 * std::log2 (f / a4) + 69.0 - t;
    const auto note = static_cast<int> (std::round (m)); // halves away from zero

    if (note < 0)
        return noPitchHop();

    const auto offsetCents = static_cast<float> ((m - note) * 100.0);

    // 2. and 3. Median of the recent offsets, and the note with hysteresis.
    const auto median = pushAndMedian (offsetCents);
    const auto changed = trackNote (note, median);
    const auto tracked = stableNote;

    // 4. and 5. Reference oscillator at the tracked note's exact frequency.
    const auto target = a4 * std::pow (2.0, (tracked + t - 69) / 12.0);

    if (changed || tracked != oscNote)
    {
        oscNote = tracked;
        demodI = demodQ = 0.0;
        lastAngleValid = false;
        frequencySmoother = { static_cast<float> (f), true };
        centsSmoother = { 0.0f, true };
        lastCents = 0.0f;
    }

    targetFrequency = target;
    oscFrequency = std::max (target, 0.0);

    // 6. and 7. Mix the hop down against the oscillator; the angle's advance per hop is the offset.
    double offsetHz = 0.0;
    if (oscFrequency > 0.0)
    {
        const auto angle = demodulate (hop, hopSize);

        if (! lastAngleValid)
        {
            lastAngle = angle;
            lastAngleValid = true;
        }
        else
        {
            auto delta = angle - lastAngle;
            while (delta > pi)
                delta -= twoPi;
            while (delta < -pi)
                delta += twoPi;

            lastAngle = angle;
            const auto hopTime = static_cast<double> (hopSize) / demodSampleRate;
            offsetHz = hopTime > 0.0 ? delta / twoPi / hopTime : 0.0;
        }
    }

    // 8. Cents from the offset.
    float cents = 0.0f;
    if (target > 0.0 && target + offsetHz > 0.0)
        cents = std::clamp (static_cast<float> (1200.0 * std::log2 ((target + offsetHz) / target)), -maxCents, maxCents);

    // 9. Smoothing with the response time.
    const auto r = params.responseMs / 1000.0f;
    const auto smoothedCents = centsSmoother.process (cents, hopSeconds, std::clamp (r, 0.03f, 0.5f));
    lastCents = smoothedCents;
    const auto smoothedFrequency = frequencySmoother.process (static_cast<float> (f), hopSeconds, std::clamp (r, 0.03f, 1.0f));

    // 10. Steady: within half a cent long enough, and held until beyond a cent and a half.
    const auto a = std::abs (smoothedCents);
    if (! steadyState)
    {
        if (a < steadyEnterCents)
        {
            steadyTimeMs += hopSeconds * 1000.0f;
            if (steadyTimeMs >= steadyHoldMs)
                steadyState = true;
        }
        else
        {
            steadyTimeMs = 0.0f;
        }
    }
    else if (a > steadyLeaveCents)
    {
        steadyState = false;
        steadyTimeMs = 0.0f;
    }

    // 11. The result.
    TuningSnapshot s;
    s.frequencyHz = smoothedFrequency;
    s.cents = smoothedCents;
    s.clarity = pitch.clarity;
    s.noteNumber = oscNote;
    s.offsetHz = static_cast<float> (offsetHz);
    s.valid = true;
    s.steady = steadyState;
    return s;
}
