#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

/** Parameter IDs and the value-to-text rules of the host parameters. */
namespace ParameterIds
{
    inline constexpr const char* a4Ref = "a4ref";
    inline constexpr const char* transpose = "transpose";
    inline constexpr const char* response = "response";
    inline constexpr const char* instrument = "instrument";
    inline constexpr const char* gate = "gate";
    inline constexpr const char* noteLabel = "notelabel";
    inline constexpr const char* tunerOn = "tuner_on";
    inline constexpr const char* mute = "mute";
    inline constexpr const char* steadyColour = "steady_colour";
    inline constexpr const char* tuning = "tuning";
} // namespace ParameterIds

namespace ParameterText
{
    /** "440.0 Hz": one decimal place. */
    juce::String a4Ref (float hz);
    /** "+7 semis", "-1 semi", "0 semis". */
    juce::String transpose (int semitones);
    /** "500 ms": rounded to the nearest millisecond. */
    juce::String response (float ms);
    /** "Off" at -89.5 dB and below, else "-60.0 dB". */
    juce::String gate (float db);
} // namespace ParameterText

/** The gate turns off at this level and below. */
inline constexpr float gateOffThresholdDb = -89.5f;

/** A switch is on when its raw value is above one half. */
inline bool isSwitchOn (const std::atomic<float>* raw) noexcept
{
    return raw != nullptr && raw->load (std::memory_order_relaxed) > 0.5f;
}

/** A choice's index is its raw value truncated toward zero; 0 (the default of every choice) for a
    value that is not a number. */
inline int choiceIndex (float raw) noexcept
{
    if (! std::isfinite (raw))
        return 0;

    constexpr float beyondAnyChoice = 1.0e6f;
    return static_cast<int> (std::clamp (raw, -beyondAnyChoice, beyondAnyChoice));
}
