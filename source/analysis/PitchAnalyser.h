#pragma once

#include "RealFft.h"

#include <memory>
#include <vector>

/** A key maximum of the normalised square difference function. */
struct LagPeak
{
    int lag = 0;        ///< samples
    float value = 0.0f; ///< n(lag)
};

/** What one hop's detection found. */
struct PitchEstimate
{
    bool hasPitch = false;
    float frequencyHz = 0.0f;
    float clarity = 0.0f;
    float levelDb = -120.0f; ///< frame level in dBFS; only the gate uses it
    /** The chosen period's frequency when the clarity fell short (0 otherwise): the pitch the
        frame would have, were it clearer. */
    float unclearHz = 0.0f;
    /** Read from the newest half of the frame of a bright string's attack (a distorted guitar's),
        where a first note may be taken at a clarity under the threshold. */
    bool brightAttack = false;
};

/** Fundamental-frequency detector: McLeod's normalised square difference function computed
    through an FFT autocorrelation (over the lags the detector looks at only), the first strong key maximum as the period, a Goertzel check
    against a period chosen twice too long, and a cumulative-mean-normalised difference function
    that catches an estimate an octave too high.

    Used only by the analysis thread, and by prepareToPlay while that thread is stopped.
    prepare() allocates; detect() does not.
*/
class PitchAnalyser
{
public:
    /** Frequencies above this are outside the lag range. */
    static constexpr double maxFrequencyHz = 1500.0;
    /** Frequencies below this are outside the lag range. */
    static constexpr double minFrequencyHz = 23.0;
    /** A peak must reach this share of the best key maximum to be chosen. */
    static constexpr float peakThresholdRatio = 0.85f;
    /** Below this clarity a hop has no pitch. */
    static constexpr float clarityThreshold = 0.8f;
    /** The octave correction needs a partial at the lower frequency of at least this share of the
        upper one's amplitude (-26 dB): more than the spread of an attack's noise. */
    static constexpr double subharmonicPresentRatio = 0.05;

    PitchAnalyser();

    /** Sizes every buffer for a frame of requestedSize samples (rounded up to a power of two) at
        the given rate. Allocates. */
    void prepare (int requestedSize, double rate);

    /** Estimates the pitch of a frame of frameSize samples, oldest first. A gate above the frame's
        level gives no pitch, and so does a clarity below minClarity. Analysis thread; allocates
        nothing. */
    PitchEstimate detect (const float* frame, float gateDb, float minClarity = clarityThreshold) noexcept;

    /** Steps on from the normalised square difference function in `nsdf` (the frame's own, as
        detect() leaves it): the period chosen among its key maxima, the octave checks, frequency
        and clarity, added to `measured` (the frame's level). Analysis thread. */
    PitchEstimate choosePitch (PitchEstimate measured, float minClarity) noexcept;

    /** Whether the windowed frame of the last detect() call has a partial at lowerHz that is not
        negligible beside the one at upperHz. */
    bool hasPartialAt (double lowerHz, double upperHz) const noexcept;

    /** The period refined at its multiples: starting from a period of `lag` lags whose key maximum
        reaches `height`, the key maximum near twice it, then near twice that, up to
        refineSpanLags, each found within a lag of where the one before predicts it and refined by
        its parabola. Stops at the first multiple without a clear key maximum. */
    double refinedAtMultiples (double lag, double height) const noexcept;

    /** The longest multiple of a short period that refinedAtMultiples looks at, in lags. */
    static constexpr double refineSpanLags = 160.0;

    /** Magnitude of one DFT bin at an arbitrary frequency, divided by the sample count. */
    static double goertzelMagnitude (const float* samples, int count, double frequencyHz, double sampleRate) noexcept;

    /** The estimate of the cumulative-mean-normalised difference function over the windowed frame
        of the last detect() call, in Hz; 0 when it finds none. Analysis thread. */
    double differenceFunctionEstimate() noexcept;

    /** The autocorrelation of the windowed frame, r(tau) = sum of x[j] x[j + tau] over the frame,
        for tau = 0 .. lagEnd, into `autocorrelation`. */
    void autocorrelate() noexcept;

    /** The windowed frame of the last detect() call. */
    const float* windowed() const noexcept { return windowedFrame.get(); }

    int frameSize = 2048;
    double sampleRate = 11025.0;
    /** The lag of minFrequencyHz, rounded up: where every lag range ends, unless the frame ends first. */
    int lowestFrequencyLag = 1;
    /** The longest lag any step looks at: the lag range's end and one beyond for its parabola. */
    int lagEnd = 1;
    /** The frame from its start to lagEnd past its half: what the first half meets at every lag. */
    int spanLength = 2;
    /** At least half the frame + lagEnd + 1, so that no lag up to lagEnd wraps around. */
    int fftSize = 4;
    RealFft transform;
    RealFft::Array<float> windowedFrame; ///< frameSize samples
    RealFft::Array<float> headFrame;     ///< the windowed frame's first half, zero beyond
    RealFft::Array<float> spanFrame;     ///< its first spanLength samples, zero beyond
    RealFft::Array<float> tailFrame;     ///< its second half, zero beyond
    RealFft::Array<float> fftOutput;
    RealFft::Array<RealFft::Complex> headSpectrum;
    RealFft::Array<RealFft::Complex> spanSpectrum;
    RealFft::Array<RealFft::Complex> tailSpectrum;
    RealFft::Array<RealFft::Complex> crossSpectrum; ///< conj (head) span: the first half's correlation
    RealFft::Array<RealFft::Complex> inverseInput;  ///< what the inverse transform consumes
    std::vector<float> window;
    std::vector<float> autocorrelation; ///< lags 0 .. lagEnd
    std::vector<float> nsdf;            ///< lags 0 .. lagEnd
    std::vector<double> differenceBuffer; ///< d(tau) of the difference function, lags 0 .. frameSize / 2
    std::vector<double> differenceSums;   ///< d(1) + ... + d(tau)
    std::vector<LagPeak> peaks;

private:
    /** The difference function's last lag. */
    int differenceLagEnd() const noexcept;

    /** d(tau) = sum over the first half of the windowed frame of (x[j] - x[j + tau])^2, summed
        directly. */
    double directDifference (int tau) const noexcept;
};
