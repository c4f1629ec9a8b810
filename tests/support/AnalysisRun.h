#pragma once

// Drives the analysis as the analysis thread does, without the processor: samples already at the
// analysis rate, one snapshot a hop.
#include "analysis/TunerAnalysis.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace testing_helpers
{
/** Every whole hop of samples through a fresh analysis at analysisRate, with the default settings,
    the given response and the given strings of a tuning (none: the chromatic scale). afterHop, if
    given, sees the analysis after every hop, for what the snapshot does not carry. */
inline std::vector<TuningSnapshot> analyseHops (const std::vector<float>& samples, double analysisRate, float responseMs,
                                                const tunings::StringSet& strings = {},
                                                const std::function<void (const TunerAnalysis&)>& afterHop = {})
{
    TunerAnalysis analysis;
    analysis.prepare (analysisRate);
    analysis.reconfigure();
    auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, -90.0f, responseMs);
    params.strings = strings;

    std::vector<TuningSnapshot> snapshots;
    const auto hop = static_cast<size_t> (analysis.hopSize);
    for (size_t start = 0; start + hop <= samples.size(); start += hop)
    {
        std::copy_n (samples.begin() + static_cast<long> (start), analysis.hopSize, analysis.hopBuffer.begin());
        snapshots.push_back (analysis.processHop (params));
        if (afterHop)
            afterHop (analysis);
    }
    return snapshots;
}
} // namespace testing_helpers
