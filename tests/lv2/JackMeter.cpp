// A JACK client that listens to output ports of other clients and reports the level of what
// arrives on each of them, window after window, until it is stopped (SIGTERM or SIGINT).
// Usage: tovrin_jack_meter [-n CLIENT_NAME] [-w WINDOW_SECONDS] SOURCE_PORT...
//   -n  JACK client name (default "tovrin-meter")
//   -w  length of one window in seconds (default 1)
// Each SOURCE_PORT gets an input port of its own (in_1, in_2, ...), connected to it. All the
// sources are measured over the same frames, so the ratio of two levels in one window is exact
// whatever the signal does. Once connected it prints "jack-meter: listening", then one line per
// window and source, flushed at once:
//   level WINDOW SOURCE_PORT RMS PEAK     e.g. "level 3 tg:audio_out_1 0.156645 0.5127"
// The server is JACK's default one, or the one JACK_DEFAULT_SERVER names.

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
constexpr int maxSources = 16;

std::atomic<bool> stopRequested { false };

struct Window
{
    long index = 0;
    long frames = 0;
    double sumSquares[maxSources] {};
    float peak[maxSources] {};
};

struct Meter
{
    int numSources = 0;
    jack_port_t* ports[maxSources] {};
    long windowFrames = 48000;
    std::atomic<bool> measuring { false };
    Window current;
    jack_ringbuffer_t* finished = nullptr; // complete windows, from the process thread to main
};

extern "C" void stop (int) { stopRequested = true; }

extern "C" int process (jack_nframes_t frames, void* arg)
{
    auto& m = *static_cast<Meter*> (arg);
    if (! m.measuring.load (std::memory_order_acquire))
        return 0;

    const jack_default_audio_sample_t* in[maxSources];
    for (int s = 0; s < m.numSources; ++s)
        in[s] = static_cast<const jack_default_audio_sample_t*> (jack_port_get_buffer (m.ports[s], frames));

    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        for (int s = 0; s < m.numSources; ++s)
        {
            const auto x = in[s][i];
            m.current.sumSquares[s] += static_cast<double> (x) * x;
            m.current.peak[s] = std::fmax (m.current.peak[s], std::fabs (x));
        }

        if (++m.current.frames == m.windowFrames)
        {
            if (jack_ringbuffer_write_space (m.finished) >= sizeof (Window))
                jack_ringbuffer_write (m.finished, reinterpret_cast<const char*> (&m.current), sizeof (Window));

            const auto next = m.current.index + 1;
            m.current = Window {};
            m.current.index = next;
        }
    }
    return 0;
}

int usage (const char* program)
{
    std::fprintf (stderr, "usage: %s [-n CLIENT_NAME] [-w WINDOW_SECONDS] SOURCE_PORT...\n", program);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const char* clientName = "tovrin-meter";
    double windowSeconds = 1.0;

    for (int opt; (opt = getopt (argc, argv, "n:w:")) != -1;)
    {
        if (opt == 'n')
            clientName = optarg;
        else if (opt == 'w')
            windowSeconds = std::atof (optarg);
        else
            return usage (argv[0]);
    }

    const int numSources = argc - optind;
    if (numSources < 1 || numSources > maxSources || windowSeconds <= 0.0)
        return usage (argv[0]);

    jack_status_t status {};
    auto* client = jack_client_open (clientName, JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "jack-meter: no JACK server (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }

    Meter meter;
    meter.numSources = numSources;
    meter.windowFrames = std::lround (windowSeconds * jack_get_sample_rate (client));
    meter.finished = jack_ringbuffer_create (64 * sizeof (Window));

    // closeWith: closes the client and frees the ring buffer, then returns the status given.
    const auto closeWith = [&] (int result)
    {
        jack_client_close (client);
        jack_ringbuffer_free (meter.finished);
        return result;
    };

    for (int s = 0; s < numSources; ++s)
    {
        const auto name = "in_" + std::to_string (s + 1);
        meter.ports[s] = jack_port_register (client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (meter.ports[s] == nullptr)
        {
            std::fprintf (stderr, "jack-meter: could not register %s\n", name.c_str());
            return closeWith (1);
        }
    }

    jack_set_process_callback (client, process, &meter);
    if (jack_activate (client) != 0)
    {
        std::fprintf (stderr, "jack-meter: could not start listening\n");
        return closeWith (1);
    }

    for (int s = 0; s < numSources; ++s)
    {
        const auto err = jack_connect (client, argv[optind + s], jack_port_name (meter.ports[s]));
        if (err != 0 && err != EEXIST)
        {
            std::fprintf (stderr, "jack-meter: could not connect to %s\n", argv[optind + s]);
            return closeWith (1);
        }
    }

    std::printf ("jack-meter: listening to %d port(s), %.3f s windows\n", numSources, windowSeconds);
    std::fflush (stdout);
    meter.measuring.store (true, std::memory_order_release);

    std::signal (SIGTERM, stop);
    std::signal (SIGINT, stop);
    while (! stopRequested)
    {
        if (jack_ringbuffer_read_space (meter.finished) < sizeof (Window))
        {
            usleep (10000);
            continue;
        }

        Window w;
        jack_ringbuffer_read (meter.finished, reinterpret_cast<char*> (&w), sizeof (Window));
        for (int s = 0; s < numSources; ++s)
        {
            const auto rms = std::sqrt (w.sumSquares[s] / static_cast<double> (w.frames));
            std::printf ("level %ld %s %.6f %.4f\n", w.index, argv[optind + s], rms, static_cast<double> (w.peak[s]));
        }
        std::fflush (stdout);
    }

    return closeWith (0);
}
