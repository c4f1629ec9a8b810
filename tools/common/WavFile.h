#pragma once

// A minimal reader of 16-bit PCM WAV files for the command-line tools and their tests: whatever
// the number of channels, the samples come back as one mono channel, the channels averaged.
// Header-only, no JUCE.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wavfile
{
struct Audio
{
    bool ok = false;
    std::string error;          ///< why the file could not be read, when ok is false
    double sampleRate = 0.0;
    int channels = 0;           ///< channels in the file (the samples are their average)
    std::vector<float> samples; ///< mono, full scale at +-1
};

/** Reads a WAV file already in memory. Chunks other than "fmt " and "data" are passed over. */
inline Audio parse (const std::vector<std::uint8_t>& bytes)
{
    Audio audio;
    const auto fail = [&audio] (const char* why)
    {
        audio.error = why;
        return audio;
    };
    const auto u16 = [&bytes] (size_t at)
    { return static_cast<std::uint32_t> (bytes[at] | (bytes[at + 1] << 8)); };
    const auto u32 = [&] (size_t at)
    { return u16 (at) | (u16 (at + 2) << 16); };
    const auto tagIs = [&bytes] (size_t at, const char* tag)
    { return std::string (bytes.begin() + static_cast<long> (at), bytes.begin() + static_cast<long> (at) + 4) == tag; };

    if (bytes.size() < 12 || ! tagIs (0, "RIFF") || ! tagIs (8, "WAVE"))
        return fail ("not a RIFF WAVE file");

    int bitsPerSample = 0;
    size_t dataAt = 0, dataBytes = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const size_t size = u32 (at + 4);
        const auto body = at + 8;
        if (tagIs (at, "fmt ") && size >= 16 && body + 16 <= bytes.size())
        {
            const auto format = u16 (body);
            // 0xfffe (extensible) keeps the PCM sub-format in its first two bytes at offset 24.
            const auto pcm = format == 1 || (format == 0xfffe && size >= 40 && body + 26 <= bytes.size() && u16 (body + 24) == 1);
            if (! pcm)
                return fail ("not PCM");
            audio.channels = static_cast<int> (u16 (body + 2));
            audio.sampleRate = static_cast<double> (u32 (body + 4));
            bitsPerSample = static_cast<int> (u16 (body + 14));
        }
        else if (tagIs (at, "data"))
        {
            dataAt = body;
            dataBytes = std::min (size, bytes.size() - body); // a file cut short keeps what it has
            break;
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }

    if (audio.channels <= 0 || audio.sampleRate <= 0.0)
        return fail ("no format chunk");
    if (bitsPerSample != 16)
        return fail ("not 16-bit");
    if (dataAt == 0)
        return fail ("no data chunk");

    const auto channels = static_cast<size_t> (audio.channels);
    const auto frames = dataBytes / (2 * channels);
    audio.samples.resize (frames);
    for (size_t frame = 0; frame < frames; ++frame)
    {
        double sum = 0.0;
        for (size_t c = 0; c < channels; ++c)
            sum += static_cast<std::int16_t> (u16 (dataAt + 2 * (frame * channels + c)));
        audio.samples[frame] = static_cast<float> (sum / (32768.0 * static_cast<double> (channels)));
    }
    audio.ok = true;
    return audio;
}

/** Reads a 16-bit PCM WAV file. */
inline Audio read (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        Audio audio;
        audio.error = "cannot open " + path;
        return audio;
    }
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return parse (bytes);
}
} // namespace wavfile
