#pragma once

// Real recorded notes (rendered by scripts/render-notes.sh from a soundfont's samples) read by the
// plug-in's own analysis, and judged against the offline truth estimate of tools/truth, which
// shares no code with that analysis. Used by the accuracy table and by the tests.

#include "analysis/CaptureRing.h"
#include "analysis/Decimator.h"
#include "analysis/TunerAnalysis.h"
#include "common/Parallel.h"
#include "common/TabTable.h"
#include "common/WavFile.h"
#include "truth/TruthEstimate.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace recorded
{
/** One note of the corpus, as its manifest describes it. */
struct Note
{
    std::string name, instrument;
    int program = 0;
    int midiNote = 0;
    double sampleRate = 0.0;
    int attackCutMs = 0;
    int levelDb = 0;
    std::vector<float> samples;
};

/** Reads FOLDER/manifest.tsv and every note it names; a note whose file cannot be read is left
    out and named in *missing. */
inline std::vector<Note> loadCorpus (const std::string& folder, std::vector<std::string>* missing = nullptr)
{
    std::vector<Note> notes;
    for (const auto& fields : tabtable::read (folder + "/manifest.tsv"))
    {
        if (fields.size() != 7)
            continue;

        Note note;
        note.name = fields[0];
        note.instrument = fields[1];
        note.program = std::stoi (fields[2]);
        note.midiNote = std::stoi (fields[3]);
        note.sampleRate = std::stod (fields[4]);
        note.attackCutMs = std::stoi (fields[5]);
        note.levelDb = std::stoi (fields[6]);

        auto audio = wavfile::read (folder + "/" + note.name + ".wav");
        if (! audio.ok || audio.sampleRate <= 0.0)
        {
            if (missing != nullptr)
                missing->push_back (note.name);
            continue;
        }
        note.samples = std::move (audio.samples);
        notes.push_back (std::move (note));
    }

    return notes;
}

/** A distorted or overdriven guitar's first partial is a wavering cluster, not one frequency: its
    notes are judged against the string's fitted pitch (truthBasisOf), and kept apart from the
    notes that have one pitch in the totals. */
inline bool hasOnePitch (const std::string& instrument)
{
    return instrument.find ("distortion") == std::string::npos && instrument.find ("overdriven") == std::string::npos;
}

inline double noteHz (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

/** Runs samples through what processBlock and the analysis thread do (decimation, capture, one
    analysis per hop) with the default settings, the given response and the given strings of a
    tuning (none: the chromatic scale). One snapshot per hop; hopSeconds receives the hop's length. */
inline std::vector<TuningSnapshot> analyse (const std::vector<float>& samples, double sampleRate, float responseMs,
                                            double* hopSeconds = nullptr, const tunings::StringSet& strings = {})
{
    constexpr int blockSize = 512;
    Decimator decimator;
    decimator.prepare (sampleRate);
    CaptureRing ring;
    ring.prepare (32768);
    TunerAnalysis analysis;
    analysis.prepare (decimator.analysisRate);
    analysis.reconfigure();
    auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, -90.0f, responseMs);
    params.strings = strings;

    std::vector<TuningSnapshot> snapshots;
    for (size_t start = 0; start < samples.size(); start += blockSize)
    {
        const float* channel = samples.data() + start;
        decimator.process (&channel, 1, static_cast<int> (std::min<size_t> (blockSize, samples.size() - start)), ring);

        while (ring.getNumReady() >= analysis.hopSize)
        {
            ring.read (analysis.hopBuffer.data(), analysis.hopSize);
            snapshots.push_back (analysis.processHop (params));
        }
    }

    if (hopSeconds != nullptr)
        *hopSeconds = analysis.hopSize / decimator.analysisRate;
    return snapshots;
}

/** What a note's truth is taken from. */
enum class TruthBasis
{
    /** The first partial: where partial 1 stands well above the noise, its own measured
        frequency, which is what a strobe locks on to. */
    firstPartial,
    /** The string's own pitch, f0 sqrt (1 + B) from the fit of its partials: for notes whose
        partial 1 is a beating cluster rather than one frequency (a distorted guitar's). */
    fittedPitch
};

/** The basis a note is judged on: the fitted pitch for the distorted guitars, the first partial
    for every other note. */
inline TruthBasis truthBasisOf (const Note& note)
{
    return hasOnePitch (note.instrument) ? TruthBasis::firstPartial : TruthBasis::fittedPitch;
}

/** The truth of a note over time: its pitch's cents from the nominal note (of the first partial
    or of the fit, as basis says), estimated offline over the half second before each point of a
    grid. A recorded note's pitch moves a little (strings go flat as they die away, a sample's loop
    may sit a few cents off its attack), so each reading is judged against the truth of its own
    moment. */
/** values over a grid of times at t: linear between the grid's points, held beyond its ends (the
    grid is not empty, its times rising). */
inline double interpolateOnGrid (const std::vector<double>& times, const std::vector<double>& values, double t)
{
    if (t <= times.front())
        return values.front();
    if (t >= times.back())
        return values.back();
    const auto upper = static_cast<size_t> (std::upper_bound (times.begin(), times.end(), t) - times.begin());
    const auto share = (t - times[upper - 1]) / (times[upper] - times[upper - 1]);
    return values[upper - 1] + share * (values[upper] - values[upper - 1]);
}

struct TruthTrack
{
    static constexpr double stretchSeconds = 0.5;
    static constexpr double stepSeconds = 0.25;

    std::vector<double> times, cents; ///< points of the grid that have an estimate
    double wholeNoteCents = 0.0;      ///< over the whole note
    bool found = false;

    /** The truth at a time: linear between the grid's points, held beyond its ends. */
    double at (double t) const
    {
        return times.empty() ? wholeNoteCents : interpolateOnGrid (times, cents, t);
    }
};

/** The fewest partials a half second's fit of the string's pitch is taken from. */
constexpr int minimumFittedPartials = 3;

inline TruthTrack truthTrack (const Note& note, TruthBasis basis)
{
    TruthTrack track;
    const auto nominal = noteHz (note.midiNote);
    const auto count = static_cast<int> (note.samples.size());
    const auto whole = truth::estimateTruth (note.samples.data(), count, note.sampleRate, nominal);
    if (! whole.found)
        return track;

    const auto fitted = basis == TruthBasis::fittedPitch;
    track.found = true;
    track.wholeNoteCents = 1200.0 * std::log2 ((fitted ? whole.fittedFirstPartialHz : whole.firstPartialHz) / nominal);

    // Where the estimate comes from the fit over the upper partials although partial 1 itself was
    // found, weaker (it may lie cents off the stiff-string law), the strobe still reads partial 1:
    // the truth is moved to where partial 1 was measured. Not so for the fitted pitch.
    double firstPartialShift = 0.0;
    if (! fitted && ! whole.firstPartialMeasured)
        for (const auto& partial : whole.partials)
            if (partial.number == 1 && partial.frequencyHz > 0.0)
                firstPartialShift = 1200.0 * std::log2 (partial.frequencyHz / whole.firstPartialHz);
    track.wholeNoteCents += firstPartialShift;
    const auto seconds = count / note.sampleRate;

    for (auto t = std::max (whole.fromSeconds, 0.0) + TruthTrack::stretchSeconds; t <= std::min (seconds, whole.toSeconds) + 1.0e-9;
         t += TruthTrack::stepSeconds)
    {
        const auto e = truth::estimateTruthOver (note.samples.data(), count, note.sampleRate, nominal, t - TruthTrack::stretchSeconds, t);
        // A fit through two partials passes through both whatever they are (two partials of a
        // beating cluster can give a string a hundred cents off): the fitted pitch needs three.
        if (e.found && (! fitted || e.partialsUsed >= minimumFittedPartials))
        {
            track.times.push_back (t);
            track.cents.push_back (fitted ? 1200.0 * std::log2 (e.fittedFirstPartialHz / nominal)
                                          : 1200.0 * std::log2 (e.firstPartialHz / nominal) + (e.firstPartialMeasured ? 0.0 : firstPartialShift));
        }
    }

    return track;
}

/** The truth of a note on the basis it is judged on (truthBasisOf). */
inline TruthTrack truthTrack (const Note& note)
{
    return truthTrack (note, truthBasisOf (note));
}

/** How the tuner read one note at one response setting. */
struct NoteReading
{
    int hops = 0;            ///< hops from 0.25 s on
    int rightNoteHops = 0;   ///< ...that show the note
    int octaveHops = 0;      ///< ...that show the note an octave or two away
    int octaveFlips = 0;     ///< changes from the right note to an octave of it, or back
    std::vector<double> errors; ///< |cents - truth| of the settled hops with a pitch on the right note
    double settleSeconds = -1.0; ///< from the note's start until the reading stays within a cent; -1 never
    double medianError = 0.0;
};

inline double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return std::nan ("");
    std::sort (v.begin(), v.end());
    const auto index = static_cast<size_t> (std::ceil (p * static_cast<double> (v.size()))) - 1;
    return v[std::min (index, v.size() - 1)];
}

/** Judges the snapshots of one note. Right-note hops are counted from 0.25 s on (whether the hop
    has a pitch or only shows the note it holds); the cents are judged once the response's glide
    after the note was taken has run three time constants. */
inline NoteReading judge (const Note& note, const TruthTrack& truth, const std::vector<TuningSnapshot>& snapshots,
                          double hopSeconds, float responseMs)
{
    NoteReading r;
    constexpr double countFrom = 0.25;
    const auto timeConstant = std::clamp (responseMs / 1000.0, 0.03, 0.5);
    const auto isOctave = [&] (int shown)
    {
        const auto d = std::abs (shown - note.midiNote);
        return d == 12 || d == 24;
    };

    double noteTakenAt = -1.0;
    int previous = -1;
    size_t lastOutsideCent = 0;
    bool anyJudged = false;

    for (size_t h = 0; h < snapshots.size(); ++h)
    {
        const auto& s = snapshots[h];
        // A hop's snapshot stands for the frame that ends with the hop.
        const auto t = static_cast<double> (h + 1) * hopSeconds;
        const auto right = s.noteNumber == note.midiNote;

        if (right && noteTakenAt < 0.0)
            noteTakenAt = t;
        if (! right)
            noteTakenAt = -1.0;

        if (previous >= 0 && ((previous == note.midiNote && isOctave (s.noteNumber)) || (isOctave (previous) && right)))
            ++r.octaveFlips;
        previous = s.noteNumber;

        if (t < countFrom)
            continue;

        ++r.hops;
        r.rightNoteHops += right ? 1 : 0;
        r.octaveHops += isOctave (s.noteNumber) ? 1 : 0;

        if (! right || ! s.valid)
            continue;

        const auto error = std::abs (s.cents - truth.at (t));
        if (error > 1.0)
            lastOutsideCent = h + 1;
        anyJudged = true;

        if (t - noteTakenAt >= 3.0 * timeConstant)
            r.errors.push_back (error);
    }

    if (anyJudged && lastOutsideCent < snapshots.size())
        r.settleSeconds = static_cast<double> (lastOutsideCent + 1) * hopSeconds;
    r.medianError = percentile (r.errors, 0.5);
    return r;
}
} // namespace recorded
