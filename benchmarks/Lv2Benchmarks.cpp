// The LV2 plug-in's run() as a host calls it, loaded from the built bundle through Debian's lilv:
// 48 kHz stereo in blocks of 512, with the reading's output ports connected and left unconnected
// (where run() writes nothing to them), so that their cost shows as the difference.
//
// The plug-in's analysis thread runs as in any host; both kinds of batch are interleaved, timed in
// this thread's CPU time, so that they see the same machine.

#include "ThreadCpuClock.h"
#include "common/ToneSynth.h"

#include <benchmark/benchmark.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr int blocksPerBatch = 128;
constexpr double nanosecondsPerSecond = 1.0e9;

/** The bundle's plug-in, instantiated and active, with a buffer for every port. */
struct Lv2Rig
{
    LilvWorld* world = lilv_world_new();
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> buffers;
    std::vector<uint32_t> readingPorts;

    Lv2Rig()
    {
        setenv ("LV2_PATH", TOVRIN_LV2_PATH, 1);
        lilv_world_load_all (world);
        auto* uri = lilv_new_uri (world, TOVRIN_LV2_URI);
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        if (plugin == nullptr || (instance = lilv_plugin_instantiate (plugin, hostRate, nullptr)) == nullptr)
            return;

        auto* audio = lilv_new_uri (world, LV2_CORE__AudioPort);
        auto* output = lilv_new_uri (world, LV2_CORE__OutputPort);

        tonesynth::Tone tone;
        tone.kind = tonesynth::Kind::plucked;
        tone.frequencyHz = tonesynth::noteFrequency (45); // A2
        const auto samples = tonesynth::render (tone, hostRate, blockSize);

        buffers.resize (lilv_plugin_get_num_ports (plugin));

        for (uint32_t i = 0; i < buffers.size(); ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const auto symbol = std::string (lilv_node_as_string (lilv_port_get_symbol (plugin, port)));

            if (lilv_port_is_a (plugin, port, audio))
            {
                buffers[i] = symbol.rfind ("audio_in", 0) == 0 ? samples : std::vector<float> (blockSize);
            }
            else
            {
                LilvNode* def = nullptr;
                lilv_port_get_range (plugin, port, &def, nullptr, nullptr);
                buffers[i].assign (1, def != nullptr ? lilv_node_as_float (def) : 0.0f);
                lilv_node_free (def);

                if (lilv_port_is_a (plugin, port, output) && symbol != "latency")
                    readingPorts.push_back (i);
            }

            lilv_instance_connect_port (instance, i, buffers[i].data());
        }

        lilv_node_free (output);
        lilv_node_free (audio);
        lilv_instance_activate (instance);
    }

    ~Lv2Rig()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        lilv_world_free (world);
    }

    void connectReading (bool connected)
    {
        for (auto i : readingPorts)
            lilv_instance_connect_port (instance, i, connected ? buffers[i].data() : nullptr);
    }

    /** One batch of blocks; the CPU seconds it took. The audio passes through unchanged, so every
        block carries the same pluck. */
    double timeBatch()
    {
        const auto start = threadCpuSeconds();

        for (int i = 0; i < blocksPerBatch; ++i)
            lilv_instance_run (instance, blockSize);

        const auto end = threadCpuSeconds();
        benchmark::DoNotOptimize (buffers.back().data());
        return end - start;
    }
};
} // namespace

static void Lv2Run48kStereo512 (benchmark::State& state)
{
    Lv2Rig rig;

    if (rig.instance == nullptr || rig.readingPorts.empty())
    {
        state.SkipWithError ("the LV2 bundle could not be loaded from " TOVRIN_LV2_PATH);
        return;
    }

    double withSeconds = 0.0, withoutSeconds = 0.0, frames = 0.0;

    for (auto _ : state)
    {
        rig.connectReading (true);
        const auto with = rig.timeBatch();
        rig.connectReading (false);
        withoutSeconds += rig.timeBatch();

        withSeconds += with;
        frames += blocksPerBatch * blockSize;
        state.SetIterationTime (with);
    }

    const auto withNs = withSeconds * nanosecondsPerSecond / frames;
    const auto withoutNs = withoutSeconds * nanosecondsPerSecond / frames;
    state.counters["reading_ns_per_frame"] = withNs;
    state.counters["no_reading_ns_per_frame"] = withoutNs;
    state.counters["reading_ns_per_block"] = (withNs - withoutNs) * blockSize;
    state.counters["with_without_ratio"] = withNs / withoutNs;
}

BENCHMARK (Lv2Run48kStereo512)->UseManualTime();
