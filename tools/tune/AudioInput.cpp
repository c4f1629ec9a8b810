#include "AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
/** A format whose samples take a fixed number of bytes each, so the file size bounds the length. */
bool isUncompressed (juce::AudioFormatManager& manager, const juce::AudioFormatReader& reader)
{
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        if (auto* format = manager.getKnownFormat (i); format->getFormatName() == reader.getFormatName())
            return ! format->isCompressed();

    return false;
}
} // namespace

OpenedInput openAudioFile (const std::string& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));

    if (file.isDirectory())
        return { std::nullopt, "cannot read " + path + ": it is a folder" };

    if (! file.existsAsFile())
        return { std::nullopt, "cannot open " + path + ": no such file" };

    auto manager = std::make_shared<juce::AudioFormatManager>();
    manager->registerBasicFormats();

    std::shared_ptr<juce::AudioFormatReader> reader (manager->createReaderFor (file));

    if (reader == nullptr)
    {
        if (! file.hasReadAccess())
            return { std::nullopt, "cannot read " + path + ": permission denied" };

        return { std::nullopt, "cannot read " + path + ": not a WAV, AIFF or FLAC file" };
    }

    if (reader->numChannels < 1)
        return { std::nullopt, "cannot read " + path + ": it holds no audio channel" };

    if (! std::isfinite (reader->sampleRate) || reader->sampleRate < 1.0)
        return { std::nullopt, "cannot read " + path + ": its sample rate is not usable" };

    AudioInput input;
    input.name = path;
    input.sampleRate = reader->sampleRate;
    input.numChannels = static_cast<int> (reader->numChannels);
    input.lengthInSamples = std::max<juce::int64> (0, reader->lengthInSamples);

    // A damaged header can claim far more samples than the file holds; the reader would make up
    // the difference as silence, for hours.
    if (isUncompressed (*manager, *reader) && reader->bitsPerSample > 0)
    {
        const auto bytesPerFrame = static_cast<juce::int64> ((reader->bitsPerSample + 7) / 8) * reader->numChannels;
        input.lengthInSamples = std::min (input.lengthInSamples, file.getSize() / bytesPerFrame);
    }

    input.read = [manager, reader] (float* const* dest, int numDestChannels, juce::int64 start, int numSamples)
    {
        return reader->read (dest, numDestChannels, start, numSamples);
    };

    return { std::move (input), {} };
}

AudioInput makeBufferInput (juce::AudioBuffer<float> buffer, double sampleRate, std::string name)
{
    auto samples = std::make_shared<juce::AudioBuffer<float>> (std::move (buffer));

    AudioInput input;
    input.name = std::move (name);
    input.sampleRate = sampleRate;
    input.numChannels = samples->getNumChannels();
    input.lengthInSamples = samples->getNumSamples();
    input.read = [samples] (float* const* dest, int numDestChannels, juce::int64 start, int numSamples)
    {
        for (int channel = 0; channel < numDestChannels; ++channel)
            juce::FloatVectorOperations::copy (dest[channel], samples->getReadPointer (channel, static_cast<int> (start)), numSamples);
        return true;
    };

    return input;
}
