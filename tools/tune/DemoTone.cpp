/*
 * Synthesises the demo audio in memory and describes it in one line of text. A demo with strum
 * notes goes through the strum synthesiser, and one without goes through the plucked tone
 * generator; either way the result is a mono signal that is fitted to the requested length and
 * then copied to each channel. The description is built from the same fields as the sound, so the
 * settings must not change between the two calls if they are to agree.
 */
#include "DemoTone.h"

#include "NoteNames.h"
#include "common/StrumSynth.h"
#include "common/ToneSynth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace
{
/** The second channel hears the string as if panned a little to the left. */
constexpr float secondChannelGain = 0.8f;
constexpr double peakAmplitude = 0.5;
} // namespace

double DemoTone::frequencyHz() const
{
    return tonesynth::noteFrequency (noteNumber, cents);
}

namespace
{
/** The strum, clean, its strings at their notes' equal-tempered frequencies (A4 = 440 Hz). */
std::vector<float> renderStrum (const DemoTone& demo)
{
    // The cap keeps the loops within the fixed-size targets array. strumCents is indexed alongside
    // strumNotes, so it needs an entry for each note.
    const auto numStrings = std::min (static_cast<int> (demo.strumNotes.size()), strumsynth::maxStrings);
    std::array<double, strumsynth::maxStrings> targets {};
    for (int i = 0; i < numStrings; ++i)
        targets[static_cast<size_t> (i)] = tonesynth::noteFrequency (demo.strumNotes[static_cast<size_t> (i)], 0.0);

    constexpr double cleanSnrDb = 200.0; // no noise
    // The fixed seed makes the strum repeatable from run to run. The loop below must follow this
    // call, because it overwrites which strings are struck and their detunes with the demo's own.
    auto strum = strumsynth::randomStrum (targets.data(), numStrings, DemoTone::strumSeed, cleanSnrDb);
    for (int i = 0; i < numStrings; ++i)
    {
        auto& string = strum.strings[static_cast<size_t> (i)];
        const auto& cents = demo.strumCents[static_cast<size_t> (i)];
        string.struck = cents.has_value();
        string.detuneCents = cents.value_or (0.0);
    }

    // The synthesiser scales its peak to 0.5, the single string's peak too.
    return strumsynth::render (strum, demo.sampleRate, demo.seconds);
}
} // namespace

juce::AudioBuffer<float> DemoTone::render() const
{
    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::plucked;
    tone.frequencyHz = frequencyHz();
    tone.amplitude = peakAmplitude;

    const auto numSamples = static_cast<int> (std::llround (seconds * sampleRate));
    auto samples = isStrum() ? renderStrum (*this) : tonesynth::render (tone, sampleRate, numSamples);
    // The strum is rendered from a duration rather than a sample count, so its length is forced to
    // numSamples here, cut or padded with silence; the copy below reads exactly that many.
    samples.resize (static_cast<size_t> (numSamples), 0.0f);

    juce::AudioBuffer<float> buffer (juce::jmax (1, numChannels), numSamples);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        // With a peak of 0.5 in the first channel, the second peaks at 0.8 * 0.5 = 0.4.
        const auto gain = channel == 0 ? 1.0f : secondChannelGain;
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, gain * samples[static_cast<size_t> (i)]);
    }

    return buffer;
}

std::string DemoTone::describe() const
{
    if (isStrum())
    {
        std::string strings;
        for (size_t i = 0; i < strumNotes.size(); ++i)
        {
            char item[48];
            const auto& detune = strumCents[i];
            if (detune)
                std::snprintf (item, sizeof (item), "%s %+.1f c, ", NoteNames::name (strumNotes[i], false).c_str(), *detune);
            else
                std::snprintf (item, sizeof (item), "%s silent, ", NoteNames::name (strumNotes[i], false).c_str());
            strings += item;
        }

        char text[96];
        std::snprintf (text, sizeof (text), "%.0f Hz, %s, %.1f s", sampleRate, numChannels == 1 ? "mono" : "stereo", seconds);
        // Each string's item ends in a comma and a space, so the format text can follow directly.
        return "strum of " + strings + text;
    }

    char text[160];
    std::snprintf (text, sizeof (text), "%s %+.1f cents (%.3f Hz), %.0f Hz, %s, %.1f s",
                   NoteNames::name (noteNumber, false).c_str(), cents, frequencyHz(), sampleRate,
                   numChannels == 1 ? "mono" : "stereo", seconds);
    return text;
}
