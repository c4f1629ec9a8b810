#include "TunerAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr float gateOffDb = -89.5f;
constexpr float gateDisabledDb = -150.0f;
/** Beyond any transposition a host may set: bounds the conversion to a whole number. */
constexpr float maxTranspose = 48.0f;
/** So long after an attack a note on a mains harmonic is not taken for hum... */
constexpr double humHoldOffSeconds = 1.0;
/** ...nor while the frame's level lies more than this under its loudest of the last second. */
constexpr float dyingAwayDb = 1.5f;
/** Hum found: so long, what is left of it in the frame may stand over the gate. */
constexpr double humSettleSeconds = 0.5;
/** A pitch this clear is one note, whatever else its partials may look like. */
constexpr float oneNoteClarity = 0.9f;
/** A bright attack's newest half frame gives the first note from this clarity on... */
constexpr float brightAttackClarity = 0.7f;
/** ...when the frequency its power centres on (meanPowerFrequency) is at least this many times
    the pitch and this high. Clipping spreads a string's power over many partials: a distorted
    guitar's attack lies at 12 to 20 times its pitch and above 1 kHz, a clean guitar's under 10
    times, a slapped or popped bass string's, bright as it is, under 700 Hz. */
constexpr double brightTimesPitch = 11.0;
constexpr double brightMinHz = 900.0;

/** The frequency a stretch's power centres on, from the power of its first difference against
    its own: a first difference weighs a tone at w by |1 - e^-jw|^2 = 4 sin^2 (w / 2). */
double meanPowerFrequency (const float* samples, int count, double rate) noexcept
{
    double power = 0.0, slopePower = 0.0;
    for (int i = 1; i < count; ++i)
    {
        const auto slope = static_cast<double> (samples[i]) - samples[i - 1];
        power += static_cast<double> (samples[i]) * samples[i];
        slopePower += slope * slope;
    }
    if (! (power > 0.0) || ! std::isfinite (slopePower))
        return 0.0;
    return rate / pi * std::asin (std::min (1.0, 0.5 * std::sqrt (slopePower / power)));
}
} // namespace

void TunerAnalysis::prepare (double rate)
{
    analysisRate = rate > 0.0 ? rate : 11025.0;
    hopSize = defaultHopSize;
    historyBuffer.assign (static_cast<size_t> (historyCapacity), 0.0f);
    hopBuffer.assign (static_cast<size_t> (hopSize), 0.0f);
    detectionFrame.assign (static_cast<size_t> (historyCapacity), 0.0f);
    humFreeFrame.assign (static_cast<size_t> (historyCapacity / 2), 0.0f);
    dcBlocker.prepare (analysisRate);
    humCanceller.prepare (analysisRate);
    tracker.prepare (analysisRate);
    strum.prepare (analysisRate, hopSize);
    lastFiniteParameters = {};
    lastPitchHz = 0.0;
    humWasPresent = false;
    shownMayBeHumHops = 0;
    frameLevels.fill (-120.0f);
    lastFrameLevelDb = -120.0f;
}

void TunerAnalysis::reconfigure()
{
    analysisSize = defaultAnalysisSize;
    writeIndex = 0;
    analyser.prepare (analysisSize, analysisRate);
    onsetAnalyser.prepare (analysisSize / 2, analysisRate);
    tracker.resetTracking();
}

const float* TunerAnalysis::rawFrame() const noexcept
{
    return historyBuffer.data() + writeIndex;
}

const float* TunerAnalysis::frame() const noexcept
{
    return detectionFrame.data() + writeIndex;
}

TuningSnapshot TunerAnalysis::restartFrame() noexcept
{
    std::fill (historyBuffer.begin(), historyBuffer.end(), 0.0f);
    std::fill (detectionFrame.begin(), detectionFrame.end(), 0.0f);
    dcBlocker.reset();
    humCanceller.reset();
    lastPitchHz = 0.0;
    humWasPresent = false;
    shownMayBeHumHops = 0;
    frameLevels.fill (-120.0f);
    lastFrameLevelDb = -120.0f;
    tracker.prepare (analysisRate);
    strum.reset();
    shownStrumString = -1;
    strumInTuneHops = 0;
    return tracker.noPitch();
}

HopParameters TunerAnalysis::makeHopParameters (float a4Raw, float transposeRaw, float gateRaw, float responseRaw) noexcept
{
    HopParameters p;
    p.a4Hz = a4Raw;
    p.transpose = std::isfinite (transposeRaw) ? static_cast<int> (std::round (std::clamp (transposeRaw, -maxTranspose, maxTranspose))) : 0;
    p.gateDb = gateRaw <= gateOffDb ? gateDisabledDb : gateRaw;
    p.responseMs = responseRaw;
    return p;
}

HopParameters TunerAnalysis::readHopParameters (float a4Raw, float transposeRaw, float gateRaw, float responseRaw) noexcept
{
    const auto finite = [] (float raw, float& last)
    {
        if (std::isfinite (raw))
            last = raw;
        return last;
    };
    auto& last = lastFiniteParameters;
    return makeHopParameters (finite (a4Raw, last.a4), finite (transposeRaw, last.transpose),
                              finite (gateRaw, last.gate), finite (responseRaw, last.response));
}

TuningSnapshot TunerAnalysis::processHop (const HopParameters& params) noexcept
{
    // The new hop goes in twice, at its place in the ring and one frame further on, so that the
    // frame always lies in one piece; in the detection frame, without the input's offset.
    const auto added = sizeof (float) * static_cast<size_t> (hopSize);
    const auto at = static_cast<size_t> (writeIndex);
    const auto mirror = at + static_cast<size_t> (analysisSize);
    std::memcpy (historyBuffer.data() + at, hopBuffer.data(), added);
    std::memcpy (historyBuffer.data() + mirror, hopBuffer.data(), added);

    auto* newest = detectionFrame.data() + at;
    std::memcpy (newest, hopBuffer.data(), added);
    dcBlocker.process (newest, hopSize);
    // A note is not to be taken for hum: one played a moment ago (within the hold-off after its
    // attack), or one still dying away (hum holds its level).
    const auto attackAgo = tracker.hopsSinceAttack * hopSize / analysisRate;
    const auto loudestLevel = *std::max_element (frameLevels.begin(), frameLevels.end());
    const auto dyingAway = loudestLevel - lastFrameLevelDb > dyingAwayDb;
    // The detector's pitch, or without one the note shown (at the strobe's own reading).
    const auto shownHz = lastPitchHz > 0.0 || tracker.stableNote < 0 || tracker.targetFrequency <= 0.0
                             ? lastPitchHz
                             : tracker.targetFrequency * std::pow (2.0, tracker.rawCents / 1200.0);
    // How long the note has sounded: since it was taken (the tracker may see its attack again
    // once hum is taken out of the frame), and half a second before, while it was being taken.
    const auto noteAge = tracker.stableNote >= 0 ? tracker.hopsOnNote * hopSize / analysisRate + 0.5 : attackAgo;
    // Whether a strum rings: as the strum analysis found it on the hop before (it runs on the hop
    // the canceller hands on).
    humCanceller.analyseHop (newest, hopSize, shownHz, attackAgo >= humHoldOffSeconds && ! dyingAway, std::max (attackAgo, noteAge),
                             strum.numMeasured >= StrumAnalyser::minStrumStrings);
    std::memcpy (detectionFrame.data() + mirror, newest, added);

    writeIndex = (writeIndex + hopSize) % analysisSize;
    const auto* samples = frame();

    // With hum present, the frame is read with the hum taken out, and no louder than what is left
    // of the hum it holds no pitch; without hum, exactly as it is.
    auto gateDb = params.gateDb;
    const auto humPresent = humCanceller.humPresent();
    const auto humJustFound = humPresent && ! humWasPresent;
    if (humJustFound)
    {
        tracker.chooseStrobePartialAfresh();
        shownMayBeHumHops = static_cast<int> (std::ceil (humSettleSeconds * analysisRate / hopSize));
    }
    else if (! humPresent)
    {
        shownMayBeHumHops = 0;
    }
    humWasPresent = humPresent;
    if (humPresent)
    {
        humCanceller.removeHum (samples, humFreeFrame.data(), analysisSize);
        samples = humFreeFrame.data();
        gateDb = std::max (gateDb, static_cast<float> (humCanceller.humLevelDb() + HumCanceller::residualDb));
    }

    // Once a note is shown, a less clear pitch may keep it measured (the tracker decides).
    const auto minClarity = tracker.stableNote >= 0 ? StrobeTracker::holdClarity : PitchAnalyser::clarityThreshold;
    auto pitch = analyser.detect (samples, gateDb, minClarity);

    // Hum found a moment ago, and nothing but what is left of it in the frame: the note shown was
    // the hum's own, and goes. What is left may take a few hops to fall under the gate, while the
    // model of hum found early in the stream settles.
    if (shownMayBeHumHops > 0 && pitch.levelDb < gateDb)
    {
        tracker.resetTracking();
        shownMayBeHumHops = 0;
    }
    shownMayBeHumHops = std::max (0, shownMayBeHumHops - 1);

    // A new note, not yet clear over the whole frame: the newest half may be clear about the same
    // period already, while the attack is in the frame's older half. A distorted string's attack
    // stays less clear for longer (its partial 1 beats as a cluster, its partials come and go); a
    // half frame as bright as only distortion makes it is taken at a lower clarity, while the
    // attack is anywhere in the frame.
    const auto half = analysisSize / 2;
    const auto sinceAttack = static_cast<long long> (tracker.hopsSinceAttack) * hopSize;
    if (! pitch.hasPitch && pitch.unclearHz > 0.0f && tracker.stableNote < 0 && sinceAttack < analysisSize)
    {
        auto onset = onsetAnalyser.detect (samples + half, gateDb, brightAttackClarity);
        constexpr float samePeriodCents = 30.0f;
        const auto samePeriod = onset.hasPitch && std::abs (1200.0f * std::log2 (onset.frequencyHz / pitch.unclearHz)) < samePeriodCents;
        if (samePeriod && onset.clarity >= PitchAnalyser::clarityThreshold && sinceAttack < half)
            pitch = onset;
        else if (samePeriod && isBright (samples + half, half, onset.frequencyHz))
        {
            onset.brightAttack = true;
            pitch = onset;
        }
    }

    lastPitchHz = pitch.hasPitch ? pitch.frequencyHz : 0.0;
    lastFrameLevelDb = pitch.levelDb;
    frameLevels[static_cast<size_t> (frameLevelIndex)] = pitch.levelDb;
    frameLevelIndex = (frameLevelIndex + 1) % static_cast<int> (frameLevels.size());
    const auto hopSeconds = static_cast<float> (hopSize) / static_cast<float> (analysisRate);
    auto snapshot = tracker.process (pitch, samples, analysisSize, hopSize, hopSeconds, params);

    // The strum hears the hop as the detector does: without its offset, and without the hum while
    // there is hum. In the chromatic scale it only listens for attacks. Nothing under the gate is
    // shown, and one clear periodic note (a distorted string, whose harmonics fall on other
    // strings' partials) is no strum.
    const auto* strumHop = humPresent ? humFreeFrame.data() + analysisSize - hopSize : newest;
    const auto strumStrings = strum.processHop (strumHop, params);
    if (strumStrings >= StrumAnalyser::minStrumStrings && pitch.levelDb >= gateDb && ! isOneNote (strum, snapshot))
        showStrum (params, snapshot);
    else
    {
        shownStrumString = -1;
        strumInTuneHops = 0;
    }

    return snapshot;
}

bool TunerAnalysis::isBright (const float* samples, int count, double pitchHz) const noexcept
{
    const auto meanHz = meanPowerFrequency (samples, count, analysisRate);
    return meanHz >= brightMinHz && meanHz >= brightTimesPitch * pitchHz;
}

bool TunerAnalysis::isOneNote (const StrumAnalyser& strumReadings, const TuningSnapshot& snapshot) noexcept
{
    // A clear pitch, no lower than the lowest string (a chord of open strings may repeat at a
    // period far below them all), whose harmonics account for every string measured.
    if (! snapshot.valid || snapshot.clarity < oneNoteClarity || ! (snapshot.frequencyHz > 0.0f))
        return false;

    auto lowest = std::numeric_limits<double>::max();
    for (const auto& r : strumReadings.readings)
        if (r.targetHz > 0.0)
            lowest = std::min (lowest, r.targetHz);
    if (snapshot.frequencyHz < 0.97 * lowest)
        return false;

    for (const auto& r : strumReadings.readings)
    {
        if (! r.measured)
            continue;
        const auto harmonic = r.targetHz / snapshot.frequencyHz;
        if (harmonic < 0.97 || std::abs (1200.0 * std::log2 (harmonic / std::round (harmonic))) > 30.0)
            return false;
    }
    return true;
}

void TunerAnalysis::showStrum (const HopParameters& params, TuningSnapshot& snapshot) noexcept
{
    snapshot.strum = true;
    snapshot.measuredStrings = 0;
    const auto& readings = strum.readings;
    const auto centsOf = [&readings] (int s) { return std::abs (readings[static_cast<size_t> (s)].cents); };
    int furthest = -1;

    for (int s = 0; s < params.strings.numStrings && s < tunings::maxStrings; ++s)
    {
        const auto& r = readings[static_cast<size_t> (s)];
        snapshot.stringCents[static_cast<size_t> (s)] = r.measured ? static_cast<float> (r.cents) : 0.0f;
        if (! r.measured)
            continue;

        snapshot.measuredStrings |= 1u << s;
        if (furthest < 0 || centsOf (s) > centsOf (furthest))
            furthest = s;
    }

    // The string held for restringing is the one shown while it rings; else the string furthest
    // out, which keeps its place until another is clearly further out, so that the note and the
    // strobe do not flit between strings about as far out as each other.
    constexpr double switchCents = 0.5;
    const auto held = params.strings.heldString;
    if (snapshot.isStringMeasured (held))
        furthest = held;
    else if (snapshot.isStringMeasured (shownStrumString) && centsOf (shownStrumString) > centsOf (furthest) - switchCents)
        furthest = shownStrumString;
    shownStrumString = furthest;

    const auto& shown = readings[static_cast<size_t> (furthest)];
    const auto note = params.strings.notes[static_cast<size_t> (furthest)];
    snapshot.valid = true;
    // The detector sees no one pitch in a chord: the strum's own confidence is the share of the
    // strings it measures.
    snapshot.clarity = static_cast<float> (strum.numMeasured) / static_cast<float> (std::max (1, params.strings.numStrings));
    snapshot.noteNumber = note;
    snapshot.stringIndex = furthest;
    snapshot.targetNote = note;
    snapshot.targetHz = static_cast<float> (shown.targetHz);
    snapshot.frequencyHz = static_cast<float> (shown.frequencyHz);
    snapshot.offsetHz = static_cast<float> (shown.frequencyHz - shown.targetHz);
    const auto maxCents = static_cast<double> (StrobeTracker::maxCents);
    snapshot.cents = static_cast<float> (std::clamp (shown.cents, -maxCents, maxCents));
    snapshot.semitonesAway = 0;
    // Steady: every string measured as close as the single string's lamp asks, for as long.
    auto allInTune = true;
    for (int s = 0; s < params.strings.numStrings && s < tunings::maxStrings; ++s)
        allInTune = allInTune && (! snapshot.isStringMeasured (s) || centsOf (s) <= StrobeTracker::steadyEnterCents);
    strumInTuneHops = allInTune ? strumInTuneHops + 1 : 0;
    snapshot.steady = strumInTuneHops * hopSize >= StrobeTracker::steadyHoldMs * 0.001 * analysisRate;
}
