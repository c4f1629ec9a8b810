#pragma once

#include <vector>

/** Takes mains hum out of what the analysis sees.

    Hum from a ground loop or a badly shielded cable is a buzz at 50 or 60 Hz and its harmonics,
    steady in level and phase for as long as the cable stays where it is, unlike a note, which
    starts with an attack and dies away. The stream is mixed down at each of the first eight
    harmonics of both mains frequencies in blocks of 64 samples, and the block sums of the last
    second and a half kept. Each hop a harmonic is judged hum when its Hann-weighted mean over
    that span stands still: the means over the span's two halves agree in level and in phase
    (a partial a few hertz away turns them apart), the whole span's mean is nearly as large as
    theirs, and it is not far under the stream's own level (where a steady note's partials leak
    in through the windows' sidelobes). Mains is taken as present once two of its first five
    harmonics have been hum on a few hops in a row, so that a lone partial near one of them is
    never taken for it; and not while a note may pass for it: one whose fundamental lies on a
    harmonic while it is fresh or dying away, one whose partials lie on two or more of them.
    While hum is present, a model of it (each hum harmonic at its mean level and phase) is taken
    out of the whole frame the detector and the strobe read: the hum is steady, so the model
    learned now holds for the frame's older samples too, and the frame is clean as soon as the
    hum is known. The mains frequency is measured from the turn of the phases across the span
    (within half a percent of 50 or 60 Hz), so the model follows a grid that runs a little fast or
    slow. Without hum nothing is touched: the frame passes as it is.

    Only the analysis sees this: the audio that passes through the plug-in is never filtered.

    Once present, a harmonic's model that has been hum for a while is held when a note covers it
    (its mean moves far from the model), for up to holdSeconds; one that dies away is dropped.

    prepare() allocates; everything else does not. The cost is fixed per sample (the mixing) and
    per hop (judging the span; the model over the frame only while hum is present).
*/
struct HumCanceller
{
    static constexpr int numMains = 2;
    static constexpr double mainsHz[numMains] = { 50.0, 60.0 };
    /** Harmonics looked at: up to 400 Hz at 50 Hz, 480 Hz at 60 Hz (above them a string's own
        partials lie on the harmonics too often to tell from hum). */
    static constexpr int maxHarmonics = 8;
    /** The span of block sums the hum is judged over, in seconds. */
    static constexpr double spanSeconds = 1.5;
    /** Hum is judged once the stream has run this long. */
    static constexpr double firstJudgementSeconds = 0.12;
    /** A harmonic is hum when its mean over the span reaches this share of its means over the
        span's halves... */
    static constexpr double steadyShare = 0.9;
    /** ...the two halves turn apart by less than this (hertz, after the measured offset's turn)... */
    static constexpr double steadyPhaseHz = 0.3;
    /** ...and their levels differ by less than this factor. */
    static constexpr double levelChangeLimit = 1.25;
    /** Hum read as a fresh note on its own harmonic is taken up from this long after that note
        started (seconds)... */
    static constexpr double steadyAfterSeconds = 0.3;
    /** ...where its harmonics' halves differ in level by less than this factor. */
    static constexpr double steadyLevelChange = 1.015;
    /** A harmonic below this level (-100 dBFS) is no hum. */
    static constexpr double quietestHum = 1.0e-5;
    /** Hum is present once this many judgements (hops) in a row have found it. */
    static constexpr int judgementsNeeded = 3;
    /** ...or this many while a fresh note's pitch is not known yet. */
    static constexpr int judgementsNeededBeforePitch = 4;
    /** Hum once present stays this long (seconds) after the last judgement that found it, while
        a note covers its harmonics. */
    static constexpr double holdSeconds = 5.0;
    /** A harmonic's mean further than this share of its model's level from the model is
        disturbed (by a note), not a change of the hum. */
    static constexpr double modelChangeShare = 0.3;
    /** A harmonic that has been hum this long (seconds) without a break keeps its model while a
        note covers it; before, its model is dropped as soon as it is no longer hum. */
    static constexpr double trustSeconds = 0.3;
    /** A harmonic whose mean falls under this share of its model has lost what was learned. */
    static constexpr double vanishedShare = 0.5;
    /** A note whose fundamental lies within this share of a judged harmonic is on the hum. */
    static constexpr double noteOnHarmonicShare = 0.01;
    /** The mains frequency is measured once the span is this long (seconds). */
    static constexpr double frequencySpanSeconds = 0.5;
    /** A model learned with an offset further than this (Hz) from the one measured now is stale. */
    static constexpr double staleOffsetHz = 0.01;
    /** The mains frequency is followed within this share of its nominal value. */
    static constexpr double mainsTolerance = 0.005;

    /** The stream is mixed down in blocks this long (samples); their sums are kept. */
    static constexpr int defaultBlockLength = 64;

    double sampleRate = 11025.0;
    int blockLength = defaultBlockLength;
    int spanBlocks = 256;
    int blocksSeen = 0;
    int ringIndex = 0;
    /** Samples mixed into the block not yet complete. */
    int pendingSamples = 0;
    /** Hann windows over the blocks available: over all of them, and over each half. */
    std::vector<double> wholeWeights, halfWeights;
    int weightedBlocks = 0; ///< the blocks the windows were last made for
    /** Each block's mean square, a ring beside the sums; their sum over the span, and the sum of
        squares of the block not yet complete. */
    std::vector<double> blockPowers;
    double spanPower = 0.0, pendingPower = 0.0;

    struct Harmonic
    {
        double stepRe = 1.0, stepIm = 0.0;  ///< one sample's turn at the nominal frequency
        double phRe = 1.0, phIm = 0.0;      ///< e^(-i w n) at the next sample
        double accRe = 0.0, accIm = 0.0;    ///< the sum of the block not yet complete
        std::vector<double> sumRe, sumIm;   ///< the block sums of the span, a ring
        double modelRe = 0.0, modelIm = 0.0; ///< the hum at the newest block's middle, on the nominal frequency's phase
        double modelOffsetHz = 0.0; ///< the mains frequency's offset the model was learned with
        bool isHum = false;    ///< on this hop's judgement
        bool hasModel = false; ///< the model is taken out (learned on this hop, or held since)
        int disturbedJudgements = 0; ///< judgements in a row whose mean lay far from the model
        double humSeconds = 0.0;     ///< how long the harmonic has been hum without a break
        bool trusted = false;        ///< hum long enough for its model to be held under a note
    };

    struct Mains
    {
        Harmonic harmonics[maxHarmonics];
        int count = 0;
        int humJudgements = 0; ///< judgements in a row that found hum
        int judgementsSinceHum = 0;
        bool present = false;
        double offsetHz = 0.0; ///< the measured fundamental minus its nominal frequency
        bool offsetMeasured = false;
        double presentSeconds = 0.0; ///< how long the hum has been present
        int hopsNoteOnPartials = 0;  ///< hops in a row whose note's partials lay on the harmonics
    };

    Mains mains[numMains];

    /** Sizes the rings for a stream at rate, mixed down in blocks of blockLengthSamples, and
        forgets the past. */
    void prepare (double rate, int blockLengthSamples = defaultBlockLength);

    /** Forgets the past (a new stream, or after a gap). */
    void reset() noexcept;

    /** Mixes one hop of the stream (after the offset filter, any length) into the block sums and
        judges the hum anew. noteHz is the pitch read a moment ago (0 for none), noteSettled
        whether its note has neither just started nor is dying away, secondsSinceAttack how long
        ago it started: hum that is not yet present is not taken up on a note that may pass for
        it, and hum found only since the attack of a note whose partials lie on the harmonics is
        dropped. chordSounding: several strings ring at once (a strum); their partials lie on the
        harmonics so often that hum not present before them is not taken up while they ring. */
    void analyseHop (const float* samples, int n, double noteHz = 0.0, bool noteSettled = true, double secondsSinceAttack = 1.0e9,
                     bool chordSounding = false) noexcept;

    /** Whether either mains frequency's hum is present. */
    bool humPresent() const noexcept { return mains[0].present || mains[1].present; }

    /** The level of the hum being taken out (dBFS, the RMS of its model; -150 with none): what
        is left of it lies well under this, and a frame no louder than what is left holds no note. */
    double humLevelDb() const noexcept;

    /** Under the hum's level by this much (dB), a frame with the hum taken out is what is left of
        the hum, and gives no pitch. */
    static constexpr double residualDb = -25.0;

    /** Writes into out the n samples of `in` that end with the last sample analysed, with the hum
        model taken out. Only when humPresent(). */
    void removeHum (const float* in, float* out, int n) const noexcept;

private:
    /** holdOff: hum is not taken up now (a note may pass for it), unless unlessLevelHolds and
        its harmonics hold their level to steadyLevelChange. */
    void judge (Mains& m, double nominalHz, int available, int newBlocks, bool holdOff, bool unlessLevelHolds, int needed) noexcept;
    /** Takes a mains frequency's hum as absent, its models dropped. */
    static void forget (Mains& m) noexcept;
};
