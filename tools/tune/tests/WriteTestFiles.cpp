// Writes the awkward recordings that tovrin-tune must cope with, byte by byte, without JUCE, so
// that the reader is checked against files it did not write itself.
//
//   nan_burst.wav       48 kHz mono 32-bit float, 5 s: a plucked A2 3 cents sharp, with 50 ms
//                       each of NaN, +infinity and -infinity from 0.8 s on
//   empty.wav           48 kHz mono 16-bit with no samples at all
//   three_channels.wav  48 kHz 16-bit, 4 s: a plucked D3 5 cents flat on the first two channels,
//                       a louder steady G4 on the third
//   low_rate.wav        8 kHz mono 16-bit, 5 s: a plucked E2 6 cents sharp
//   truncated.wav       48 kHz mono 16-bit: 4 s of a plucked A2 3 cents sharp, in a header that
//                       claims some 6 hours
//
// Usage: tovrin_tune_testfiles FOLDER

#include "common/ToneSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

constexpr std::uint16_t pcmFormat = 1;
constexpr std::uint16_t floatFormat = 3;
constexpr std::uint32_t wavHeaderBytesAfterRiffSize = 36; // "WAVE", the fmt chunk, the data chunk header

void put16 (std::ofstream& out, std::uint16_t v)
{
    const char bytes[] = { static_cast<char> (v & 0xff), static_cast<char> (v >> 8) };
    out.write (bytes, 2);
}

void put32 (std::ofstream& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.put (static_cast<char> ((v >> shift) & 0xff));
}

/** A canonical 44-byte-header WAV. claimedDataBytes, when given, goes into the data chunk's size in
    place of the true size. */
bool writeWav (const std::string& path, std::uint32_t sampleRate, const Channels& channels, std::uint16_t format,
               std::uint32_t claimedDataBytes = 0)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;

    const auto numChannels = static_cast<std::uint16_t> (channels.size());
    const auto numFrames = channels.empty() ? size_t { 0 } : channels.front().size();
    const std::uint16_t bytesPerSample = format == floatFormat ? 4 : 2;
    const auto blockAlign = static_cast<std::uint16_t> (numChannels * bytesPerSample);
    const auto dataBytes = static_cast<std::uint32_t> (numFrames * blockAlign);
    const auto sizeInHeader = claimedDataBytes != 0 ? claimedDataBytes : dataBytes;

    out.write ("RIFF", 4);
    put32 (out, wavHeaderBytesAfterRiffSize + sizeInHeader);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    put32 (out, 16);
    put16 (out, format);
    put16 (out, numChannels);
    put32 (out, sampleRate);
    put32 (out, sampleRate * blockAlign);
    put16 (out, blockAlign);
    put16 (out, static_cast<std::uint16_t> (8 * bytesPerSample));
    out.write ("data", 4);
    put32 (out, sizeInHeader);

    for (size_t i = 0; i < numFrames; ++i)
    {
        for (const auto& channel : channels)
        {
            if (format == floatFormat)
            {
                std::uint32_t bits;
                static_assert (sizeof (bits) == sizeof (float));
                std::memcpy (&bits, &channel[i], sizeof (bits));
                put32 (out, bits);
            }
            else
            {
                constexpr float fullScale = 32767.0f;
                const auto clipped = std::fmax (-1.0f, std::fmin (1.0f, channel[i]));
                put16 (out, static_cast<std::uint16_t> (static_cast<std::int16_t> (std::lround (clipped * fullScale))));
            }
        }
    }

    return static_cast<bool> (out);
}

std::vector<float> pluck (int note, double cents, double rate, double seconds, double amplitude = 0.5)
{
    tonesynth::Tone tone;
    tone.kind = tonesynth::Kind::plucked;
    tone.frequencyHz = tonesynth::noteFrequency (note, cents);
    tone.amplitude = amplitude;
    return tonesynth::render (tone, rate, static_cast<int> (std::lround (rate * seconds)));
}

std::vector<float> scaled (std::vector<float> samples, float gain)
{
    for (auto& s : samples)
        s *= gain;
    return samples;
}

void overwrite (std::vector<float>& samples, double rate, double fromSeconds, double seconds, float value)
{
    const auto from = static_cast<size_t> (std::lround (fromSeconds * rate));
    const auto to = std::min (samples.size(), static_cast<size_t> (std::lround ((fromSeconds + seconds) * rate)));
    for (auto i = from; i < to; ++i)
        samples[i] = value;
}

constexpr int noteA2 = 45, noteE2 = 40, noteD3 = 50, noteG4 = 67;
constexpr double rate48k = 48000.0;
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }

    const std::string folder = argv[1];
    bool ok = true;

    {
        auto samples = pluck (noteA2, 3.0, rate48k, 5.0);
        constexpr double burstSeconds = 0.05;
        overwrite (samples, rate48k, 0.8, burstSeconds, std::numeric_limits<float>::quiet_NaN());
        overwrite (samples, rate48k, 0.8 + burstSeconds, burstSeconds, std::numeric_limits<float>::infinity());
        overwrite (samples, rate48k, 0.8 + 2 * burstSeconds, burstSeconds, -std::numeric_limits<float>::infinity());
        ok = writeWav (folder + "/nan_burst.wav", 48000, { samples }, floatFormat) && ok;
    }

    ok = writeWav (folder + "/empty.wav", 48000, { std::vector<float>() }, pcmFormat) && ok;

    {
        const auto string = pluck (noteD3, -5.0, rate48k, 4.0);
        tonesynth::Tone loud;
        loud.frequencyHz = tonesynth::noteFrequency (noteG4);
        loud.amplitude = 0.9;
        const auto third = tonesynth::render (loud, rate48k, static_cast<int> (string.size()));
        ok = writeWav (folder + "/three_channels.wav", 48000, { string, scaled (string, 0.8f), third }, pcmFormat) && ok;
    }

    ok = writeWav (folder + "/low_rate.wav", 8000, { pluck (noteE2, 6.0, 8000.0, 5.0) }, pcmFormat) && ok;

    {
        constexpr std::uint32_t claimedBytes = 0x7ffffff0; // about 6.2 hours of 16-bit mono at 48 kHz
        ok = writeWav (folder + "/truncated.wav", 48000, { pluck (noteA2, 3.0, rate48k, 4.0) }, pcmFormat, claimedBytes) && ok;
    }

    {
        // A short in-tune A2, then a longer E2 ten cents sharp: the E2 is the note held longest,
        // and it is never steady.
        auto samples = pluck (noteA2, 0.0, rate48k, 1.5);
        const auto second = pluck (noteE2, 10.0, rate48k, 3.0);
        samples.insert (samples.end(), second.begin(), second.end());
        ok = writeWav (folder + "/steady_then_off.wav", 48000, { samples }, pcmFormat) && ok;
    }

    if (! ok)
    {
        std::fprintf (stderr, "could not write the test files into %s\n", folder.c_str());
        return 1;
    }

    return 0;
}
