#pragma once

#include "AudioInput.h"
#include "TuneOptions.h"

#include "plugin/TovrinStrobeAudioProcessor.h"

#include <functional>

/** The analysis settings as the processor holds them (after its parameters snapped the values to
    their steps). */
struct TunerSettings
{
    float a4RefHz = 440.0f;
    int transpose = 0;
    float responseMs = 500.0f;
    float gateDb = -90.0f;
    int instrument = 0;
    bool useFlats = false;
    int tuningChoice = 0;         ///< the host's "tuning" choice
    tunings::StringSet strings;   ///< its strings as the analysis measures against them; none for Chromatic

    static const char* instrumentName (int index) noexcept;
    /** The tuning's command-line name ("standard", "drop-d"), "chromatic" for none. */
    static std::string tuningName (int choice);
};

/** Plays an input through the plug-in's processor as a host would, in blocks at the input's own
    rate and with a matching bus layout, and analyses each hop on the calling thread in place of
    the processor's analysis thread, so that every hop's result can be read.

    Everything runs on the thread that calls prepare() and play().
*/
class TunerDriver
{
public:
    /** The largest block handed to processBlock. */
    static constexpr int maxBlockSize = 512;

    struct Hop
    {
        int index = 0;            ///< 1 for the first hop
        double timeSeconds = 0.0; ///< time in the input at the end of the hop
        TuningSnapshot snapshot;
    };

    explicit TunerDriver (TovrinStrobeAudioProcessor& processorToDrive);

    /** Sets the processor's parameters as a host would. */
    void applySettings (const TuneOptions& options);

    /** Reads the parameters back. */
    TunerSettings settings() const;

    /** Prepares the processor for the input's rate and channels, as a host does before playing. */
    void prepare (const AudioInput& input);

    /** Plays the prepared input through and calls onHop after every analysed hop. Returns false
        when the input could not be read to its end (the hops up to there have been reported). */
    bool play (const AudioInput& input, const std::function<void (const Hop&)>& onHop);

    /** The analysis rate and hop size the processor was prepared with. */
    double analysisRate() const noexcept { return processor.decimator.analysisRate; }
    int hopSize() const noexcept { return processor.analysis.hopSize; }

    /** Where play() stopped reading, in seconds of the input. */
    double secondsPlayed = 0.0;

private:
    TovrinStrobeAudioProcessor& processor;

    void setParameter (const char* id, float value);
    float getParameter (const char* id) const;
};
