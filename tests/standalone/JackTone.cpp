// A JACK client that plays a plucked-string tone of a given frequency into another client's input
// port, over and over, until it is stopped (SIGTERM or SIGINT).
// Usage: tovrin_jack_tone FREQUENCY_HZ DESTINATION_PORT
// The server is JACK's default one, or the one JACK_DEFAULT_SERVER names.

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
std::atomic<bool> stopRequested { false };

struct Player
{
    jack_port_t* port = nullptr;
    double hz = 110.0;
    double rate = 48000.0;
    long sample = 0;
};

extern "C" void stop (int) { stopRequested = true; }

extern "C" int process (jack_nframes_t frames, void* arg)
{
    auto& p = *static_cast<Player*> (arg);
    auto* out = static_cast<jack_default_audio_sample_t*> (jack_port_get_buffer (p.port, frames));
    const auto pluck = static_cast<long> (2.0 * p.rate); // a new pluck every two seconds

    for (jack_nframes_t i = 0; i < frames; ++i, ++p.sample)
    {
        const auto t = static_cast<double> (p.sample % pluck) / p.rate;
        const auto phase = 2.0 * M_PI * p.hz * static_cast<double> (p.sample) / p.rate;
        out[i] = static_cast<float> (0.4 * std::exp (-1.0 * t) * (std::sin (phase) + 0.5 * std::sin (2.0 * phase)));
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s FREQUENCY_HZ DESTINATION_PORT\n", argv[0]);
        return 2;
    }

    Player player;
    player.hz = std::atof (argv[1]);

    jack_status_t status {};
    auto* client = jack_client_open ("tovrin-tone", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "jack-tone: no JACK server (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }

    player.rate = jack_get_sample_rate (client);
    player.port = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, &player);

    if (player.port == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "jack-tone: could not start playing\n");
        jack_client_close (client);
        return 1;
    }

    if (jack_connect (client, jack_port_name (player.port), argv[2]) != 0)
    {
        std::fprintf (stderr, "jack-tone: could not connect to %s\n", argv[2]);
        jack_client_close (client);
        return 1;
    }

    std::printf ("jack-tone: playing %.2f Hz into %s\n", player.hz, argv[2]);
    std::fflush (stdout);

    std::signal (SIGTERM, stop);
    std::signal (SIGINT, stop);
    while (! stopRequested)
        usleep (20000);

    jack_client_close (client);
    return 0;
}
