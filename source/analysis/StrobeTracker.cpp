#include "StrobeTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

/** Notes a partial of each other apart: the octave (2), the octave and a fifth (3), two octaves
    (4); 0 for any other interval. */
int partialMultiple (int interval) noexcept
{
    interval = std::abs (interval);
    return interval == 12 ? 2 : interval == 19 ? 3 : interval == 24 ? 4 : 0;
}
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
    resetTracking();
    lastCents = 0.0f;
    oscPhase = 0.0;
    lastAngle = 0.0;
    std::fill (std::begin (levelHistory), std::end (levelHistory), silentDb);
    levelHistoryPos = 0;
    hopsSinceAttack = 0;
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
    strobePartial = 1;
    hopsOnNote = 0;
    lastWindowLength = 0;
    hopsSinceMix = 0;
    rawCents = 0.0f;
    shownString = -1;
    shownTargetNote = -1;
    shownTargetHz = 0.0;
    shownSemitonesAway = 0;
    forgetStringPitch();
}

void StrobeTracker::forgetStringPitch() noexcept
{
    std::fill (std::begin (stringAngles), std::end (stringAngles), 0.0);
    std::fill (std::begin (stringPartialCents), std::end (stringPartialCents), 0.0);
    std::fill (std::begin (stringPartialAmplitude), std::end (stringPartialAmplitude), 0.0);
    lastStringWindowLength = 0;
    stringAnglesValid = false;
    stiffnessCross = stiffnessSpread = 0.0;
    stringCents = stringBeta = 0.0;
    stringPitchKnown = false;
    firstPartialSmoothed = firstPartialTravel = brightnessDb = 0.0;
    wanderHops = 0;
    wanderingHops = 0;
    readingFromString = false;
    takenOnBrightAttack = false;
    firstPartialJudgedFromHop = windowGrownHops;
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
    s.stringIndex = shownString;
    s.targetNote = shownTargetNote;
    s.targetHz = static_cast<float> (shownTargetHz);
    s.semitonesAway = shownSemitonesAway;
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

bool StrobeTracker::trackNote (int note, float medianCents, const float* frame, int frameSize, int hopSize, const HopParameters& params) noexcept
{
    if (stableNote < 0)
    {
        const auto own = ownNote (note, frame, frameSize, hopSize, params);
        if (own == undecided)
            return false;
        stableNote = candidateNote = own;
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
        const auto own = ownNote (candidateNote, frame, frameSize, hopSize, params);
        if (own == undecided)
        {
            candidateCount = noteChangeHops - 1; // asked again on the next hop
            return false;
        }
        candidateCount = 0;
        candidateNote = own;

        if (candidateNote == stableNote || ! partialChangeAllowed (stableNote, candidateNote, frame, frameSize, params))
        {
            candidateNote = stableNote;
            return false;
        }

        stableNote = candidateNote;
        return true;
    }

    return false;
}

StrobeTracker::PartialEvidence StrobeTracker::partialEvidence (int lower, int upper, const float* frame, int frameSize,
                                                               const HopParameters& params, double maxSeconds) const noexcept
{
    // The lower note is the string's when its partials that the upper note does not have (the third
    // and fifth below an octave; the second, fourth and fifth below an octave and a fifth ...) stand
    // beside the upper note's partials. Its fundamental may be weak or missing, and a thump or noise
    // left from the attack has no such partials.
    const auto multiple = partialMultiple (upper - lower);
    const auto lowerHz = noteFrequency (lower, params);
    const auto upperHz = noteFrequency (upper, params);
    const auto measure = [&] (double hz)
    {
        // As many whole periods as the frame holds, but no more than the strobe's own window: a
        // string well out of tune must still fall inside the main lobe.
        const auto periods = std::min ({ std::floor ((frameSize - 1) * hz / demodSampleRate), static_cast<double> (strobeMaxPeriods),
                                         std::floor (maxSeconds * hz) });
        if (periods < strobeMinPeriods || hz >= 0.5 * demodSampleRate)
            return StrobeMix {};
        const auto length = static_cast<int> (std::lround (periods * demodSampleRate / hz));
        return mix (frame, frameSize, length, hz, 0.0, demodSampleRate);
    };
    const auto amplitude = [] (const StrobeMix& m) { return m.weightSum > 0.0 ? std::hypot (m.i, m.q) / m.weightSum : 0.0; };

    // The upper note's own fundamental may be weak or missing too: it is judged by the stronger of
    // its first two partials.
    PartialEvidence e;
    const auto upperFundamental = measure (upperHz);
    e.upperAmplitude = std::max (amplitude (upperFundamental), amplitude (measure (2.0 * upperHz)));
    e.upperShare = upperFundamental.partialShare();
    for (int k = 2; k <= 5; ++k)
        if (multiple > 0 && k % multiple != 0)
            e.lowerOwnAmplitude = std::max (e.lowerOwnAmplitude, amplitude (measure (k * lowerHz)));
    return e;
}

bool StrobeTracker::partialChangeAllowed (int from, int to, const float* frame, int frameSize, const HopParameters& params) const noexcept
{
    if (partialMultiple (to - from) == 0)
        return true;

    // A new attack: the player has played another note.
    if (hopsSinceAttack <= noteChangeHops + 2)
        return true;

    // Without one, a ringing string only seems to jump to one of its partials, or below, as its
    // partials change balance (its fundamental fading, or an attack's thump dying away).
    const auto lowerPresent = partialEvidence (std::min (from, to), std::max (from, to), frame, frameSize, params).lowerPresent();
    return to < from ? lowerPresent : ! lowerPresent;
}

StrobeTracker::HopReading StrobeTracker::readHop (int note, const float* frame, int frameSize, int hopSize, int hopsBack,
                                                  const HopParameters& params) const noexcept
{
    // The strobe's own reading over one hop of the frame: the window that ends hopsBack hops before
    // the frame's end against the one a hop before it, mixed with the same reference. Both windows
    // lie after the last attack: one that straddles it reads the onset, not the note.
    HopReading r;
    const auto hz = noteFrequency (note, params);
    const auto end = frameSize - hopsBack * hopSize;
    if (hz >= 0.5 * demodSampleRate || end <= hopSize)
        return r;

    const auto available = std::min (end - hopSize, (hopsSinceAttack - hopsBack) * hopSize);
    const auto length = windowLength (hz, available, frameSize);
    if (length <= 0 || length > available)
    {
        // Too soon after the attack to read a drift: the power near the note is all there is to tell.
        const auto whole = windowLength (hz, end, frameSize);
        if (whole > 0 && whole <= end)
            r.share = mix (frame, end, whole, hz, 0.0, demodSampleRate).partialShare();
        return r;
    }

    const auto perSample = twoPi * hz / demodSampleRate;
    const auto newer = mix (frame, end, length, hz, -perSample * (frameSize - end), demodSampleRate);
    const auto older = mix (frame, end - hopSize, length, hz, -perSample * (frameSize - end + hopSize), demodSampleRate);
    const auto delta = std::remainder (std::atan2 (newer.q, newer.i) - std::atan2 (older.q, older.i), twoPi);
    const auto offsetHz = delta / twoPi * demodSampleRate / hopSize;
    r.share = newer.partialShare();
    r.cents = hz + offsetHz > 0.0 ? 1200.0 * std::log2 ((hz + offsetHz) / hz) : -1200.0;
    r.known = true;
    return r;
}

int StrobeTracker::ownNote (int note, const float* frame, int frameSize, int hopSize, const HopParameters& params) const noexcept
{
    // A thump or a hum from the attack can make the waveform repeat only every second or third
    // period of the string, and the detector then takes a note an octave (or an octave and a fifth)
    // below it. Before a note is taken, the one above it that carries the frame's partials is taken
    // instead when the lower one has none of its own, or when it has only weak ones and what lies
    // at its fundamental is not that note at all (the strobe cannot lock on it). Twice at most: two
    // octaves up.
    //
    // The strobe cannot lock on a note when it finds power near its fundamental but reads it beyond
    // a neighbour's distance, the same way, over each of the frame's last two hops. (A fundamental
    // that is merely missing leaves nothing there to read.)
    const auto cannotLock = [&] (int n, const HopReading& last)
    {
        if (! last.known || std::abs (last.cents) <= unlockedCents || last.share < unlockedShare)
            return false;
        const auto before = readHop (n, frame, frameSize, hopSize, 1, params);
        return before.known && std::abs (before.cents) > unlockedCents && (before.cents > 0.0) == (last.cents > 0.0);
    };
    const auto locks = [&] (int n)
    {
        const auto r = readHop (n, frame, frameSize, hopSize, 0, params);
        return r.known && std::abs (r.cents) <= maxCents;
    };

    // The highest note that qualifies: a string two octaves up also lacks the partials of the note
    // an octave up that are its own.
    for (int step = 0; step < 2; ++step)
    {
        // A fundamental of its own, that the strobe reads as this very note, settles it.
        const auto fundamental = readHop (note, frame, frameSize, hopSize, 0, params);
        const auto hasFundamental = fundamental.share >= unlockedShare;
        if (hasFundamental && fundamental.known && std::abs (fundamental.cents) <= unlockedCents)
            break;

        const auto seconds = std::max (ownNotePeriods / noteFrequency (note, params), ownNoteMinSeconds);
        auto raisedTo = note;
        for (const auto interval : { 12, 19, 24 })
        {
            const auto upper = note + interval;
            if (noteFrequency (upper, params) > PitchAnalyser::maxFrequencyHz)
                break;
            const auto e = partialEvidence (note, upper, frame, frameSize, params, seconds);
            if (e.upperShare < upperPartialShare)
                continue;
            if (! e.lowerPresent() || (interval == 12 && e.lowerOwnAmplitude < weakOwnPartialRatio * e.upperAmplitude && cannotLock (note, fundamental) && locks (upper)))
                raisedTo = upper;
        }
        if (raisedTo == note)
            break;

        // Power at the fundamental that cannot be read yet, so soon after the attack, may be the
        // string's own or a thump beside it: the note waits for the next hops to tell.
        if (hasFundamental && ! fundamental.known)
            return step == 0 ? undecided : note;
        note = raisedTo;
    }
    return note;
}

void StrobeTracker::noteHopLevel (const float* hop, int hopSize) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < hopSize; ++i)
        sum += static_cast<double> (hop[i]) * hop[i];

    const auto meanSquare = hopSize > 0 ? sum / hopSize : 0.0;
    const auto db = meanSquare > 1.0e-12 && std::isfinite (meanSquare) ? static_cast<float> (10.0 * std::log10 (meanSquare)) : silentDb;
    // An attack is a rise well above the quietest of the recent hops that is still going on (a
    // level that merely holds after a rise is the note ringing).
    const auto quietest = *std::min_element (std::begin (levelHistory), std::end (levelHistory));
    const auto previous = levelHistory[(levelHistoryPos + levelHistoryLength - 1) % levelHistoryLength];

    if (db > silentDb && db >= quietest + attackRiseDb && db > previous + attackStillRisingDb)
        hopsSinceAttack = 0;
    else if (hopsSinceAttack < 1000000)
        ++hopsSinceAttack;

    levelHistory[levelHistoryPos] = db;
    levelHistoryPos = (levelHistoryPos + 1) % levelHistoryLength;
}

double StrobeTracker::noteFrequency (int note, const HopParameters& params) const noexcept
{
    return params.a4Hz * std::pow (2.0, (note + params.transpose - 69) / 12.0);
}

double StrobeMix::partialShare() const noexcept
{
    const auto power = weightSum * weightedPower;
    return power > 1.0e-30 ? 2.0 * (i * i + q * q) / power : 0.0;
}

// Built for AVX2 as well, picked at load time where the processor has it: the same operations, so
// the same sums to the last bit, four lanes at once instead of two.
__attribute__ ((target_clones ("avx2", "default")))
StrobeMix StrobeTracker::mix (const float* frame, int end, int length, double frequencyHz, double phaseAtEnd,
                              double sampleRate) noexcept
{
    StrobeMix m;
    if (length <= 0 || end < length || sampleRate <= 0.0)
        return m;

    // The reference, e^(-i phase), turned sample by sample from the window's first sample on; the
    // window, sin^4 (pi (j + 1/2) / length) = ((1 - cos (2 pi (j + 1/2) / length)) / 2)^2, from a
    // second rotation. Both in double precision: over a few thousand steps they stay exact to
    // far better than a thousandth of a cent. Eight interleaved lanes in two vectors of four
    // (sample j in lane j % 8, each lane turned eight steps at a time) keep the rotations and the
    // sums from waiting on one another.
    using Vector = double __attribute__ ((vector_size (4 * sizeof (double))));
    constexpr int width = 4, vectors = 2, lanes = width * vectors;
    const auto increment = twoPi * frequencyHz / sampleRate;
    const auto startPhase = phaseAtEnd - increment * length;
    const auto windowStep = twoPi / length;

    Vector refRe[vectors], refIm[vectors], winRe[vectors], winIm[vectors];
    Vector sumI[vectors] = {}, sumQ[vectors] = {}, sumW[vectors] = {}, sumP[vectors] = {};
    for (int v = 0; v < vectors; ++v)
    {
        for (int k = 0; k < width; ++k)
        {
            const auto lane = v * width + k;
            refRe[v][k] = std::cos (startPhase + increment * lane);
            refIm[v][k] = -std::sin (startPhase + increment * lane);
            winRe[v][k] = std::cos (windowStep * (lane + 0.5));
            winIm[v][k] = std::sin (windowStep * (lane + 0.5));
        }
    }
    const auto stepRe = std::cos (increment * lanes), stepIm = -std::sin (increment * lanes);
    const auto winStepRe = std::cos (windowStep * lanes), winStepIm = std::sin (windowStep * lanes);

    const auto* x = frame + (end - length);
    int j = 0;
    for (; j + lanes <= length; j += lanes)
    {
        for (int v = 0; v < vectors; ++v)
        {
            const auto* in = x + j + v * width;
            const Vector s { in[0], in[1], in[2], in[3] };
            const auto oneMinusCos = 1.0 - winRe[v];
            const auto w = 0.25 * oneMinusCos * oneMinusCos;
            const auto ws = w * s;
            sumI[v] += ws * refRe[v];
            sumQ[v] += ws * refIm[v];
            sumW[v] += w;
            sumP[v] += ws * s;

            const auto nextRefRe = refRe[v] * stepRe - refIm[v] * stepIm;
            refIm[v] = refRe[v] * stepIm + refIm[v] * stepRe;
            refRe[v] = nextRefRe;
            const auto nextWinRe = winRe[v] * winStepRe - winIm[v] * winStepIm;
            winIm[v] = winRe[v] * winStepIm + winIm[v] * winStepRe;
            winRe[v] = nextWinRe;
        }
    }

    // The last samples, fewer than a lane each, from the lanes where they fall.
    double i = 0.0, q = 0.0, weights = 0.0, power = 0.0;
    for (int lane = 0; j + lane < length; ++lane)
    {
        const auto v = lane / width, k = lane % width;
        const auto s = static_cast<double> (x[j + lane]);
        const auto oneMinusCos = 1.0 - winRe[v][k];
        const auto w = 0.25 * oneMinusCos * oneMinusCos;
        i += w * s * refRe[v][k];
        q += w * s * refIm[v][k];
        weights += w;
        power += w * s * s;
    }

    for (int v = 0; v < vectors; ++v)
    {
        for (int k = 0; k < width; ++k)
        {
            i += sumI[v][k];
            q += sumQ[v][k];
            weights += sumW[v][k];
            power += sumP[v][k];
        }
    }

    m.i = i;
    m.q = q;
    m.weightSum = weights;
    m.weightedPower = power;
    m.length = length;
    return m;
}

int StrobeTracker::windowLength (double frequencyHz, int available, int frameSize) const noexcept
{
    if (! (frequencyHz > 0.0))
        return 0;

    const auto period = demodSampleRate / frequencyHz;
    auto periods = std::clamp (static_cast<int> (std::floor (strobeWindowSeconds * frequencyHz)), strobeMinPeriods, strobeMaxPeriods);
    const auto fitting = static_cast<int> (std::floor (available / period));
    if (fitting < periods)
        periods = std::max (strobeMinPeriods, fitting);

    return std::clamp (static_cast<int> (std::lround (periods * period)), 1, frameSize);
}

TuningSnapshot StrobeTracker::process (const PitchEstimate& pitch, const float* frame, int frameSize, int hopSize,
                                       float hopSeconds, const HopParameters& params) noexcept
{
    const auto* hop = frame + (frameSize - hopSize);
    noteHopLevel (hop, hopSize);

    // The reference keeps turning in real time, in hops without pitch too: were it held back, the
    // next hop would read the missed turn as a burst of detune.
    if (oscFrequency > 0.0)
        oscPhase = std::fmod (oscPhase + oscFrequency * twoPi / demodSampleRate * hopSize, twoPi);
    hopsSinceMix = std::min (hopsSinceMix + 1, maxHopsBetweenMixes + 1);

    if (! pitch.hasPitch)
        return noPitch();

    auto f = static_cast<double> (pitch.frequencyHz);
    const auto a4 = params.a4Hz;
    const auto t = params.transpose;

    // 1. Nearest note in the transposed scale, and the offset from it.
    if (! (f > 0.0) || ! std::isfinite (f) || ! (a4 > 0.0))
        return noPitch();

    const auto m = 12.0 * std::log2 (f / a4) + 69.0 - t;
    auto note = static_cast<int> (std::round (m)); // halves away from zero

    if (note < 0)
        return noPitch();

    const auto offsetCents = static_cast<float> ((m - note) * 100.0);

    // A pitch the detector is less sure of only keeps the shown note measured: on that note, or an
    // octave of it (the same string, its partials changing balance), it counts as the shown note;
    // anything else is no pitch.
    if (pitch.clarity < PitchAnalyser::clarityThreshold && ! pitch.brightAttack)
    {
        if (stableNote < 0)
            return noPitch();

        const auto interval = note - stableNote;
        if (interval == 12 || interval == -12 || interval == 24 || interval == -24)
        {
            note = stableNote;
            f = std::ldexp (f, -interval / 12); // the shown note's own frequency
        }
        else if (std::abs (static_cast<float> (interval * 100) + offsetCents) > noteChangeDistanceCents)
            return noPitch();
    }

    // 2. and 3. Median of the recent offsets, and the note with hysteresis.
    const auto median = pushAndMedian (offsetCents);
    const auto changed = trackNote (note, median, frame, frameSize, hopSize, params);
    const auto tracked = stableNote;
    if (tracked < 0)
        return noPitch(); // the first note is not told yet

    // A hop whose pitch lies a partial away from the note shown (the detector an octave off on a
    // string it has been told apart from) gives the shown note's frequency.
    if (const auto multiple = partialMultiple (tracked - note); multiple != 0)
        f = tracked > note ? f * multiple : f / multiple;

    // 4. and 5. Reference oscillator at the tracked note's exact frequency; in a tuning, at the
    // target of the note's string, once the pitch lies within the strobe's reach of it.
    auto target = noteFrequency (tracked, params);
    const auto string = tunings::stringForNote (params.strings, tracked);
    auto stringTarget = 0.0;
    auto semitonesAway = 0;
    auto awayCents = 0.0;

    if (string >= 0)
    {
        const auto index = static_cast<size_t> (string);
        stringTarget = tunings::targetHz (params.strings.notes[index], params.strings.offsetsCents[index], a4, t);
        awayCents = 1200.0 * std::log2 (f / stringTarget);
        const auto withinReach = string == shownString && shownSemitonesAway == 0;
        if (std::abs (awayCents) < (withinReach ? stringLeaveCents : stringReachCents))
            target = stringTarget;
        else
            semitonesAway = std::max (1, static_cast<int> (std::lround (std::abs (awayCents) / 100.0))) * (awayCents < 0.0 ? -1 : 1);
    }

    const auto stringChanged = string != shownString || semitonesAway != shownSemitonesAway;
    shownString = string;
    shownTargetNote = string >= 0 ? params.strings.notes[static_cast<size_t> (string)] : -1;
    shownTargetHz = stringTarget;
    shownSemitonesAway = semitonesAway;
    bool retuned = false;

    if (changed || tracked != oscNote || stringChanged)
    {
        oscNote = tracked;
        demodI = demodQ = 0.0;
        lastAngleValid = false;
        lastWindowLength = 0;
        strobePartial = 1;
        hopsOnNote = 0;
        frequencySmoother = { static_cast<float> (f), true };
        centsSmoother = { 0.0f, true };
        lastCents = 0.0f;
        // A new note has not been measured yet: the old one's steady state is not its own.
        steadyState = false;
        steadyTimeMs = 0.0f;
        forgetStringPitch();
        // A note taken on a distorted string's bright attack is read from its upper partials from
        // the start (its partial 1 is the beating cluster), and partial 1 is judged, and the
        // string's stiffness followed, only once the attack has left the frame: the attack is no
        // measure of either.
        takenOnBrightAttack = pitch.brightAttack;
        readingFromString = takenOnBrightAttack;
        firstPartialJudgedFromHop = takenOnBrightAttack ? windowGrownHops + frameSize / hopSize : windowGrownHops;
    }
    else
    {
        hopsOnNote = std::min (hopsOnNote + 1, maxHopsOnNote);
        retuned = std::abs (target - targetFrequency) > 1.0e-9 * target;
    }

    targetFrequency = target;
    oscFrequency = std::max (target, 0.0);

    // 6. and 7. Mix the frame's newest samples down against the reference; the angle's advance
    // per hop is the offset.
    // Whether this hop measured the offset: on the hop that takes a new note the reading starts at
    // 0 by design; on any other hop without a valid last angle (after a gap) there is nothing new.
    auto measured = changed;
    double offsetHz = 0.0;
    if (oscFrequency > 0.0)
    {
        const auto fs = demodSampleRate;
        // After a note change the window grows hop by hop from the newest one, so that it does not
        // straddle the old note (or the silence before the first) longer than it must: a window
        // cut short by the note's start loses its nulls.
        const auto available = (hopsOnNote + 1) * hopSize;
        const auto maxLength = frameSize - hopSize;
        const auto mixPartial = [&] (int partial, int end, int length)
        {
            const auto phaseAtEnd = partial * (oscPhase - oscFrequency * twoPi / fs * (frameSize - end));
            return mix (frame, end, length, partial * oscFrequency, phaseAtEnd, fs);
        };
        const auto lengthFor = [&] (int partial)
        { return std::min (maxLength, windowLength (partial * oscFrequency, available, frameSize)); };

        // The fundamental is mixed first. When it carries next to none of the window's power (a
        // missing fundamental, or one faded away) the second partial, which carries the same tuning,
        // turns the strobe instead, until the fundamental is back well above that bar.
        auto length = lengthFor (1);
        auto current = mixPartial (1, frameSize, length);
        const auto share = current.partialShare();
        const auto windowHasSignal = current.weightedPower > silentPower * current.weightSum;
        const auto secondInRange = 2.0 * oscFrequency < 0.45 * fs;
        const auto partial = (windowHasSignal && secondInRange
                              && share < (strobePartial == 2 ? fundamentalBackShare : missingPartialShare))
                                 ? 2
                                 : 1;

        if (partial == 2)
        {
            length = lengthFor (2);
            current = mixPartial (2, frameSize, length);
        }

        const auto switched = partial != strobePartial;
        strobePartial = partial;

        if (hopsSinceMix > maxHopsBetweenMixes)
            lastAngleValid = stringAnglesValid = false;
        if (retuned)
            stringAnglesValid = false;

        // A new reference (another A4 or partial): the last window measured again against it, so
        // that the reading goes on without a jolt.
        if ((retuned || switched) && lastAngleValid)
        {
            if (lastWindowLength > 0 && hopsSinceMix == 1)
            {
                const auto previous = mixPartial (strobePartial, frameSize - hopSize, lastWindowLength);
                lastAngle = std::atan2 (previous.q, previous.i);
            }
            else
            {
                lastAngleValid = false; // that window has left the frame: measure afresh
            }
        }

        demodI = current.i;
        demodQ = current.q;
        const auto angle = std::atan2 (demodQ, demodI);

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
            // The window's centre lies (length + 1) / 2 samples before the frame's end; it moved by
            // the hops since the last mix, less any growth of the window.
            const auto shiftSamples = hopsSinceMix * hopSize - 0.5 * (length - lastWindowLength);
            offsetHz = shiftSamples > 0.0 ? delta / twoPi * fs / shiftSamples / strobePartial : 0.0;
            measured = shiftSamples > 0.0;
        }

        // The string's own pitch from its upper partials, each mixed under the fundamental's
        // window (whole periods of the fundamental: nulls at every other partial).
        const auto fundamentalLength = strobePartial == 1 ? length : lengthFor (1);
        readStringPitch (frame, frameSize, fundamentalLength,
                         hopsSinceMix * hopSize - 0.5 * (fundamentalLength - lastStringWindowLength), f, hopSeconds);

        lastWindowLength = length;
        hopsSinceMix = 0;
    }

    // 8. Cents from the offset. Where partial 1 wanders while the string is bright with the
    // partials distortion gives it, the string's pitch from its upper partials stands for it.
    if (measured && hopsOnNote >= firstPartialJudgedFromHop && strobePartial == 1 && stringPitchKnown && target > 0.0 && target + offsetHz > 0.0)
        judgeFirstPartial (target + offsetHz, hopSeconds);
    if (strobePartial != 1)
        readingFromString = false;

    if (readingFromString && measured)
    {
        if (stringPitchKnown)
            offsetHz = target * (std::exp2 (stringCents / 1200.0) - 1.0);
        else
            measured = false; // no reading of the string this hop: the last one holds
    }

    float cents = 0.0f;
    if (target > 0.0 && target + offsetHz > 0.0)
        cents = std::clamp (static_cast<float> (1200.0 * std::log2 ((target + offsetHz) / target)), -maxCents, maxCents);
    // Beyond the strobe's reach of the string's target the reading stands at the end of its range,
    // the way to turn, and the strobe turns at that speed.
    if (semitonesAway != 0)
    {
        cents = awayCents < 0.0 ? -maxCents : maxCents;
        offsetHz = stringTarget * (std::exp2 (cents / 1200.0) - 1.0);
        centsSmoother = { cents, true };
    }
    rawCents = cents;

    // 9. Smoothing with the response time.
    const auto r = params.responseMs / 1000.0f;
    const auto smoothedCents = measured ? centsSmoother.process (cents, hopSeconds, std::clamp (r, 0.03f, 0.5f)) : lastCents;
    lastCents = smoothedCents;
    const auto smoothedFrequency = frequencySmoother.process (static_cast<float> (f), hopSeconds, std::clamp (r, 0.03f, 1.0f));

    // 10. Steady: the strobe's own reading and the smoothed one both within half a cent long
    // enough (the smoothed one alone would count a glide in from 0 after a note change), and held
    // until the smoothed reading is beyond a cent and a half.
    const auto a = std::abs (smoothedCents);
    if (! measured)
    {
        // Nothing measured: the steady state stays as it was.
    }
    else if (! steadyState)
    {
        if (a < steadyEnterCents && std::abs (cents) < steadyEnterCents)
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
    s.steady = steadyState && semitonesAway == 0;
    s.stringIndex = shownString;
    s.targetNote = shownTargetNote;
    s.targetHz = static_cast<float> (shownTargetHz);
    s.semitonesAway = shownSemitonesAway;
    return s;
}

void StrobeTracker::readStringPitch (const float* frame, int frameSize, int length, double shiftSamples, double expectedHz,
                                     float hopSeconds) noexcept
{
    const auto fs = demodSampleRate;
    const auto canCompare = stringAnglesValid && shiftSamples > 0.0 && expectedHz > 0.0;
    const auto top = std::min (maxStringPartial, static_cast<int> (stringPartialsTopOfRate * fs / oscFrequency));
    double strongest = 0.0;
    upperPartialsShare = 0.0;

    for (int k = 2; k <= maxStringPartial; ++k)
    {
        stringPartialCents[k] = stringPartialAmplitude[k] = 0.0;
        if (k > top || length <= 0)
            continue;

        const auto m = mix (frame, frameSize, length, k * oscFrequency, k * oscPhase, fs);
        const auto angle = std::atan2 (m.q, m.i);
        stringPartialAmplitude[k] = m.weightSum > 0.0 ? 2.0 * std::sqrt (m.i * m.i + m.q * m.q) / m.weightSum : 0.0;
        upperPartialsShare += m.partialShare();

        if (canCompare)
        {
            // The turn since the last mix, taken nearest to what the detector's frequency predicts:
            // an upper partial of a note far off turns by more than half a cycle per hop.
            const auto expected = twoPi * k * (expectedHz - oscFrequency) * shiftSamples / fs;
            auto delta = angle - stringAngles[k] - expected;
            delta -= twoPi * std::round (delta / twoPi);
            delta += expected;
            const auto hz = oscFrequency + delta / twoPi * fs / shiftSamples / k;
            if (hz > 0.0)
                stringPartialCents[k] = 1200.0 * std::log2 (hz / oscFrequency);
            else
                stringPartialAmplitude[k] = 0.0;
        }
        stringAngles[k] = angle;
        strongest = std::max (strongest, stringPartialAmplitude[k]);
    }

    lastStringWindowLength = length;
    stringAnglesValid = length > 0;
    stringPitchKnown = false;
    if (! canCompare || ! (strongest > 0.0))
        return;

    // f_k / k = f0 sqrt (1 + B k^2): in cents from the note, c_k = c_1 + beta (k^2 - 1) to first
    // order in B. A partial's frequency is measured about as well in Hz at any k, so its cents
    // divided by k are k times as sure: each partial weighs k^2 (times its power, up to the full
    // weight). This hop's partials give the mean; the slope comes from the spread of the partials
    // of the recent hops about their own hop's mean, so that the string's pitch moving from hop
    // to hop does not pass for stiffness.
    double weights[maxStringPartial + 1] {};
    for (int k = 2; k <= maxStringPartial; ++k)
    {
        const auto a = stringPartialAmplitude[k];
        if (a >= stringPartialFloor * strongest)
            weights[k] = k * k * std::min (1.0, a * a / (stringPartialFullWeight * stringPartialFullWeight * strongest * strongest));
    }

    double sumW = 0.0, sumX = 0.0, sumY = 0.0;
    int used = 0;
    for (int k = 2; k <= maxStringPartial; ++k)
    {
        const auto w = weights[k];
        if (w <= 0.0)
            continue;
        sumW += w;
        sumX += w * (k * k - 1);
        sumY += w * stringPartialCents[k];
        ++used;
    }
    if (used < 2)
        return;

    const auto meanX = sumX / sumW, meanY = sumY / sumW;
    // While a bright attack is in the frame its short windows tell no stiffness (the slope they
    // give runs several times too high, and would be followed for a second): the string is read as
    // harmonic until the attack has left the frame, and its stiffness is followed from then on.
    if (brightAttackInFrame())
    {
        stringCents = meanY;
        stringPitchKnown = std::isfinite (stringCents);
        stringBeta = 0.0;
        return;
    }

    double cross = 0.0, spread = 0.0;
    for (int k = 2; k <= maxStringPartial; ++k)
    {
        const auto w = weights[k];
        if (w <= 0.0)
            continue;
        const auto x = (k * k - 1) - meanX;
        cross += w * x * (stringPartialCents[k] - meanY);
        spread += w * x * x;
    }

    const auto share = 1.0 - std::exp (-static_cast<double> (hopSeconds) / stringStiffnessSeconds);
    if (! (stiffnessSpread > 0.0))
    {
        stiffnessCross = cross / sumW;
        stiffnessSpread = spread / sumW;
    }
    else
    {
        stiffnessCross += share * (cross / sumW - stiffnessCross);
        stiffnessSpread += share * (spread / sumW - stiffnessSpread);
    }

    const auto beta = stiffnessSpread > 0.0 ? std::max (0.0, stiffnessCross / stiffnessSpread) : 0.0;
    stringCents = meanY - beta * meanX;
    stringPitchKnown = std::isfinite (stringCents);
    stringBeta = beta;
}

void StrobeTracker::judgeFirstPartial (double firstPartialHz, float hopSeconds) noexcept
{
    ++wanderHops;
    const auto shareOf = [hopSeconds] (float seconds) { return 1.0 - std::exp (-static_cast<double> (hopSeconds) / seconds); };

    // Of partials 5 and up only those that follow the string (noise at their frequencies turns any
    // way it likes, and a noisy clean string is no bright one).
    double lower = 0.0, upper = 0.0;
    for (int k = 2; k <= 4; ++k)
        lower = std::max (lower, stringPartialAmplitude[k]);
    for (int k = 5; k <= maxStringPartial; ++k)
        if (std::abs (stringPartialCents[k] - stringCents - stringBeta * (k * k - 1)) < followingPartialCents)
            upper = std::max (upper, stringPartialAmplitude[k]);
    const auto brightness = lower > 0.0 ? 20.0 * std::log10 (std::max (upper / lower, 1.0e-6)) : -120.0;
    // The brightness from a running mean over the first hops; the travel from none, so that it
    // rises only as partial 1 keeps travelling.
    brightnessDb += std::max (shareOf (firstPartialWanderSeconds), 1.0 / wanderHops) * (brightness - brightnessDb);

    if (wanderHops == 1)
    {
        firstPartialSmoothed = firstPartialHz;
        return;
    }

    const auto step = shareOf (firstPartialSmoothSeconds) * (firstPartialHz - firstPartialSmoothed);
    firstPartialSmoothed += step;
    firstPartialTravel += shareOf (firstPartialWanderSeconds) * (std::abs (step) / hopSeconds - firstPartialTravel);

    if (wanderHops < wanderJudgedAfterHops)
        return;

    // In once partial 1 has wandered for a while. A distorted string stays so for the note, though
    // its partial 1 may hold still between its wanderings: out only once the string has lost the
    // brightness distortion gives it.
    if (readingFromString)
    {
        readingFromString = brightnessDb > distortedBrightnessDb - brightnessHysteresisDb;
        return;
    }

    const auto wandering = brightnessDb > distortedBrightnessDb && firstPartialTravel > firstPartialWanderTravel
                           && upperPartialsShare > distortedPartialsShare;
    wanderingHops = wandering ? wanderingHops + 1 : 0;
    readingFromString = wanderingHops >= distortedAfterHops;
    if (readingFromString)
        wanderingHops = 0;
}
