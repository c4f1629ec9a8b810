#pragma once

#include "PitchAnalyser.h"
#include "TuningSnapshot.h"

/** One-pole low-pass that takes its first input as its value. */
struct OnePoleSmoother
{
    float value = 0.0f;
    bool primed = false;

    /** Moves value toward input by the share a time constant allows over one step (seconds). */
    float process (float input, float stepSeconds, float timeConstantSeconds) noexcept;
};

/** The parameter values one hop reads. */
struct HopParameters
{
    double a4Hz = 440.0;       ///< reference A4
    int transpose = 0;         ///< semitones, rounded
    float gateDb = -150.0f;    ///< -150 when the gate is off
    float responseMs = 500.0f; ///< display response time
};

/** Turns each hop's pitch into what the tuner shows: the nearest note with hysteresis, the
    deviation measured like a strobe (a reference oscillator at the note's exact frequency mixed
    against the input, the drift of the mixed phase giving the offset), smoothing with the response
    time and the steady flag.

    Written only by the analysis thread, and by prepareToPlay while that thread is stopped.
*/
struct StrobeTracker
{
    static constexpr int historyLength = 5;
    /** A different note must lie this many cents away from the shown one to challenge it. */
    static constexpr float noteChangeDistanceCents = 68.0f;
    /** ...on this many consecutive hops. */
    static constexpr int noteChangeHops = 3;
    /** Steady is reached after this long within steadyEnterCents, and left beyond steadyLeaveCents. */
    static constexpr float steadyHoldMs = 200.0f;
    static constexpr float steadyEnterCents = 0.5f;
    static constexpr float steadyLeaveCents = 1.5f;
    static constexpr float maxCents = 50.0f;

    float centsHistory[historyLength] {};
    int centsHistoryCount = 0;
    int centsHistoryPos = 0;
    int stableNote = -1;
    int candidateNote = -1;
    int candidateCount = 0;
    OnePoleSmoother centsSmoother;
    OnePoleSmoother frequencySmoother;
    bool steadyState = false;
    float steadyTimeMs = 0.0f;
    float lastCents = 0.0f;
    double demodSampleRate = 11025.0;
    double demodCoefficient = 0.001;
    int oscNote = -1;
    double targetFrequency = 0.0;
    double oscFrequency = 0.0;
    double oscPhase = 0.0;
    double demodI = 0.0;
    double demodQ = 0.0;
    double lastAngle = 0.0;
    bool lastAngleValid = false;

    /** Full reset for a new analysis rate (prepareToPlay). */
    void prepare (double analysisRate) noexcept;

    /** Clears the note tracking, smoothing and demodulator after an instrument change. */
    void resetTracking() noexcept;

    /** Forgets the demodulator's mix and last angle (the stream had a gap): the next hop with
        pitch measures from scratch. */
    void restartPhase() noexcept;

    /** The result of a hop without pitch: nothing of the tracking changes. */
    TuningSnapshot noPitch() const noexcept;

    /** One hop: hop points at the newest hopSize raw samples, oldest first. hopSeconds is the
        hop's duration at the analysis rate. Returns the snapshot to publish. Analysis thread. */
    TuningSnapshot process (const PitchEstimate& pitch, const float* hop, int hopSize,
                            float hopSeconds, const HopParameters& params) noexcept;

private:
    float pushAndMedian (float cents) noexcept;
    bool trackNote (int note, float medianCents) noexcept;
    double demodulate (const float* hop, int hopSize) noexcept;
};
