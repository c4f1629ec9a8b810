#include "TunerAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float gateOffDb = -89.5f;
constexpr float gateDisabledDb = -150.0f;
} // namespace

void TunerAnalysis::prepare (double rate)
{
    analysisRate = rate > 0.0 ? rate : 11025.0;
    hopSize = defaultHopSize;
    historyBuffer.assign (static_cast<size_t> (historyCapacity), 0.0f);
    hopBuffer.assign (static_cast<size_t> (hopSize), 0.0f);
    detectionFrame.assign (static_cast<size_t> (historyCapacity), 0.0f);
    dcBlocker.prepare (analysisRate);
    tracker.prepare (analysisRate);
}

void TunerAnalysis::reconfigure()
{
    analysisSize = defaultAnalysisSize;
    analyser.prepare (analysisSize, analysisRate);
    onsetAnalyser.prepare (analysisSize / 2, analysisRate);
    tracker.resetTracking();
}

void TunerAnalysis::restartFrame() noexcept
{
    std::fill (historyBuffer.begin(), historyBuffer.end(), 0.0f);
    std::fill (detectionFrame.begin(), detectionFrame.end(), 0.0f);
    dcBlocker.reset();
    tracker.restartPhase();
}

HopParameters TunerAnalysis::makeHopParameters (float a4Raw, float transposeRaw, float gateRaw, float responseRaw) noexcept
{
    HopParameters p;
    p.a4Hz = a4Raw;
    p.transpose = static_cast<int> (std::round (transposeRaw));
    p.gateDb = gateRaw <= gateOffDb ? gateDisabledDb : gateRaw;
    p.responseMs = responseRaw;
    return p;
}

TuningSnapshot TunerAnalysis::processHop (const HopParameters& params) noexcept
{
    // Slide both frames by one hop and append the new samples, in the detection frame without
    // their offset.
    const auto kept = sizeof (float) * static_cast<size_t> (analysisSize - hopSize);
    const auto added = sizeof (float) * static_cast<size_t> (hopSize);
    auto* history = historyBuffer.data();
    std::memmove (history, history + hopSize, kept);
    std::memcpy (history + analysisSize - hopSize, hopBuffer.data(), added);

    auto* frame = detectionFrame.data();
    auto* newest = frame + analysisSize - hopSize;
    std::memmove (frame, frame + hopSize, kept);
    std::memcpy (newest, hopBuffer.data(), added);
    dcBlocker.process (newest, hopSize);

    // Once a note is shown, a less clear pitch may keep it measured (the tracker decides).
    const auto minClarity = tracker.stableNote >= 0 ? StrobeTracker::holdClarity : PitchAnalyser::clarityThreshold;
    auto pitch = analyser.detect (frame, params.gateDb, minClarity);

    const auto half = analysisSize / 2;
    const auto sinceAttack = static_cast<long long> (tracker.hopsSinceAttack) * hopSize;
    if (! pitch.hasPitch && pitch.unclearHz > 0.0f && tracker.stableNote < 0 && sinceAttack < half)
    {
        const auto onset = onsetAnalyser.detect (frame + half, params.gateDb, PitchAnalyser::clarityThreshold);
        constexpr float samePeriodCents = 30.0f;
        if (onset.hasPitch && std::abs (1200.0f * std::log2 (onset.frequencyHz / pitch.unclearHz)) < samePeriodCents)
            pitch = onset;
    }

    const auto hopSeconds = static_cast<float> (hopSize) / static_cast<float> (analysisRate);
    return tracker.process (pitch, frame, analysisSize, hopSize, hopSeconds, params);
}
