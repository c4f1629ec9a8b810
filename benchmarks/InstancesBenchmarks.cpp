// Sixteen tuners at once, as on a template with one per track: each a prepared processor with its
// own analysis thread, fed 48 kHz stereo in blocks of 256 at the pace of real time, as a host's
// audio thread feeds them. Reports the whole process's CPU time per second of audio (the audio
// thread's blocks and the sixteen analysis threads together), the audio thread's share of it, and
// any hop dropped because an analysis thread fell behind.

#include "ThreadCpuClock.h"
#include "common/ToneSynth.h"

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numChannels = 2;
constexpr int numInstances = 16;
constexpr double audioSeconds = 8.0;
} // namespace

static void SixteenInstances48kStereo256 (benchmark::State& state)
{
    const auto numBlocks = static_cast<int> (audioSeconds * hostRate / blockSize);
    std::vector<std::unique_ptr<TovrinStrobeAudioProcessor>> tuners;
    std::vector<std::vector<float>> strings;
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numInstances; ++i)
    {
        auto tuner = std::make_unique<TovrinStrobeAudioProcessor>();
        tuner->setRateAndBufferSizeDetails (hostRate, blockSize);
        tuner->prepareToPlay (hostRate, blockSize);
        tuners.push_back (std::move (tuner));

        // A different plucked string on every track, E1 to G4.
        tonesynth::Tone tone;
        tone.kind = tonesynth::Kind::plucked;
        tone.frequencyHz = tonesynth::noteFrequency (28 + 3 * i, 2.0);
        tone.decaySeconds = 6.0;
        strings.push_back (tonesynth::render (tone, hostRate, numBlocks * blockSize));
    }

    double cpuPerAudioSecond = 0.0, audioThreadShare = 0.0;
    int droppedBlocks = 0;

    for (auto _ : state)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        const auto cpuStart = processCpuSeconds();
        double audioThreadCpu = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            const auto blockStart = threadCpuSeconds();
            for (int i = 0; i < numInstances; ++i)
            {
                for (int channel = 0; channel < numChannels; ++channel)
                    block.copyFrom (channel, 0, strings[static_cast<size_t> (i)].data() + b * blockSize, blockSize);

                tuners[static_cast<size_t> (i)]->processBlock (block, midi);
                // The capture drops what its ring cannot hold while its analysis lags behind.
                if (tuners[static_cast<size_t> (i)]->decimator.dropping)
                    ++droppedBlocks;
            }
            audioThreadCpu += threadCpuSeconds() - blockStart;

            // The next block is due one block's time after this one was.
            std::this_thread::sleep_until (wallStart + std::chrono::duration<double> ((b + 1) * blockSize / hostRate));
        }

        const auto cpu = processCpuSeconds() - cpuStart;
        state.SetIterationTime (cpu);
        cpuPerAudioSecond = cpu / audioSeconds;
        audioThreadShare = audioThreadCpu / cpu;
    }

    for (auto& tuner : tuners)
        tuner->releaseResources();

    state.counters["cpu_s_per_audio_s"] = cpuPerAudioSecond;
    state.counters["per_instance"] = cpuPerAudioSecond / numInstances;
    state.counters["audio_thread_share"] = audioThreadShare;
    state.counters["dropped_blocks"] = droppedBlocks;
}

BENCHMARK (SixteenInstances48kStereo256)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
