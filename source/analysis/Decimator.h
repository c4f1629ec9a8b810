#pragma once

#include "CaptureRing.h"

#include <vector>

/** Resampler from the host rate down to the analysis rate, in front of the capture ring.

    Each output sample is the mono input low-passed by a Kaiser-windowed sinc and read at its exact
    moment: outputs fall decimationStep input samples apart, so the stream runs at exactly
    analysisRate for any host rate, and every output lies the same kernelHalfWidth output samples
    (about 1.1 ms) behind the input. The filter passes everything up to 2.6 kHz (the second
    partial of the highest string) unchanged, is 4 dB down at 3.5 kHz and takes 70 dB or more off
    everything from 4.7 kHz up: nothing folds back, so no high partial of a bright string returns
    inharmonic, and no output's moment wobbles with the host rate. Above 3 kHz a distorted or
    slapped string holds more noise than partials, which would only blur the frame's periodicity.

    The kernel is tabulated by prepare() at fractional positions a few tens of nanoseconds apart;
    an output is then one dot product over the newest input samples, which lie in one piece in a
    history that holds every sample twice. At or below the nominal analysis rate every input
    sample passes as it is and the stream runs at the host rate instead.

    A mono sample that is not a finite number is replaced by the last one that was, so a stray NaN
    costs the analysis one sample rather than a frame.

    The stream in the ring never splices moments silently: when the ring is full the decimator
    drops samples until the consumer has taken every whole hop, then marks the gap in the ring
    and goes on. It counts whole hops written since the last gap, so that the caller wakes the
    consumer only when there is a hop for it.

    prepare() allocates; nothing else does.
*/
struct Decimator
{
    /** The rate the analysis wants: about 11 kHz covers a guitar's and a bass's fundamentals. */
    static constexpr double nominalAnalysisRate = 11025.0;
    /** The consumer reads the stream in hops of this many samples. */
    static constexpr int hopSize = 256;
    /** Half the kernel's length in output samples: the stream's fixed delay behind the input. */
    static constexpr int kernelHalfWidth = 12;
    /** The middle of the filter's transition, in cycles per output sample (3.6 kHz). */
    static constexpr double cutoff = 0.33;
    /** The Kaiser window's shape: about 70 dB in the stop band. */
    static constexpr double kaiserBeta = 6.8;
    /** The most input samples on either side of an output: beyond about 1.9 MHz the kernel
        narrows (in output samples) rather than grow without bound. */
    static constexpr int maxHalfTaps = 2048;
    /** Table rows per second of input: neighbouring rows lie 40 ns apart at any host rate. */
    static constexpr double kernelRowsPerSecond = 2.5e7;
    /** The loudest mono sample captured, 80 dB over full scale: the analysis's sums of squares stay
        far from overflowing, and the offset filter's memory of such a burst dies away within a
        frame. */
    static constexpr float sampleLimit = 1.0e4f;

    double analysisRate = nominalAnalysisRate;
    double decimationStep = 1.0;
    bool passThrough = true; ///< at or below the nominal rate: every sample as it is
    int taps = 1;            ///< input samples per output
    int kernelRows = 1;      ///< table rows beyond the first, one per fraction of an input sample
    /** (kernelRows + 1) rows of taps coefficients, each row's oldest input first; row r is for an
        output r / kernelRows input samples older than the latest it can be made at. */
    std::vector<float> kernel;
    /** The newest input samples, each at i and i + historySize (a power of two, at least taps). */
    std::vector<float> history;
    int historySize = 1;
    int historyPos = 0;        ///< where the next input sample goes
    double untilOutput = 0.0;  ///< input samples to come before the next output can be made
    float lastFinite = 0.0f;   ///< stands in for a sample that is not a finite number
    bool primed = false;       ///< the history holds input; until then it is filled with the first sample
    int hopFill = 0;           ///< samples written since the last whole hop (or the last gap)
    bool dropping = false;     ///< samples are being dropped; a gap is marked before writing again

    /** Sets up the filter for a host rate and clears the history. Not on the audio thread. */
    void prepare (double hostRate);

    /** Stops writing until the consumer has taken every whole hop; the samples after this point
        start a new stretch of the stream, with nothing from before it in the filter. For input
        that was never seen (the tuner off, a bypass, a render, a stall). Audio thread. */
    void breakStream() noexcept;

    /** Averages the first numChannels channels of each sample, resamples and pushes the result
        into the ring, dropping what does not fit. Returns the number of whole hops this call
        completed in the ring. Audio thread. */
    int process (const float* const* channels, int numChannels, int numSamples, CaptureRing& ring) noexcept;

private:
    /** The next output from the history, given how far past its moment the newest sample lies. */
    float resampled (double lateBy) const noexcept;
    /** Writes one output to the ring; true when it completed a hop. */
    bool push (float value, CaptureRing& ring) noexcept;
};
