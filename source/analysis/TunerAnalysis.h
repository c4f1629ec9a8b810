#pragma once

#include "DcBlocker.h"
#include "HumCanceller.h"
#include "PitchAnalyser.h"
#include "StrobeTracker.h"
#include "StrumAnalyser.h"

#include <array>
#include <vector>

/** The analysis of one decimated stream, hop by hop: the sliding frame, the pitch detector and the
    strobe tracker. Plain state with no thread of its own: the processor's analysis thread drives
    it, and tests drive the very same code directly.

    prepare() and reconfigure() allocate; processHop() does not.
*/
struct TunerAnalysis
{
    /** The history holds twice the largest frame. */
    static constexpr int historyCapacity = 8192;
    static constexpr int defaultAnalysisSize = 4096;
    static constexpr int defaultHopSize = 256;
    static_assert (2 * defaultAnalysisSize <= historyCapacity && defaultAnalysisSize % defaultHopSize == 0);

    double analysisRate = 11025.0;
    int analysisSize = defaultAnalysisSize;
    int hopSize = defaultHopSize;
    /** The input as it came, in a ring of one frame whose every hop is also written one frame
        further on: the frame, oldest first, is the analysisSize entries from writeIndex on. */
    std::vector<float> historyBuffer;
    std::vector<float> hopBuffer;
    /** The frame as the detector and the strobe see it: the history with any constant or slowly
        drifting offset filtered out, sample by sample as the stream arrived, in the same ring. */
    std::vector<float> detectionFrame;
    /** Where the next hop goes in the rings, and where the frame starts. */
    int writeIndex = 0;
    DcBlocker dcBlocker;
    /** Watches the offset-filtered stream for mains hum; while there is hum, the detector and the
        strobe read humFreeFrame, the frame with the hum taken out, instead of the frame itself. */
    HumCanceller humCanceller;
    std::vector<float> humFreeFrame;
    /** The detector's pitch on the last hop (0 without one). */
    double lastPitchHz = 0.0;
    /** Whether the last hop read the frame with hum taken out. */
    bool humWasPresent = false;
    /** Hops left in which the note shown when hum was found is taken for the hum's own, once
        nothing but what is left of the hum stands in the frame. */
    int shownMayBeHumHops = 0;
    /** The frame's level (dBFS) over the last second of hops, a ring, and on the last hop. */
    std::array<float, 43> frameLevels {};
    int frameLevelIndex = 0;
    float lastFrameLevelDb = -120.0f;
    PitchAnalyser analyser;
    /** The detector on the newest half of the frame. Until a new note fills the frame, the silence
        before it blurs the whole frame's periodicity; soon after an attack, with no note shown
        yet, the half frame's clearer pitch stands for the whole frame's unclear one when both
        find the same period. */
    PitchAnalyser onsetAnalyser;
    StrobeTracker tracker;
    /** In a tuning, every string measured at once while a strum rings; while three or more do, the
        snapshot shows them all, and the string furthest out of tune in place of the one note. */
    StrumAnalyser strum;
    /** The string the last strum hop showed in the one note's fields; -1 for none. */
    int shownStrumString = -1;
    /** Strum hops in a row with every string measured within half a cent. */
    int strumInTuneHops = 0;
    /** The last finite raw values readHopParameters saw. */
    struct
    {
        float a4 = 440.0f, transpose = 0.0f, gate = -90.0f, response = 500.0f;
    } lastFiniteParameters;

    /** Sizes the buffers for a stream at the given rate and resets the tracker. */
    void prepare (double rate);

    /** Rebuilds the analyser and clears the note tracking (a new instrument choice). */
    void reconfigure();

    /** The current frame, oldest first (analysisSize samples): as it came, and after the offset
        filter (what the detector sees when there is no hum). */
    const float* rawFrame() const noexcept;
    const float* frame() const noexcept;

    /** Empties the frame after a gap in the stream and starts the offset filter and the note
        tracking afresh: nothing measured before the gap is shown after it. Returns the snapshot
        to publish until the next hop is measured: no note. */
    TuningSnapshot restartFrame() noexcept;

    /** Turns raw parameter values into this hop's values: the transposition rounded to the
        nearest semitone (0 if it is not a number), the gate switched off (-150 dB) at -89.5 dB
        and below. */
    static HopParameters makeHopParameters (float a4Raw, float transposeRaw, float gateRaw, float responseRaw) noexcept;

    /** makeHopParameters for the values a host has set: one that is not a finite number stands
        for the last that was (the parameter's default before any). Analysis thread. */
    HopParameters readHopParameters (float a4Raw, float transposeRaw, float gateRaw, float responseRaw) noexcept;

    /** Slides hopSize new samples (hopBuffer) into the frame and analyses it. Returns the
        snapshot to publish. Analysis thread. */
    TuningSnapshot processHop (const HopParameters& params) noexcept;

    /** Whether count samples are as bright as a distorted string's attack for a pitch of pitchHz. */
    bool isBright (const float* samples, int count, double pitchHz) const noexcept;
    /** Whether the hop's pitch is one clear note whose harmonics account for every string the
        strum measures (a distorted string): then it is no strum. */
    static bool isOneNote (const StrumAnalyser& strumReadings, const TuningSnapshot& snapshot) noexcept;
    /** The strum's readings put into a snapshot: every string's reading, and in the fields of the
        one note the string furthest out of tune, or the string held (steady when every string is
        within half a cent). */
    void showStrum (const HopParameters& params, TuningSnapshot& snapshot) noexcept;
};
