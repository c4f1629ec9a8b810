#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

/** Audio for the tuner to hear: a recording read from disk, or the demo tone in memory. */
struct AudioInput
{
    std::string name;
    double sampleRate = 0.0;
    int numChannels = 0; ///< channels in the source
    juce::int64 lengthInSamples = 0;

    /** Said before the reading when the file is not what its header claims; empty otherwise. */
    std::string notice;

    /** Reads numSamples frames from start into the first numDestChannels channels of the source.
        Returns false on a read error. */
    std::function<bool (float* const* dest, int numDestChannels, juce::int64 start, int numSamples)> read;

    /** The channels the tuner listens to: a mono source as mono, anything else as its first two. */
    int channelsUsed() const noexcept { return juce::jlimit (1, 2, numChannels); }
    double seconds() const noexcept { return sampleRate > 0.0 ? static_cast<double> (lengthInSamples) / sampleRate : 0.0; }
};

/** An input, or the one-line reason why there is none. */
struct OpenedInput
{
    std::optional<AudioInput> input;
    std::string error;
};

/** Opens a WAV, AIFF or FLAC file. */
OpenedInput openAudioFile (const std::string& path);

/** Wraps samples held in memory. */
AudioInput makeBufferInput (juce::AudioBuffer<float> buffer, double sampleRate, std::string name);
