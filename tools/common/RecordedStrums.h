#pragma once

// Real recorded strums (rendered by scripts/render-strums.sh from a soundfont's samples): every
// open string of a tuning struck low to high, some of them bent a few cents off, and each string
// rendered once more alone. The truth of a string is the offline truth estimate of tools/truth
// over its note alone, which shares no code with the analysis that reads the strum.

#include "common/RecordedNotes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace recordedstrums
{
/** One string of a strum, as the manifest describes it, with its note rendered alone. */
struct StrumString
{
    int midiNote = 0;
    double bendCents = 0.0; ///< the pitch bend sent, on top of the soundfont's own tuning
    int onsetMs = 0;        ///< from the strum's first string
    int velocity = 0;
    std::string aloneName;
    std::vector<float> alone;
};

struct Strum
{
    std::string name, instrument, family, tuningSlug;
    int program = 0;
    double sampleRate = 0.0;
    int leadMs = 0; ///< where the first string sounds in the file
    int heldMs = 0; ///< every string held from there to the file's end
    const tunings::Tuning* tuning = nullptr;
    std::vector<StrumString> strings; ///< lowest first, as the tuning's
    std::vector<float> samples;

    /** The stretch a strum is judged over, in seconds from the start of its file: from a second
        after the strum to the end of the notes. */
    double judgedFrom() const { return leadMs / 1000.0 + 1.0; }
    double judgedTo() const { return (leadMs + heldMs) / 1000.0; }

    /** The tuning's strings, as the analysis is handed them. */
    tunings::StringSet stringSet() const
    {
        tunings::StringSet set;
        set.numStrings = tuning->numStrings;
        set.notes = tuning->notes;
        return set;
    }
};

/** Reads FOLDER/strums.tsv and every file it names. A strum whose files cannot be read, or whose
    notes are not its tuning's, is left out and named in *missing. */
inline std::vector<Strum> loadStrums (const std::string& folder, std::vector<std::string>* missing = nullptr)
{
    constexpr size_t fixedFields = 9, fieldsPerString = 5;
    std::vector<Strum> strums;

    for (const auto& fields : tabtable::read (folder + "/strums.tsv"))
    {
        const auto leaveOut = [&]
        {
            if (missing != nullptr)
                missing->push_back (fields[0]);
        };
        if (fields.size() < fixedFields)
        {
            leaveOut();
            continue;
        }

        Strum strum;
        strum.name = fields[0];
        strum.instrument = fields[1];
        strum.program = std::stoi (fields[2]);
        strum.family = fields[3];
        strum.tuningSlug = fields[4];
        strum.sampleRate = std::stod (fields[5]);
        strum.leadMs = std::stoi (fields[6]);
        strum.heldMs = std::stoi (fields[7]);
        const auto numStrings = static_cast<size_t> (std::stoi (fields[8]));
        strum.tuning = tunings::findFixedTuning (strum.family == "bass" ? tunings::Family::bass : tunings::Family::guitar, strum.tuningSlug);

        auto audio = wavfile::read (folder + "/" + strum.name + ".wav");
        bool ok = strum.tuning != nullptr && static_cast<int> (numStrings) == strum.tuning->numStrings
                  && fields.size() >= fixedFields + numStrings * fieldsPerString && audio.ok && audio.sampleRate == strum.sampleRate;

        for (size_t i = 0; ok && i < numStrings; ++i)
        {
            const auto* f = &fields[fixedFields + i * fieldsPerString];
            StrumString string;
            string.midiNote = std::stoi (f[0]);
            string.bendCents = std::stod (f[1]);
            string.onsetMs = std::stoi (f[2]);
            string.velocity = std::stoi (f[3]);
            string.aloneName = f[4];
            auto alone = wavfile::read (folder + "/" + string.aloneName);
            ok = string.midiNote == strum.tuning->notes[i] && alone.ok && alone.sampleRate == strum.sampleRate;
            string.alone = std::move (alone.samples);
            strum.strings.push_back (std::move (string));
        }

        if (! ok)
        {
            leaveOut();
            continue;
        }
        strum.samples = std::move (audio.samples);
        strums.push_back (std::move (strum));
    }

    return strums;
}

/** The truth of one string of a strum, from its note alone. */
struct StringTruth
{
    bool found = false;
    /** Partial 1 over the whole judged stretch, in cents from the string's target (A4 = 440 Hz). */
    double cents = 0.0;

    /** The same over the half second before each point of a grid, from a quarter of a second
        after the string is struck to the end: a sampled note's pitch moves as it rings (a loop
        may sit cents off its attack), so each reading is judged against the truth of its own
        moment. Where partial 1 stands well above the noise, or is a main part of the sound, the
        truth is its frequency alone (low == high); where it is weak, it lies between the pitch
        fitted over the other partials and that pitch moved by as much as partial 1 lies off it
        over the whole stretch: in some of the samples the two disagree by several cents. */
    std::vector<double> times, low, high;

    bool hasTrack() const { return ! times.empty(); }

    /** Where the first stretch measured begins: nothing is known of the attack before it. */
    double knownFrom() const { return times.front() - recorded::TruthTrack::stretchSeconds; }

    /** The bounds at a time: linear between the grid's points, held beyond its ends. */
    double lowAt (double t) const { return recorded::interpolateOnGrid (times, low, t); }
    double highAt (double t) const { return recorded::interpolateOnGrid (times, high, t); }
    double middleAt (double t) const { return 0.5 * (lowAt (t) + highAt (t)); }

    /** How far a reading lies outside the bounds at a time, signed; 0 within them. */
    double errorAt (double t, double reading) const
    {
        return reading < lowAt (t) ? reading - lowAt (t) : reading > highAt (t) ? reading - highAt (t) : 0.0;
    }
};

/** Partial 1 of the string's note alone, as a strobe reads it; for the distorted guitars, whose
    partial 1 is a wavering cluster, the pitch fitted over their partials (as recorded::truthBasisOf
    has it for single notes). */
inline StringTruth stringTruth (const Strum& strum, size_t index)
{
    const auto& string = strum.strings[index];
    const auto targetHz = recorded::noteHz (string.midiNote);
    const auto nominalHz = targetHz * std::exp2 (string.bendCents / 1200.0);
    const auto fitted = ! recorded::hasOnePitch (strum.instrument);
    const auto count = static_cast<int> (string.alone.size());
    const auto estimate = [&] (double from, double to)
    { return truth::estimateTruthOver (string.alone.data(), count, strum.sampleRate, nominalHz, from, to); };
    const auto centsOf = [&] (double hz) { return 1200.0 * std::log2 (hz / targetHz); };
    // Partial 1's own peak, if found (minimumLevelDb: only where it is a main part of the sound).
    const auto firstPartialCents = [&] (const truth::TruthEstimate& e, double minimumLevelDb)
    {
        for (const auto& partial : e.partials)
            if (partial.number == 1 && partial.frequencyHz > 0.0 && partial.levelDb >= minimumLevelDb)
                return centsOf (partial.frequencyHz);
        return std::nan ("");
    };

    StringTruth t;
    const auto whole = estimate (strum.judgedFrom(), strum.judgedTo());
    if (! whole.found)
        return t;
    t.found = true;
    const auto wholeFirst = firstPartialCents (whole, -1000.0);
    t.cents = ! fitted && std::isfinite (wholeFirst) ? wholeFirst : centsOf (whole.fittedFirstPartialHz);
    // Partial 1 over the whole stretch, however weak, against the fit: where a half second's
    // partial 1 is lost in the noise, it may still lie as far off the fit as this.
    const auto firstPartialShift = ! fitted && std::isfinite (wholeFirst) ? wholeFirst - centsOf (whole.fittedFirstPartialHz) : 0.0;

    constexpr double settleSeconds = 0.25;
    // Partial 1 this close to the note's strongest partial is read off its own peak even where a
    // half second leaves it less than 40 dB above the noise (a low string's bins lie wide).
    constexpr double strongFirstPartialDb = -12.0;
    const auto struck = (strum.leadMs + string.onsetMs) / 1000.0;
    for (auto to = struck + settleSeconds + recorded::TruthTrack::stretchSeconds; to <= strum.judgedTo() + 1.0e-9;
         to += recorded::TruthTrack::stepSeconds)
    {
        const auto e = estimate (to - recorded::TruthTrack::stretchSeconds, to);
        // A fit through two partials passes through both whatever they are.
        if (! e.found || (fitted && e.partialsUsed < recorded::minimumFittedPartials))
            continue;
        const auto fit = centsOf (e.fittedFirstPartialHz);
        auto low = fit, high = fit;
        if (! fitted && e.firstPartialMeasured)
            low = high = centsOf (e.firstPartialHz);
        else if (const auto first = firstPartialCents (e, strongFirstPartialDb); ! fitted && std::isfinite (first))
            low = high = first;
        else if (! fitted)
        {
            low = std::min (fit, fit + firstPartialShift);
            high = std::max (fit, fit + firstPartialShift);
        }
        t.times.push_back (to);
        t.low.push_back (low);
        t.high.push_back (high);
    }
    return t;
}

} // namespace recordedstrums
