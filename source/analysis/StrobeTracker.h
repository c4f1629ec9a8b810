#pragma once

#include "PitchAnalyser.h"
#include "TuningSnapshot.h"
#include "Tunings.h"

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
    tunings::StringSet strings; ///< the tuning's strings; none for the chromatic scale
};

/** What the strobe's mix of one window gives: the in-phase and quadrature sums, and what it takes
    to tell how much of the window's power lies in the mixed partial. */
struct StrobeMix
{
    double i = 0.0;
    double q = 0.0;
    double weightSum = 0.0;    ///< sum of the window's weights
    double weightedPower = 0.0; ///< sum of weight x sample^2
    int length = 0;            ///< samples in the window

    /** Share of the window's power that lies in the mixed partial: 1 for a pure tone at the
        reference, near 0 when the partial is missing. */
    double partialShare() const noexcept;
};

/** Turns each hop's pitch into what the tuner shows: the nearest note with hysteresis, the
    deviation measured like a strobe (a reference oscillator at the note's exact frequency mixed
    against the input, the drift of the mixed phase giving the offset), smoothing with the response
    time and the steady flag.

    The mix is not low-passed sample by sample: each hop it is summed under a smooth window that
    spans a whole number of the reference's periods. Such a window has nulls at every multiple of
    the reference frequency, so neither the note's own sum-frequency image nor its harmonics turn
    the mixed phase, on a bass's B0 as on a high E.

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

    /** The strobe's window lasts about this long, in whole periods of the reference... */
    static constexpr double strobeWindowSeconds = 0.2;
    /** ...at least this many (so that the window has nulls at the note's harmonics)... */
    static constexpr int strobeMinPeriods = 3;
    /** ...and at most this many (so that a note 50 cents off still lies well inside its main lobe). */
    static constexpr int strobeMaxPeriods = 48;

    /** Once a note is shown, a pitch of this clarity or more keeps it measured when it lies on that
        note (or an octave of it); a new note needs the detector's full clarity threshold. */
    static constexpr float holdClarity = 0.5f;
    /** A partial with less than this share of the power of the frame is taken as missing (-40 dB). */
    static constexpr double missingPartialShare = 1.0e-4;
    /** ...and back once it has this share again (-30 dB). */
    static constexpr double fundamentalBackShare = 1.0e-3;
    /** Below this mean power (-100 dBFS) a window holds no signal to judge. */
    static constexpr double silentPower = 1.0e-10;
    /** Without an attack, the lower of two notes a partial apart (an octave, an octave and a fifth,
        two octaves) is the string's only while one of its partials that the upper note lacks has at
        least this share of the amplitude of the stronger of the upper note's first two partials
        (-40 dB). */
    static constexpr double lowerPartialRatio = 0.01;
    /** A note above the detector's is taken for it only when that note's own fundamental carries at
        least this share of the frame's power (-30 dB): a pure tone has no partials above it to go
        by, and a note whose fundamental is missing may itself lie an octave under the string. */
    static constexpr double upperPartialShare = 0.001;
    /** ...judged over the newest this many periods of the lower note: long enough to tell the
        partials a lower note's period apart, short enough to leave the attack's own noise behind. */
    static constexpr double ownNotePeriods = 6.0;
    static constexpr double ownNoteMinSeconds = 0.1;
    /** A strobe reading this far from the detector's note (more than a neighbour's distance) means
        that no partial of that note lies at its fundamental. */
    static constexpr double unlockedCents = 75.0;
    /** ...while what it reads carries at least this share of the frame's power (-20 dB)... */
    static constexpr double unlockedShare = 0.01;
    /** ...and the note's own partials are under this share of the amplitude of the octave's (-12 dB). */
    static constexpr double weakOwnPartialRatio = 0.25;
    /** A hop this much louder than the quietest of the recent hops is a new attack. */
    static constexpr float attackRiseDb = 6.0f;
    /** ...while it is still louder than the hop before by this much. */
    static constexpr float attackStillRisingDb = 1.0f;
    static constexpr int levelHistoryLength = 8;
    /** The level of a hop of digital silence. */
    static constexpr float silentDb = -120.0f;
    /** Beyond this many hops without pitch the last angle is too old to compare with. */
    static constexpr int maxHopsBetweenMixes = 2;
    /** In a tuning, a pitch this near its string's target is measured against it by the strobe... */
    static constexpr double stringReachCents = 60.0;
    /** ...and stays so until it is this far away. */
    static constexpr double stringLeaveCents = 80.0;
    /** hopsOnNote stops counting here (the window is long full by then). */
    static constexpr int maxHopsOnNote = 1000000;

    /** The string's own pitch is also read from its upper partials, 2 up to this one (those below
        stringPartialsTopOfRate of the analysis rate), each under the fundamental's window. */
    static constexpr int maxStringPartial = 16;
    static constexpr double stringPartialsTopOfRate = 0.45;
    /** An upper partial counts towards the string's pitch when its amplitude is at least this
        share of the strongest one's (-30 dB)... */
    static constexpr double stringPartialFloor = 0.03;
    /** ...with the full weight of a well measured partial from this share on (-20 dB), less below. */
    static constexpr double stringPartialFullWeight = 0.1;
    /** How fast the stiffness of the string (its partials' spread over the harmonic series) is
        followed. */
    static constexpr float stringStiffnessSeconds = 1.0f;
    /** Whether partial 1 measures the string. Partial 1 of a distorted string is a beating cluster
        of the products of its partials: smoothed over firstPartialSmoothSeconds, its frequency
        still travels, back and forth, by more than firstPartialWanderTravel Hz per second on
        average over firstPartialWanderSeconds, while partials 2 to 4 hold within a few cents.
        (Measured in Hz, not cents: what a hop's reading wavers by on a clean string is about the
        same number of Hz on any note, many cents on a low one; the wander of a cluster is cents.)
        A clean string's partial 1 may sway too, as its two planes of motion beat, but its upper
        partials lie well below partials 2 to 4, where distortion brings them up to within
        distortedBrightnessDb (the strongest of partials 5 and up against the strongest of 2 to 4,
        in dB, averaged as the travel). Where both hold on distortedAfterHops hops in a row, the
        string's pitch from its upper partials is read instead, for the rest of the note unless the
        brightness falls more than brightnessHysteresisDb under its bar. */
    static constexpr float firstPartialSmoothSeconds = 0.1f;
    static constexpr float firstPartialWanderSeconds = 1.0f;
    static constexpr double firstPartialWanderTravel = 1.9;
    static constexpr double distortedBrightnessDb = -10.0;
    static constexpr double brightnessHysteresisDb = 4.0;
    /** An upper partial counts towards the brightness only while its reading lies within this of
        where the string's pitch puts it... */
    static constexpr double followingPartialCents = 10.0;
    /** ...and partial 1 is judged to wander only while the upper partials together carry at least
        this share of the window's power: a string fading into noise is neither bright nor wandering. */
    static constexpr double distortedPartialsShare = 0.05;
    static constexpr int distortedAfterHops = 4;
    /** Partial 1 is followed from this many hops on the note (the window has grown: a growing
        window's readings jump), and judged after wanderJudgedAfterHops more. */
    static constexpr int windowGrownHops = 8;
    static constexpr int wanderJudgedAfterHops = 4;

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
    int oscNote = -1;
    double targetFrequency = 0.0;
    double oscFrequency = 0.0;
    /** Phase of the reference at the sample after the newest one of the frame, in [0, 2 pi). */
    double oscPhase = 0.0;
    double demodI = 0.0;
    double demodQ = 0.0;
    double lastAngle = 0.0;
    bool lastAngleValid = false;

    /** Which partial of the tracked note the strobe mixes: 1, or 2 when the fundamental is missing. */
    int strobePartial = 1;
    /** Hops with pitch since the tracked note was taken: the window grows into the new note. */
    int hopsOnNote = 0;
    /** Samples in the window of the last mix; 0 before the first. */
    int lastWindowLength = 0;
    /** Hops since the last mix (1 when the previous hop was mixed). */
    int hopsSinceMix = 0;
    /** Levels of the recent hops in dB, for telling a new attack from a ringing string. */
    float levelHistory[levelHistoryLength] {};
    int levelHistoryPos = 0;
    int hopsSinceAttack = 0;
    /** This hop's cents before smoothing (the strobe's own reading). */
    float rawCents = 0.0f;
    /** In a tuning: the string shown, its note and target, and how far it lies when beyond reach. */
    int shownString = -1;
    int shownTargetNote = -1;
    double shownTargetHz = 0.0;
    int shownSemitonesAway = 0;

    /** The string's pitch from its upper partials: each one's angle at the last mix, the window
        that mix had, and whether those angles can be compared with. */
    double stringAngles[maxStringPartial + 1] {};
    int lastStringWindowLength = 0;
    bool stringAnglesValid = false;
    /** This hop's reading of each upper partial (its frequency over its number, in cents from the
        note) and its amplitude; 0 where it was not measured. */
    double stringPartialCents[maxStringPartial + 1] {};
    double stringPartialAmplitude[maxStringPartial + 1] {};
    /** The share of the window's power that the upper partials carry together. */
    double upperPartialsShare = 0.0;
    /** Sums over recent hops that give the string's stiffness: the spread of the partials' cents
        over k^2 - 1 about each hop's mean, weighted (the slope is beta = 1200 / ln 2 * B / 2). */
    double stiffnessCross = 0.0;
    double stiffnessSpread = 0.0;
    /** This hop's pitch of the string, f0 sqrt (1 + B) in cents from the note, from the upper
        partials; valid when stringPitchKnown. */
    double stringCents = 0.0;
    bool stringPitchKnown = false;
    /** The stiffness slope that pitch was fitted with: c_k = stringCents + stringBeta (k^2 - 1). */
    double stringBeta = 0.0;
    /** Partial 1's own reading smoothed (Hz), how fast it travels (Hz per second) and how bright the
        string is (dB), as judgeFirstPartial follows them; hops it has judged, and the consecutive
        ones on which partial 1 wandered. */
    double firstPartialSmoothed = 0.0;
    double firstPartialTravel = 0.0;
    double brightnessDb = 0.0;
    int wanderHops = 0;
    int wanderingHops = 0;
    /** Whether the reading comes from the string's pitch rather than from partial 1. */
    bool readingFromString = false;
    /** Whether the note was taken on a distorted string's bright attack (PitchEstimate::brightAttack). */
    bool takenOnBrightAttack = false;
    /** Hops on the note from which partial 1 is judged: windowGrownHops, or for a note taken on a
        bright attack once that attack has left the frame too. */
    int firstPartialJudgedFromHop = windowGrownHops;
    /** Whether the bright attack the note was taken on is still in the frame: the string is then
        read without stiffness. */
    bool brightAttackInFrame() const noexcept { return takenOnBrightAttack && hopsOnNote < firstPartialJudgedFromHop; }

    /** Full reset for a new analysis rate (prepareToPlay), or after a gap in the stream. */
    void prepare (double analysisRate) noexcept;

    /** Clears the note tracking, smoothing and demodulator after an instrument change. */
    void resetTracking() noexcept;

    /** The frame has changed in kind (hum taken out of it from now on): which partial the strobe
        mixes is chosen afresh on the next hop, without the hold that keeps the second partial
        until the fundamental is well back (the hum may have hidden the fundamental). */
    void chooseStrobePartialAfresh() noexcept { strobePartial = 1; }

    /** The result of a hop without pitch: nothing of the tracking changes. */
    TuningSnapshot noPitch() const noexcept;

    /** One hop. frame holds frameSize samples, oldest first, of which the newest hopSize are new;
        hopSeconds is the hop's duration at the analysis rate. Returns the snapshot to publish.
        Analysis thread. */
    TuningSnapshot process (const PitchEstimate& pitch, const float* frame, int frameSize, int hopSize,
                            float hopSeconds, const HopParameters& params) noexcept;

    /** Mixes the length samples of frame that end before index end against a reference of
        frequencyHz whose phase at index end is phaseAtEnd, under a sin^4 window. */
    static StrobeMix mix (const float* frame, int end, int length, double frequencyHz, double phaseAtEnd,
                          double sampleRate) noexcept;

    /** The window length for a reference of frequencyHz when at most available samples belong to
        the note: a whole number of periods. */
    int windowLength (double frequencyHz, int available, int frameSize) const noexcept;

private:
    float pushAndMedian (float cents) noexcept;
    bool trackNote (int note, float medianCents, const float* frame, int frameSize, int hopSize, const HopParameters& params) noexcept;
    /** How the partials of two notes a partial apart stand in the frame. */
    struct PartialEvidence
    {
        double upperAmplitude = 0.0;    ///< the stronger of the upper note's first two partials
        double upperShare = 0.0;        ///< the upper note's fundamental, as a share of the frame's power
        double lowerOwnAmplitude = 0.0; ///< the strongest of the lower note's partials the upper lacks

        bool lowerPresent() const noexcept { return upperAmplitude > 0.0 && lowerOwnAmplitude >= lowerPartialRatio * upperAmplitude; }
    };
    /** Measured over the newest maxSeconds of the frame at most (the whole frame by default). */
    PartialEvidence partialEvidence (int lower, int upper, const float* frame, int frameSize, const HopParameters& params,
                                     double maxSeconds = 1.0e9) const noexcept;
    bool partialChangeAllowed (int from, int to, const float* frame, int frameSize, const HopParameters& params) const noexcept;
    /** The note that is taken for the detector's note: the same, or the one above it whose partials
        the frame holds when the detector's has none of its own; undecided while that cannot be told. */
    int ownNote (int note, const float* frame, int frameSize, int hopSize, const HopParameters& params) const noexcept;
    /** What ownNote returns while it cannot tell yet. */
    static constexpr int undecided = -1;
    /** The strobe's reading of a note over one hop of the frame. */
    struct HopReading
    {
        double cents = 0.0;  ///< unclamped
        double share = 0.0;  ///< of the frame's power near the note's frequency
        bool known = false;  ///< false when the note has not lasted long enough since the attack
    };
    /** ...over the hop that ends hopsBack hops before the frame's end. */
    HopReading readHop (int note, const float* frame, int frameSize, int hopSize, int hopsBack, const HopParameters& params) const noexcept;
    void noteHopLevel (const float* hop, int hopSize) noexcept;
    /** Mixes the upper partials of the tracked note over a window of `length` samples that ends
        with the frame, and updates the string's pitch from how far each one turned since the last
        mix; `shiftSamples` is how far the window's centre moved since then, expectedHz the
        fundamental the detector found. */
    void readStringPitch (const float* frame, int frameSize, int length, double shiftSamples, double expectedHz,
                          float hopSeconds) noexcept;
    /** Follows partial 1's own reading (its frequency) hop by hop and decides whether it or the
        string's pitch is read. */
    void judgeFirstPartial (double firstPartialHz, float hopSeconds) noexcept;
    /** Clears the string's pitch and the first partial's wander (a new note, a gap). */
    void forgetStringPitch() noexcept;
    double noteFrequency (int note, const HopParameters& params) const noexcept;
};
