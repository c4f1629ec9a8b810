#pragma once

// An estimate of the true pitch of a recorded note, made offline from the whole note and
// independently of the tuner's own analysis: the truth that real recordings are measured against.
// No JUCE, nothing from source/.

#include <limits>
#include <vector>

namespace truth
{
/** One partial found in the note's spectrum. */
struct MeasuredPartial
{
    int number = 0;           ///< k: 1 is the lowest partial
    double frequencyHz = 0.0; ///< where its peak lies
    double levelDb = 0.0;     ///< its peak, dB relative to the strongest partial found
    double snrDb = 0.0;       ///< its peak above the median power of the bins around it
    double residualCents = 0.0; ///< measured minus fitted, in cents
    bool usedInFit = true;      ///< false where the fit passed it over, more than 5 cents off
};

/** The truth about one note. */
struct TruthEstimate
{
    bool found = false;
    /** The note's pitch as a strobe reads it: the frequency of its lowest partial,
        f1 = f0 sqrt (1 + B) when it comes from the fit. */
    double firstPartialHz = 0.0;
    double f0Hz = 0.0;           ///< f0 of the fit f_k = k f0 sqrt (1 + B k^2)
    double inharmonicity = 0.0;  ///< B of that fit (never below 0)
    int partialsUsed = 0;        ///< partials the fit was made over
    double residualCents = 0.0;  ///< RMS of the fit's residuals, in cents
    /** True when firstPartialHz was read off partial 1 itself (found well above the noise);
        false when it comes from the fit over the other partials. */
    bool firstPartialMeasured = false;
    double fittedFirstPartialHz = 0.0; ///< f0 sqrt (1 + B), whichever was reported
    double fromSeconds = 0.0;    ///< the stretch of the note analysed
    double toSeconds = 0.0;
    /** f1 over the second half of the stretch less f1 over its first half, in cents; NaN when
        either half alone gives no estimate. A recorded note's pitch is seldom quite steady:
        strings go flat as they die away, and a sampled note changes pitch where its loop begins. */
    double driftCents = std::numeric_limits<double>::quiet_NaN();
    std::vector<MeasuredPartial> partials; ///< every partial found, those the fit passed over too
};

/** Estimates the pitch of the single note in samples (mono), whose nominal pitch (the note
    expected, within +-60 cents) is nominalHz. The analysis takes the note from 0.25 s after its
    onset to where it has died away, so the note needs at least half a second beyond its attack. */
TruthEstimate estimateTruth (const float* samples, int count, double sampleRate, double nominalHz);

/** The same over a stretch given in seconds from samples[0] (no onset is looked for, and no
    drift is measured), for comparing with a reading taken over that time. */
TruthEstimate estimateTruthOver (const float* samples, int count, double sampleRate, double nominalHz, double fromSeconds, double toSeconds);

/** Cents from hz to the nearest equal-tempered note (A4 = 440 Hz); that note in *midiNote. */
double centsFromNearestNote (double hz, int* midiNote = nullptr);
} // namespace truth
