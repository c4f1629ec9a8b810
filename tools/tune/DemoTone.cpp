#include "DemoTone.h"

#include "NoteNames.h"
#include "common/ToneSynth.h"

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

juce::AudioBuffer<float> DemoTone::render() const
{
    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::plucked;
    tone.frequencyHz = frequencyHz();
    tone.amplitude = peakAmplitude;

    const auto numSamples = static_cast<int> (std::llround (seconds * sampleRate));
    const auto samples = tonesynth::render (tone, sampleRate, numSamples);

    juce::AudioBuffer<float> buffer (juce::jmax (1, numChannels), numSamples);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto gain = channel == 0 ? 1.0f : secondChannelGain;
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, gain * samples[static_cast<size_t> (i)]);
    }

    return buffer;
}

std::string DemoTone::describe() const
{
    char text[160];
    std::snprintf (text, sizeof (text), "%s %+.1f cents (%.3f Hz), %.0f Hz, %s, %.1f s",
                   NoteNames::name (noteNumber, false).c_str(), cents, frequencyHz(), sampleRate,
                   numChannels == 1 ? "mono" : "stereo", seconds);
    return text;
}
