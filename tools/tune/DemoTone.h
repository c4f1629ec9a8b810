#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

/** The demo: a plucked string of known pitch, synthesised with the same tone generator the tests
    measure against. Its pitch is set against A4 = 440 Hz, whatever reference the tuner uses. */
struct DemoTone
{
    int noteNumber = 45; ///< A2
    double cents = 3.0;  ///< detune from the equal-tempered note
    double sampleRate = 48000.0;
    int numChannels = 1; ///< 1 or 2; the second channel carries the same string a little quieter
    double seconds = 4.0;

    /** The frequency of the string's fundamental in Hz. */
    double frequencyHz() const;

    /** The samples. */
    juce::AudioBuffer<float> render() const;

    /** "A2 +3.0 cents (110.191 Hz), 48000 Hz, mono, 4.0 s". */
    std::string describe() const;
};
