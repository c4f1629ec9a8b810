#pragma once

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <array>
#include <chrono>
#include <string>
#include <thread>

namespace testing_helpers
{
/** The parameter IDs in host order. */
inline const std::array<const char*, 10> parameterIds { "a4ref", "transpose", "response", "instrument", "gate",
                                                        "notelabel", "tuner_on", "mute", "steady_colour", "tuning" };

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

/** All raw values, in host order. */
inline std::array<float, parameterIds.size()> allRaw (TovrinStrobeAudioProcessor& p)
{
    std::array<float, parameterIds.size()> values {};
    for (size_t i = 0; i < parameterIds.size(); ++i)
        values[i] = getRaw (p, parameterIds[i]);
    return values;
}

/** Counts the live threads of this process whose operating-system name is exactly name
    (Linux keeps the first 15 characters of a thread's name). */
int countThreadsNamed (const std::string& name);

/** The name Linux shows for the analysis thread. */
inline const std::string analysisThreadName = "TovrinGrellAnal";

/** Polls a condition until it holds, for at most a minute: long enough for a loaded machine, and
    a test never depends on how soon it comes. */
template <typename Condition>
bool eventually (Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return condition();
}
} // namespace testing_helpers
