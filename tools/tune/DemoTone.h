#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The demo: a plucked string of known pitch, synthesised with the same tone generator the tests
    measure against, or a strum of a tuning's strings, each of known pitch. Pitches are set
    against A4 = 440 Hz, whatever reference the tuner uses. */
struct DemoTone
{
    int noteNumber = 45; ///< A2
    double cents = 3.0;  ///< detune from the equal-tempered note
    double sampleRate = 48000.0;
    int numChannels = 1; ///< 1 or 2; the second channel carries the same audio a little quieter
    double seconds = 4.0;

    /** A strum in place of the single string: the strings' notes, lowest first (none for no
        strum), and each one's detune from its equal-tempered note, or nothing for a string left
        silent. */
    std::vector<int> strumNotes;
    std::vector<std::optional<double>> strumCents;
    /** The strum's strikes, levels, stiffness and pluck positions come from this seed. */
    static constexpr std::uint32_t strumSeed = 1;

    bool isStrum() const noexcept { return ! strumNotes.empty(); }

    /** The frequency of the string's fundamental in Hz. */
    double frequencyHz() const;

    /** The samples. */
    juce::AudioBuffer<float> render() const;

    /** "A2 +3.0 cents (110.191 Hz), 48000 Hz, mono, 4.0 s", or for a strum
        "strum of E2 +0.0 c, A2 +0.0 c, D3 +3.0 c, G3 silent, ..., 48000 Hz, mono, 4.0 s". */
    std::string describe() const;
};
