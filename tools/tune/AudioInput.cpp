#include "AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstdio>

namespace
{
/** WAV and AIFF keep the channel count in 16 bits; a reader that takes them as signed makes
    32768 and more into huge numbers. */
constexpr juce::int64 largestChannelCount = 0xffff;

/** The largest channel count the readers take correctly. */
constexpr juce::int64 channelsReadRight = 0x7fff;

/** The format that made the reader. */
juce::AudioFormat* formatOf (juce::AudioFormatManager& manager, const juce::AudioFormatReader& reader)
{
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        if (auto* format = manager.getKnownFormat (i); format->getFormatName() == reader.getFormatName())
            return format;

    return nullptr;
}

struct FlacCount
{
    juce::int64 claimed = 0; ///< the header's count; 0 when it gives none
    juce::int64 frames = 0;  ///< the frames decoded
};

/** The frames a FLAC file really holds, counted by decoding it all, beside the count its header
    claims. Nothing when the file cannot be decoded to its end. */
std::optional<FlacCount> countFlacFrames (const juce::File& file)
{
    const auto onFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
    {
        static_cast<FlacCount*> (data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto onMetadata = [] (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
            static_cast<FlacCount*> (data)->claimed = static_cast<juce::int64> (metadata->data.stream_info.total_samples);
    };
    const auto onError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (FLAC__stream_decoder_new(),
                                                                                         &FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        return std::nullopt;

    FlacCount count;
    if (FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), onFrame, onMetadata, onError, &count)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;

    const auto decoded = FLAC__stream_decoder_process_until_end_of_stream (decoder.get())
                         && FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;
    FLAC__stream_decoder_finish (decoder.get());

    return decoded ? std::optional<FlacCount> (count) : std::nullopt;
}

std::string secondsText (juce::int64 frames, double sampleRate)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.2f s", static_cast<double> (frames) / sampleRate);
    return text;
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

    // A count beyond 16 bits can only be a 16-bit one taken as signed: give it as the file has it.
    auto channels = static_cast<juce::int64> (reader->numChannels);
    if (channels > largestChannelCount)
        channels &= largestChannelCount;

    if (channels < 1)
        return { std::nullopt, "cannot read " + path + ": it holds no audio channel" };

    if (channels > channelsReadRight)
        return { std::nullopt, "cannot read " + path + ": it declares " + std::to_string (channels)
                                   + " channels, more than the " + std::to_string (channelsReadRight) + " this tool reads" };

    if (! std::isfinite (reader->sampleRate) || reader->sampleRate < 1.0)
        return { std::nullopt, "cannot read " + path + ": its sample rate is not usable" };

    // A header's length is a claim, which a damaged or hostile file can make up: hours of silence
    // the reader would invent, or a count past 2^31 frames that a 32-bit field hands back negative.
    // The work is set by what the file really holds.
    auto claimed = reader->lengthInSamples;
    if (claimed < 0)
        claimed &= 0xffffffff;

    auto length = claimed;

    auto* format = formatOf (*manager, *reader);

    if (dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr)
    {
        const auto counted = countFlacFrames (file);
        if (! counted)
            return { std::nullopt, "cannot read " + path + ": the FLAC stream cannot be decoded to its end" };
        // The reader keeps only part of a long count; the header's own is the claim to report.
        if (counted->claimed > 0)
            claimed = counted->claimed;
        length = std::min (claimed, counted->frames);
    }
    else if (format != nullptr && ! format->isCompressed() && reader->bitsPerSample > 0)
    {
        // Each sample takes a fixed number of bytes, so the file's size bounds the length.
        const auto bytesPerFrame = static_cast<juce::int64> ((reader->bitsPerSample + 7) / 8) * channels;
        length = std::min (length, file.getSize() / bytesPerFrame);
    }
    else
    {
        return { std::nullopt, "cannot read " + path + ": its length cannot be checked" };
    }

    AudioInput input;
    input.name = path;
    input.sampleRate = reader->sampleRate;
    input.numChannels = static_cast<int> (channels);
    input.lengthInSamples = length;

    if (length < claimed)
        input.notice = "the header of " + path + " claims " + secondsText (claimed, reader->sampleRate) + "; the file holds "
                       + secondsText (length, reader->sampleRate) + ", which is what is read";

    reader->lengthInSamples = length;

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
