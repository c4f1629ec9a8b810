#pragma once

#include "RealFft.h"
#include "StrobeTracker.h"
#include "Tunings.h"

#include <array>
#include <vector>

/** Measures every string of a tuning at once while a strum rings.

    A strum is an attack: from a few hops after it, the frame holds everything since (growing up to
    maxFrameSeconds), under a Hann window and zero phase about its middle. Every string knows where
    its partials should lie, so each partial is measured near its own target: the window's kernel
    is fitted by least squares to the bins around it, jointly with the other strings' partials that
    lie within reach at the frequencies their own strings predict, so that partials of two strings
    that nearly coincide (the third of E2 and the first of B3) are told apart rather than averaged.
    The residual's curvature gives each partial's variance; a string's partials then give its
    fundamental and inharmonicity by weighted least squares, and its reading is its first partial.

    A string counts as ringing once two of its partials stand well above the noise and clear of
    every other string's partials, and its first partial is there too (unless another string's
    partial covers it), on two hops in a row; it no longer does after half a second without a strong
    partial of its own. A string that does not ring stays not measured.

    Plain state driven hop by hop, like TunerAnalysis. prepare() allocates; processHop() does not.
*/
struct StrumAnalyser
{
    static constexpr int maxStrings = tunings::maxStrings;
    static constexpr int maxPartials = 12;
    /** Other strings' partials fitted beside one partial. */
    static constexpr int maxKnown = 8;
    static constexpr int maxFitBins = 96;
    static constexpr double maxFrameSeconds = 1.49;
    static constexpr double minFrameSeconds = 0.12;
    /** A partial is searched for this far either side of where the string's target puts it. */
    static constexpr double searchCents = 60.0;
    /** Strings that must ring for a strum. */
    static constexpr int minStrumStrings = 3;
    /** A string is first shown once its reading's standard error is this small (and its reading
        holds from one hop to the next), so that the first readings of a strum are right or
        absent. */
    static constexpr double showSpreadCents = 0.6;

    struct Reading
    {
        bool measured = false;
        double cents = 0.0;       ///< partial 1 against the string's target with its sweetening
        double frequencyHz = 0.0; ///< partial 1
        double targetHz = 0.0;
        double inharmonicity = 0.0;
        int partialsUsed = 0;
    };

    std::array<Reading, maxStrings> readings {};
    int numMeasured = 0;

    /** Sizes the frame and the transform for a stream at the given rate. */
    void prepare (double rate, int hopSize);

    /** Forgets the strum: nothing is measured until the next attack. */
    void reset() noexcept;

    /** Slides one hop (hopSize samples) into the history and, while a strum rings in a tuning,
        measures its strings. Returns the number of strings measured. */
    int processHop (const float* hop, const HopParameters& params) noexcept;

    /** Whether the hops since the last attack are being analysed (the costly part). */
    bool isActive() const noexcept { return frameStart >= 0; }

private:
    struct PartialFit
    {
        double hz = 0.0;
        double variance = 0.0;  ///< of hz, in Hz^2
        double amplitude = 0.0; ///< the partial's peak in the frame's transform
        bool usable = false;
        bool distinct = false;  ///< no other string's partial lies within its main lobe
        /** The transform peaks there: not the flank of a stronger partial beside the range, which a
            short frame cannot tell apart from it. */
        bool peak = false;
    };

    struct StringState
    {
        double targetHz = 0.0;
        double f0 = 0.0;
        double inharmonicity = 0.0;
        bool estimated = false;
        bool present = false;  ///< evidence on the last pass
        int evidenceRun = 0;   ///< hops in a row with evidence
        int hopsWithoutEvidence = 0;
        bool confirmed = false;
        int hopsEstimated = 0;
        int numPartials = 0;
        int partialsUsed = 0;
        /** The standard error of the first partial as the fit gives it, in cents. */
        double spreadCents = 1.0e9;
        /** The reading on the hop before, in cents, and whether that hop had one. */
        double lastCents = 0.0;
        bool hadReading = false;
        std::array<PartialFit, maxPartials> partials {};
        std::array<bool, maxPartials> contested {};

        double partialHz (int k) const noexcept;
        bool isSettled() const noexcept { return estimated && hopsEstimated >= 3; }
    };

    double analysisRate = 11025.0;
    int hopLength = 256;
    int ringLength = 0;
    /** The stream, each sample also written ringLength further on, so that any frame lies in one
        piece. */
    std::vector<float> history;
    int writePos = 0;
    long long samplesSeen = 0;
    /** Where the frame starts in the stream; -1 while no strum is analysed. */
    long long frameStart = -1;
    double backgroundEnergy = 0.0;
    double backgroundSlopeEnergy = 0.0;
    double lastSample = 0.0;

    RealFft fft;
    RealFft::Array<float> frame;
    RealFft::Array<RealFft::Complex> spectrum;
    std::vector<float> binPowers;
    /** The Hann window of windowLength samples, made anew when the frame's length changes. */
    std::vector<float> window;
    int windowLength = 0;
    long long hopsAnalysed = 0;
    int frameLength = 0;
    int longestFrame = 0;    ///< samples in maxFrameSeconds, as the ring holds them
    int fullFrameLength = 0; ///< the frame's length once it has grown to maxFrameSeconds
    double binHz = 0.0;
    double resolutionHz = 0.0; ///< rate / frameLength: the kernel's unit
    int binStep = 1;
    double noiseVariance = 0.0;
    double peakAmplitude = 0.0;

    std::array<StringState, maxStrings> strings {};
    int numStrings = 0;
    std::array<int, maxStrings> notes {};

    void startStrum() noexcept;
    bool takeTuning (const tunings::StringSet& set) noexcept;
    void transformFrame() noexcept;
    void findContestedPartials() noexcept;
    void measurePass (int pass, int passes, bool allSettled) noexcept;
    void fitPartial (int s, double centreHz, double rangeHz, bool search, PartialFit& out) const noexcept;
    void solveString (int s) noexcept;
    static void dropStrayPartials (const StringState& st, std::array<bool, maxPartials>& use, int& count) noexcept;
    bool isStrong (const PartialFit& p) const noexcept;
    bool isRinging (const StringState& st) const noexcept;
    bool hasEvidence (const StringState& st) const noexcept;
    double readingHz (const StringState& st) const noexcept;
};
