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
//   many_channels.wav   a fmt chunk that declares 65535 channels of 16-bit audio, and 1 s of data
//   long_claim.aiff     48 kHz mono 16-bit AIFF: 3 s of a plucked A2 3 cents sharp, in a header that
//                       claims 2^31 frames (past a signed 32-bit count)
//   long_claim.flac     48 kHz mono 16-bit FLAC (verbatim subframes): 3 s of the same A2, in a
//                       header that claims 2^36 - 1 samples, some 16 days
//   drop_d_strings.wav  48 kHz mono 16-bit: a guitar in drop D played string by string from the
//                       lowest, 2.5 s each and a quarter second apart: D2 2 cents flat, A2 1.5
//                       cents sharp, D3 not played, G3 4 cents sharp, B3 in tune, and the high E
//                       string slack at D4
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
#include <utility>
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

std::int16_t toInt16 (float sample)
{
    constexpr float fullScale = 32767.0f;
    return static_cast<std::int16_t> (std::lround (std::fmax (-1.0f, std::fmin (1.0f, sample)) * fullScale));
}

/** The 44 bytes of a canonical WAV header, the fields as given. */
void putWavHeader (std::ofstream& out, std::uint16_t format, std::uint16_t numChannels, std::uint32_t sampleRate,
                   std::uint16_t bitsPerSample, std::uint16_t blockAlign, std::uint32_t dataBytes)
{
    out.write ("RIFF", 4);
    put32 (out, wavHeaderBytesAfterRiffSize + dataBytes);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    put32 (out, 16);
    put16 (out, format);
    put16 (out, numChannels);
    put32 (out, sampleRate);
    put32 (out, sampleRate * blockAlign);
    put16 (out, blockAlign);
    put16 (out, bitsPerSample);
    out.write ("data", 4);
    put32 (out, dataBytes);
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

    putWavHeader (out, format, numChannels, sampleRate, static_cast<std::uint16_t> (8 * bytesPerSample), blockAlign, sizeInHeader);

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
                put16 (out, static_cast<std::uint16_t> (toInt16 (channel[i])));
            }
        }
    }

    return static_cast<bool> (out);
}

/** A WAV whose fmt chunk declares `declaredChannels` 16-bit channels, then `dataBytes` of silence. */
bool writeWavDeclaringChannels (const std::string& path, std::uint16_t declaredChannels, std::uint32_t dataBytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;

    constexpr std::uint32_t sampleRate = 48000;
    const auto blockAlign = static_cast<std::uint16_t> (declaredChannels * 2u); // wraps, as a 16-bit field does

    putWavHeader (out, pcmFormat, declaredChannels, sampleRate, 16, blockAlign, dataBytes);
    for (std::uint32_t i = 0; i < dataBytes; ++i)
        out.put (0);

    return static_cast<bool> (out);
}

void putBigEndian (std::ofstream& out, std::uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.put (static_cast<char> ((v >> (8 * i)) & 0xff));
}

/** A mono 16-bit AIFF whose COMM chunk claims `claimedFrames` frames; the SSND chunk holds the
    samples. The rate is written as the 80-bit extended float AIFF uses. */
bool writeAiff (const std::string& path, std::uint32_t sampleRate, const std::vector<float>& samples, std::uint32_t claimedFrames)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;

    const auto dataBytes = static_cast<std::uint32_t> (samples.size() * 2);
    constexpr std::uint32_t commBytes = 18;
    constexpr std::uint32_t ssndHeaderBytes = 8; // offset and block size

    out.write ("FORM", 4);
    putBigEndian (out, 4 + (8 + commBytes) + (8 + ssndHeaderBytes + dataBytes), 4);
    out.write ("AIFF", 4);

    out.write ("COMM", 4);
    putBigEndian (out, commBytes, 4);
    putBigEndian (out, 1, 2); // channels
    putBigEndian (out, claimedFrames, 4);
    putBigEndian (out, 16, 2); // bits per sample
    // The rate as an extended float: a biased exponent, then the integer with its top bit at bit 63.
    int topBit = 31;
    while ((sampleRate >> topBit) == 0)
        --topBit;
    putBigEndian (out, 16383u + static_cast<unsigned> (topBit), 2);
    putBigEndian (out, static_cast<std::uint64_t> (sampleRate) << (63 - topBit), 8);

    out.write ("SSND", 4);
    putBigEndian (out, ssndHeaderBytes + dataBytes, 4);
    putBigEndian (out, 0, 4);
    putBigEndian (out, 0, 4);
    for (const auto sample : samples)
        putBigEndian (out, static_cast<std::uint16_t> (toInt16 (sample)), 2);

    return static_cast<bool> (out);
}

/** FLAC's checksums, MSB first from a zero start: CRC-8 (x^8 + x^2 + x + 1) over a frame's header
    and CRC-16 (x^16 + x^15 + x^2 + 1) over the whole frame. */
template <typename Word>
Word flacCrc (const std::vector<std::uint8_t>& bytes, Word polynomial)
{
    constexpr int bits = 8 * sizeof (Word);
    Word crc = 0;
    for (const auto byte : bytes)
    {
        crc = static_cast<Word> (crc ^ (static_cast<Word> (byte) << (bits - 8)));
        for (int i = 0; i < 8; ++i)
            crc = static_cast<Word> ((crc & (Word (1) << (bits - 1))) != 0 ? (crc << 1) ^ polynomial : crc << 1);
    }
    return crc;
}

/** A mono 16-bit FLAC stored in verbatim subframes of 4096 samples, whose STREAMINFO claims
    `claimedSamples` (36 bits) in place of the true count. */
bool writeFlac (const std::string& path, std::uint32_t sampleRate, const std::vector<float>& samples, std::uint64_t claimedSamples)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return false;

    constexpr std::uint32_t blockSize = 4096;
    out.write ("fLaC", 4);
    out.put (static_cast<char> (0x80)); // the last metadata block; type 0, STREAMINFO
    putBigEndian (out, 34, 3);
    putBigEndian (out, blockSize, 2); // smallest block
    putBigEndian (out, blockSize, 2); // largest block
    putBigEndian (out, 0, 3);         // frame sizes unknown
    putBigEndian (out, 0, 3);
    // 20 bits of rate, 3 of channels - 1, 5 of bits per sample - 1, 36 of total samples.
    const std::uint64_t packed = (static_cast<std::uint64_t> (sampleRate) << 44) | (std::uint64_t { 0 } << 41)
                                 | (std::uint64_t { 15 } << 36) | (claimedSamples & 0xfffffffffull);
    putBigEndian (out, packed, 8);
    for (int i = 0; i < 16; ++i) // no MD5 signature
        out.put (0);

    std::uint32_t frameNumber = 0;
    for (size_t start = 0; start < samples.size(); start += blockSize, ++frameNumber)
    {
        const auto count = static_cast<std::uint32_t> (std::min<size_t> (blockSize, samples.size() - start));
        std::vector<std::uint8_t> frame { 0xff, 0xf8,   // sync, fixed block size
                                          0x70,         // block size from the end of the header; rate from STREAMINFO
                                          0x08 };       // mono, 16 bits
        frame.push_back (static_cast<std::uint8_t> (frameNumber)); // UTF-8 coded; below 128 it is one byte
        frame.push_back (static_cast<std::uint8_t> ((count - 1) >> 8));
        frame.push_back (static_cast<std::uint8_t> ((count - 1) & 0xff));
        frame.push_back (flacCrc<std::uint8_t> (frame, 0x07));
        frame.push_back (0x02); // verbatim subframe, no wasted bits
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto value = static_cast<std::uint16_t> (toInt16 (samples[start + i]));
            frame.push_back (static_cast<std::uint8_t> (value >> 8));
            frame.push_back (static_cast<std::uint8_t> (value & 0xff));
        }
        const auto crc = flacCrc<std::uint16_t> (frame, 0x8005);
        frame.push_back (static_cast<std::uint8_t> (crc >> 8));
        frame.push_back (static_cast<std::uint8_t> (crc & 0xff));
        out.write (reinterpret_cast<const char*> (frame.data()), static_cast<std::streamsize> (frame.size()));
    }

    return frameNumber < 128 && static_cast<bool> (out);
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

    ok = writeWavDeclaringChannels (folder + "/many_channels.wav", 0xffff, 96000) && ok;

    {
        const auto a2 = pluck (noteA2, 3.0, rate48k, 3.0);
        ok = writeAiff (folder + "/long_claim.aiff", 48000, a2, 0x80000000u) && ok;
        ok = writeFlac (folder + "/long_claim.flac", 48000, a2, (std::uint64_t { 1 } << 36) - 1) && ok;
    }

    {
        const std::pair<int, double> played[] = { { 38, -2.0 }, { 45, 1.5 }, { 55, 4.0 }, { 59, 0.0 }, { 62, 0.0 } };
        std::vector<float> samples;
        for (const auto& [note, cents] : played)
        {
            const auto string = pluck (note, cents, rate48k, 2.5);
            samples.insert (samples.end(), string.begin(), string.end());
            samples.insert (samples.end(), static_cast<size_t> (rate48k / 4), 0.0f);
        }
        ok = writeWav (folder + "/drop_d_strings.wav", 48000, { samples }, pcmFormat) && ok;
    }

    if (! ok)
    {
        std::fprintf (stderr, "could not write the test files into %s\n", folder.c_str());
        return 1;
    }

    return 0;
}
