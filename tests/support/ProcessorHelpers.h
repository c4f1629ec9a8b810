#pragma once

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <array>
#include <string>

namespace testing_helpers
{
/** The nine parameter IDs in host order. */
inline const std::array<const char*, 9> parameterIds { "a4ref", "transpose", "response", "instrument", "gate",
                                                       "notelabel", "tuner_on", "mute", "steady_colour" };

/** Sets a parameter to a value in its own units, as a host or an attachment would. */
inline void setRaw (TovrinStrobeAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getRaw (TovrinStrobeAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** All nine raw values, in host order. */
inline std::array<float, 9> allRaw (TovrinStrobeAudioProcessor& p)
{
    std::array<float, 9> values {};
    for (size_t i = 0; i < parameterIds.size(); ++i)
        values[i] = getRaw (p, parameterIds[i]);
    return values;
}

/** Counts the live threads of this process. */
int countThreads();
} // namespace testing_helpers
