// tovrin-accuracy: how well the tuner reads synthesised tones of known pitch, and real recorded
// notes against an independent offline estimate of their pitch.
//
// Each tone is rendered at a host rate, decimated and captured exactly as processBlock does it, and
// analysed hop by hop by the same TunerAnalysis the plug-in's analysis thread runs, with the
// parameters at their defaults (A4 = 440 Hz, no transposition, gate off) and a 500 ms or 100 ms
// response. The published cents are compared with the true detuning of the tone's fundamental.
//
// Usage: tovrin-accuracy [output.md] [--recorded FOLDER] [--strums FOLDER]
//   output.md: default docs/accuracy.md in the source tree
//   FOLDER: notes rendered by scripts/render-notes.sh (without it the recorded table is left out)

#include "common/HostRates.h"
#include "common/MainsHum.h"
#include "common/RecordedNotes.h"
#include "common/RecordedStrums.h"
#include "common/StrumSynth.h"
#include "common/ToneSynth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using tonesynth::Kind;

constexpr double toneSeconds = 4.0;
/** Errors are taken over the last half second: by then the 500 ms smoothing has glided from 0 to
    within 0.1 cent of even a 49-cent detuning. */
constexpr double statsFromSeconds = 3.5;
/** Wrong notes are counted from here on: the note is taken within the first frame. */
constexpr double wrongNotesFromSeconds = 1.0;
const float responses[] = { 500.0f, 100.0f };

const double detunings[] = { -49.0, -13.7, 0.3, 21.0 };
const double rateTableDetunings[] = { -13.7, 3.0 };

struct NoteName
{
    int note;
    const char* name;
};
const NoteName notes[] = { { 23, "B0" }, { 28, "E1" }, { 33, "A1" }, { 40, "E2" }, { 45, "A2" }, { 50, "D3" }, { 55, "G3" }, { 64, "E4" }, { 69, "A4" }, { 76, "E5" }, { 81, "A5" }, { 88, "E6" } };

struct ToneClass
{
    const char* name;
    Kind kind;
    double snrDb;
};
const ToneClass toneClasses[] = {
    { "sine", Kind::sine, 200.0 },
    { "harmonic-rich (fundamental -14 dB)", Kind::weakFundamental, 200.0 },
    { "weak fundamental (-20 dB)", Kind::weakFundamental20, 200.0 },
    { "weak fundamental (-30 dB)", Kind::weakFundamental30, 200.0 },
    { "missing fundamental", Kind::missingFundamental, 200.0 },
    { "plucked string", Kind::plucked, 200.0 },
    { "plucked string, 20 dB SNR", Kind::plucked, 20.0 },
    { "plucked string, 10 dB SNR", Kind::plucked, 10.0 },
};
/** Only in the table by host rate: the tone whose high partials would fold back at rates that are
    not a multiple of the analysis rate if the resampler let them. */
const ToneClass brightTone { "bright (six equal harmonics)", Kind::bright, 200.0 };

struct Run
{
    int table; ///< which table the run belongs to
    int row;   ///< which row of it
    const ToneClass* toneClass;
    int note;
    double cents;
    double hostRate;
    float responseMs;
};

struct RunResult
{
    std::vector<double> errors; ///< |cents error| of every hop in the statistics window that shows the right note
    double settle1 = -1.0;      ///< seconds from the tone's start until the reading stays within 1 cent; -1: never
    double settle01 = -1.0;     ///< ...within 0.1 cent
    int hops = 0;
    int wrongNoteHops = 0; ///< hops, from the first second on, that show another note
    int noPitchHops = 0;   ///< hops in the statistics window without pitch
    int windowHops = 0;
};

std::string noteName (int note)
{
    for (const auto& n : notes)
        if (n.note == note)
            return n.name;
    return std::to_string (note);
}

RunResult measure (const Run& run)
{
    tonesynth::Tone tone;
    tone.kind = run.toneClass->kind;
    tone.frequencyHz = tonesynth::noteFrequency (run.note, run.cents);
    tone.snrDb = run.toneClass->snrDb;
    tone.seed = static_cast<std::uint32_t> (run.note * 1000 + static_cast<int> (run.cents * 10.0 + 500.0));

    // The strobe follows the lowest partial; a stiff string's lies sqrt (1 + B) above nominal.
    const auto fundamentalHz = tone.kind == Kind::plucked ? tone.frequencyHz * std::sqrt (1.0 + tone.inharmonicity) : tone.frequencyHz;
    const auto trueCents = 1200.0 * std::log2 (fundamentalHz / tonesynth::noteFrequency (run.note));

    const auto input = tonesynth::render (tone, run.hostRate, static_cast<int> (run.hostRate * toneSeconds));
    double hopSeconds = 0.0;
    const auto snapshots = recorded::analyse (input, run.hostRate, run.responseMs, &hopSeconds);

    RunResult result;

    for (auto h = static_cast<size_t> (wrongNotesFromSeconds / hopSeconds); h < snapshots.size(); ++h)
    {
        ++result.hops;
        if (snapshots[h].noteNumber != run.note)
            ++result.wrongNoteHops;
    }

    const auto statsFrom = static_cast<size_t> (statsFromSeconds / hopSeconds);
    for (size_t h = statsFrom; h < snapshots.size(); ++h)
    {
        ++result.windowHops;
        if (! snapshots[h].valid)
            ++result.noPitchHops;
        else if (snapshots[h].noteNumber == run.note)
            result.errors.push_back (std::abs (snapshots[h].cents - trueCents));
    }

    // Settling: the earliest hop from which every hop shows the right note within the bound.
    const auto settleTime = [&] (double bound)
    {
        auto from = snapshots.size();
        while (from > 0)
        {
            const auto& s = snapshots[from - 1];
            if (! s.valid || s.noteNumber != run.note || std::abs (s.cents - trueCents) > bound)
                break;
            --from;
        }
        // Settled only if it holds over the whole statistics window at least.
        return from <= statsFrom ? static_cast<double> (from + 1) * hopSeconds : -1.0;
    };
    result.settle1 = settleTime (1.0);
    result.settle01 = settleTime (0.1);
    return result;
}

using recorded::percentile;

std::string formatCents (double v)
{
    if (std::isnan (v))
        return "—";
    std::ostringstream s;
    s << std::fixed << std::setprecision (v < 10.0 ? 3 : 1) << v;
    return s.str();
}

/** Median and worst settle time over the runs, or how many runs never settle. */
std::string formatSettle (std::vector<double> times)
{
    const auto total = times.size();
    const auto never = static_cast<size_t> (std::count (times.begin(), times.end(), -1.0));
    times.erase (std::remove (times.begin(), times.end(), -1.0), times.end());
    std::ostringstream s;
    s << std::fixed << std::setprecision (2);
    if (! times.empty())
        s << percentile (times, 0.5) << " / " << *std::max_element (times.begin(), times.end());
    if (never > 0)
        s << (times.empty() ? "" : ", ") << "never in " << never << " of " << total;
    return s.str();
}

struct Row
{
    std::string label;
    std::string note;
    std::vector<RunResult> results;
};

struct Summary
{
    std::string label, note;
    double median, p95;
    std::string settle1, settle01;
    int wrongNoteHops, hops, noPitchHops, windowHops;
};

Summary summarise (const Row& row)
{
    Summary s { row.label, row.note, 0.0, 0.0, {}, {}, 0, 0, 0, 0 };
    std::vector<double> errors, settle1, settle01;
    for (const auto& r : row.results)
    {
        errors.insert (errors.end(), r.errors.begin(), r.errors.end());
        settle1.push_back (r.settle1);
        settle01.push_back (r.settle01);
        s.wrongNoteHops += r.wrongNoteHops;
        s.hops += r.hops;
        s.noPitchHops += r.noPitchHops;
        s.windowHops += r.windowHops;
    }
    s.median = percentile (errors, 0.5);
    s.p95 = percentile (errors, 0.95);
    s.settle1 = formatSettle (settle1);
    s.settle01 = formatSettle (settle01);
    return s;
}

std::string percentOf (int part, int whole)
{
    if (part == 0)
        return "0";
    std::ostringstream s;
    s << std::fixed << std::setprecision (1) << 100.0 * part / std::max (1, whole) << " %";
    return s.str();
}

void writeTable (std::ostream& out, const std::vector<Summary>& rows, const char* firstColumn)
{
    out << "| " << firstColumn << " | note | median (cents) | 95th pct (cents) | settle to 1 cent (s) | settle to 0.1 cent (s) | wrong-note hops | no-pitch hops |\n";
    out << "|---|---|---:|---:|---|---|---:|---:|\n";
    for (const auto& r : rows)
        out << "| " << r.label << " | " << r.note << " | " << formatCents (r.median) << " | " << formatCents (r.p95) << " | "
            << r.settle1 << " | " << r.settle01 << " | " << percentOf (r.wrongNoteHops, r.hops) << " | "
            << percentOf (r.noPitchHops, r.windowHops) << " |\n";
}
/** One row of the recorded-note table: an instrument's notes in one register, at one response. */
struct RecordedRow
{
    std::string instrument, range;
    float responseMs = 500.0f;
    std::vector<recorded::NoteReading> readings;
    std::vector<std::string> names;
};

std::string rangeOf (int midiNote)
{
    return midiNote < 40 ? "B0-D#2" : midiNote < 60 ? "E2-B3" : "C4-E6";
}

/** Reads every note of the corpus at both responses; returns the table's rows in order. */
std::vector<RecordedRow> measureRecorded (const std::string& folder, std::vector<std::string>& missing)
{
    const auto notes = recorded::loadCorpus (folder, &missing);
    std::vector<recorded::TruthTrack> truths (notes.size());
    std::vector<recorded::NoteReading> readings (notes.size() * std::size (responses));

    forEachInParallel (notes.size(), [&] (size_t i)
                       {
        truths[i] = recorded::truthTrack (notes[i]);
        for (size_t r = 0; r < std::size (responses); ++r)
        {
            double hopSeconds = 0.0;
            const auto snapshots = recorded::analyse (notes[i].samples, notes[i].sampleRate, responses[r], &hopSeconds);
            readings[i * std::size (responses) + r] = recorded::judge (notes[i], truths[i], snapshots, hopSeconds, responses[r]);
        } });

    std::vector<RecordedRow> rows;
    for (size_t r = 0; r < std::size (responses); ++r)
        for (size_t i = 0; i < notes.size(); ++i)
        {
            if (! truths[i].found)
            {
                missing.push_back (notes[i].name + " (no truth)");
                continue;
            }
            const auto range = rangeOf (notes[i].midiNote);
            auto row = std::find_if (rows.begin(), rows.end(), [&] (const RecordedRow& x)
                                     { return x.instrument == notes[i].instrument && x.range == range && x.responseMs == responses[r]; });
            if (row == rows.end())
                row = rows.insert (rows.end(), RecordedRow { notes[i].instrument, range, responses[r], {}, {} });
            row->readings.push_back (readings[i * std::size (responses) + r]);
            row->names.push_back (notes[i].name);
        }

    return rows;
}

void writeRecordedTable (std::ostream& out, const std::vector<RecordedRow>& rows)
{
    out << "| instrument | notes | response | right note | octave | median (cents) | 90th pct (cents) | worst note's median (cents) | settle to 1 cent (s) |\n";
    out << "|---|---|---:|---:|---:|---:|---:|---|---|\n";
    for (const auto& row : rows)
    {
        int hops = 0, right = 0, octave = 0;
        std::vector<double> errors, settles;
        double worst = -1.0;
        std::string worstName;
        for (size_t n = 0; n < row.readings.size(); ++n)
        {
            const auto& r = row.readings[n];
            hops += r.hops;
            right += r.rightNoteHops;
            octave += r.octaveHops;
            errors.insert (errors.end(), r.errors.begin(), r.errors.end());
            settles.push_back (r.settleSeconds);
            if (! std::isnan (r.medianError) && r.medianError > worst)
            {
                worst = r.medianError;
                worstName = row.names[n];
            }
        }

        std::ostringstream rightShare;
        rightShare << std::fixed << std::setprecision (1) << 100.0 * right / std::max (1, hops) << " %";
        out << "| " << row.instrument << " | " << row.range << " (" << row.readings.size() << ") | " << row.responseMs << " ms | "
            << rightShare.str() << " | " << percentOf (octave, hops) << " | " << formatCents (percentile (errors, 0.5)) << " | "
            << formatCents (percentile (errors, 0.9)) << " | " << (worst < 0.0 ? std::string ("—") : formatCents (worst) + " " + worstName)
            << " | " << formatSettle (settles) << " |\n";
    }

    // Every recorded note together, per response.
    std::vector<float> responsesSeen;
    for (const auto& row : rows)
        if (std::find (responsesSeen.begin(), responsesSeen.end(), row.responseMs) == responsesSeen.end())
            responsesSeen.push_back (row.responseMs);

    // ...and once more without the distorted guitars, judged against the string's fitted pitch
    // rather than against a first partial.
    for (const auto onePitchOnly : { false, true })
    {
        for (const auto response : responsesSeen)
        {
            int hops = 0, right = 0, octave = 0, notes = 0;
            std::vector<double> errors;
            for (const auto& row : rows)
            {
                if (row.responseMs != response || (onePitchOnly && ! recorded::hasOnePitch (row.instrument)))
                    continue;
                for (const auto& r : row.readings)
                {
                    hops += r.hops;
                    right += r.rightNoteHops;
                    octave += r.octaveHops;
                    errors.insert (errors.end(), r.errors.begin(), r.errors.end());
                    ++notes;
                }
            }
            std::ostringstream rightShare;
            rightShare << std::fixed << std::setprecision (1) << 100.0 * right / std::max (1, hops) << " %";
            out << "| " << (onePitchOnly ? "**all but the distorted guitars**" : "**all**") << " | " << notes << " notes | " << response
                << " ms | " << rightShare.str() << " | " << percentOf (octave, hops) << " | " << formatCents (percentile (errors, 0.5))
                << " | " << formatCents (percentile (errors, 0.9)) << " | — | — |\n";
        }
    }
}

/** The recorded notes this low or high are read under mains hum (B0 to E4). */
constexpr int lowestHumNote = 23, highestHumNote = 64;
/** One hum a row of the table reads every note under: the mains frequency (a grid may run a little
    fast or slow), the fundamental's level, and how long the hum runs alone before the note. */
struct HumCase
{
    double mainsHz;
    double levelDbfs;
    double leadSeconds;
};

const HumCase humCases[] = {
    { 50.0, -40.0, 0.0 }, { 50.0, -30.0, 0.0 }, { 50.0, -20.0, 0.0 },
    { 60.0, -40.0, 0.0 }, { 60.0, -30.0, 0.0 }, { 60.0, -20.0, 0.0 },
    { 50.0, -30.0, 1.0 }, { 60.0, -30.0, 1.0 }, { 50.1, -30.0, 2.0 }, { 59.8, -30.0, 0.0 },
};

/** How one recorded note reads under one hum against the same note without it (both scaled to a
    -3 dBFS peak, 500 ms response), from 0.25 s on. */
struct HumReading
{
    int hops = 0;
    int sameNoteHops = 0;          ///< hops that show the note shown without hum
    double medianShift = std::nan (""); ///< median cents on the note under hum minus without
};

double medianCentsOn (const std::vector<TuningSnapshot>& snapshots, size_t from, int note)
{
    std::vector<double> cents;
    for (auto h = from; h < snapshots.size(); ++h)
        if (snapshots[h].noteNumber == note && snapshots[h].valid)
            cents.push_back (snapshots[h].cents);
    return percentile (cents, 0.5);
}

/** One row of the hum table: every note from B0 to E4 under one mains frequency at one level. */
struct HumRow
{
    HumCase hum;
    std::vector<HumReading> readings;
    std::vector<std::string> names;
};

std::vector<HumRow> measureHum (const std::string& folder)
{
    auto notes = recorded::loadCorpus (folder);
    notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const recorded::Note& n)
                                 { return n.midiNote < lowestHumNote || n.midiNote > highestHumNote; }),
                 notes.end());
    constexpr auto cells = std::size (humCases);
    std::vector<HumReading> readings (notes.size() * cells);
    constexpr float responseMs = 500.0f;

    forEachInParallel (notes.size(), [&] (size_t i)
                       {
        const auto& note = notes[i];
        // The note after as long a silence as the hum runs alone is the reference, hop by hop; it
        // depends on that lead only, so it is read once for every case with the same lead.
        struct Reference
        {
            double leadSeconds = -1.0;
            std::vector<float> samples;
            std::vector<TuningSnapshot> snapshots;
            size_t from = 0;
            double cents = 0.0;
        };
        std::vector<Reference> references;
        references.reserve (cells);
        const auto referenceFor = [&] (double leadSeconds) -> const Reference&
        {
            for (const auto& ref : references)
                if (ref.leadSeconds == leadSeconds)
                    return ref;
            Reference ref;
            ref.leadSeconds = leadSeconds;
            ref.samples.assign (static_cast<size_t> (leadSeconds * note.sampleRate), 0.0f);
            ref.samples.insert (ref.samples.end(), note.samples.begin(), note.samples.end());
            double hopSeconds = 0.0;
            // Scaled as the hummed note is, with nothing added.
            ref.snapshots = recorded::analyse (mainshum::addToNote (ref.samples, note.sampleRate, 50.0, -400.0), note.sampleRate, responseMs, &hopSeconds);
            ref.from = static_cast<size_t> (std::ceil ((leadSeconds + 0.25) / hopSeconds));
            ref.cents = medianCentsOn (ref.snapshots, ref.from, note.midiNote);
            references.push_back (std::move (ref));
            return references.back();
        };

        for (size_t c = 0; c < cells; ++c)
        {
            const auto& hum = humCases[c];
            const auto& reference = referenceFor (hum.leadSeconds);
            const auto& clean = reference.snapshots;
            const auto from = reference.from;
            const auto cleanCents = reference.cents;
            const auto hummed = mainshum::addToNote (reference.samples, note.sampleRate, hum.mainsHz, hum.levelDbfs);
            const auto snapshots = recorded::analyse (hummed, note.sampleRate, responseMs);
            auto& r = readings[i * cells + c];
            for (auto h = from; h < snapshots.size() && h < clean.size(); ++h)
            {
                ++r.hops;
                r.sameNoteHops += snapshots[h].noteNumber == clean[h].noteNumber ? 1 : 0;
            }
            r.medianShift = medianCentsOn (snapshots, from, note.midiNote) - cleanCents;
        } });

    std::vector<HumRow> rows;
    for (size_t c = 0; c < cells; ++c)
    {
        HumRow row { humCases[c], {}, {} };
        for (size_t i = 0; i < notes.size(); ++i)
        {
            row.readings.push_back (readings[i * cells + c]);
            row.names.push_back (notes[i].name);
        }
        rows.push_back (std::move (row));
    }
    return rows;
}

void writeHumTable (std::ostream& out, const std::vector<HumRow>& rows)
{
    out << "| mains | hum level | hum alone before the note | notes | same note as without hum | median shift, median over the notes (cents) | worst note's shift (cents) | notes within 99 % and 0.5 cent |\n";
    out << "|---:|---:|---:|---:|---:|---:|---|---:|\n";
    for (const auto& row : rows)
    {
        int hops = 0, same = 0, good = 0;
        std::vector<double> shifts;
        double worst = -1.0;
        std::string worstName;
        for (size_t n = 0; n < row.readings.size(); ++n)
        {
            const auto& r = row.readings[n];
            hops += r.hops;
            same += r.sameNoteHops;
            // A note never measured under the hum counts as the worst there is.
            const auto shift = std::isnan (r.medianShift) ? std::numeric_limits<double>::infinity() : std::abs (r.medianShift);
            shifts.push_back (shift);
            if (shift > worst)
            {
                worst = shift;
                worstName = row.names[n];
            }
            good += r.sameNoteHops >= 0.99 * r.hops && shift <= 0.5 ? 1 : 0;
        }

        std::ostringstream sameShare;
        sameShare << std::fixed << std::setprecision (1) << 100.0 * same / std::max (1, hops) << " %";
        out << "| " << row.hum.mainsHz << " Hz | " << row.hum.levelDbfs << " dBFS | " << row.hum.leadSeconds << " s | " << row.readings.size() << " | " << sameShare.str() << " | "
            << formatCents (percentile (shifts, 0.5)) << " | "
            << (std::isinf (worst) ? std::string ("never measured") : formatCents (worst)) << " " << worstName << " | " << good << " |\n";
    }
}
/** One row of the synthesised strums: a tuning, clean or under noise. */
struct StrumRow
{
    std::string tuning, noise;
    int struck = 0, withinHalfCent = 0, shownWithinTwoCents = 0, shownBy03 = 0;
    double medianP90 = 0.0;
    int leftOut = 0, leftOutShown = 0;
};

/** Strums of every open string (stiff strings, each detuned at random within 30 c, struck within
    40 ms), every other one with a string left out, through the analysis at 11025 Hz. */
std::vector<StrumRow> measureSynthesisedStrums()
{
    struct Case
    {
        const char* slug;
        tunings::Family family;
        const char* label;
    };
    const Case cases[] = { { "standard", tunings::Family::guitar, "guitar Standard" }, { "drop-d", tunings::Family::guitar, "guitar Drop D" },
                           { "open-g", tunings::Family::guitar, "guitar Open G" }, { "four-string", tunings::Family::bass, "bass Four-String" },
                           { "five-string", tunings::Family::bass, "bass Five-String" } };
    constexpr int strums = 20;
    constexpr double rate = 11025.0;
    std::vector<StrumRow> rows;

    for (const auto& c : cases)
    {
        const auto* tuning = tunings::findFixedTuning (c.family, c.slug);
        tunings::StringSet set;
        set.numStrings = tuning->numStrings;
        set.notes = tuning->notes;
        double targets[tunings::maxStrings];
        for (int s = 0; s < tuning->numStrings; ++s)
            targets[s] = tonesynth::noteFrequency (tuning->notes[static_cast<size_t> (s)]);

        for (const auto snr : { 200.0, 20.0 })
        {
            StrumRow row { c.label, snr > 100.0 ? "clean" : "noise 20 dB under" };
            std::vector<double> p90s;
            std::vector<StrumRow> perStrum (strums);
            std::vector<std::vector<double>> strumP90s (strums);
            forEachInParallel (strums, [&] (size_t r)
                               {
                                   const auto seed = static_cast<std::uint32_t> (1000 * (&c - cases) + r + 1);
                                   const auto leftOut = r % 2 == 1 ? static_cast<int> (seed * 2654435761u % static_cast<std::uint32_t> (tuning->numStrings)) : -1;
                                   const auto strum = strumsynth::randomStrum (targets, tuning->numStrings, seed, snr, leftOut);
                                   double hopSeconds = 0.0;
                                   const auto snapshots = recorded::analyse (strumsynth::render (strum, rate, 3.0), rate, 500.0f, &hopSeconds, set);
                                   auto& out = perStrum[r];
                                   for (int s = 0; s < tuning->numStrings; ++s)
                                   {
                                       const auto& truth = strum.strings[static_cast<size_t> (s)];
                                       std::vector<double> late;
                                       bool shownOk = true, shownBy = false, everShown = false;
                                       for (size_t h = 0; h < snapshots.size(); ++h)
                                       {
                                           const auto t = static_cast<double> (h + 1) * hopSeconds - strum.startSeconds;
                                           const auto measured = snapshots[h].strum && snapshots[h].isStringMeasured (s);
                                           everShown = everShown || measured;
                                           const auto error = std::abs (snapshots[h].stringCents[static_cast<size_t> (s)] - truth.detuneCents);
                                           if (t >= 0.3 && measured && error > 2.0)
                                               shownOk = false;
                                           if (t >= 0.3 && t < 0.3 + hopSeconds)
                                               shownBy = measured;
                                           if (t >= 1.0)
                                               late.push_back (measured ? error : 1.0e9);
                                       }
                                       if (! truth.struck)
                                       {
                                           ++out.leftOut;
                                           out.leftOutShown += everShown ? 1 : 0;
                                           continue;
                                       }
                                       const auto p90 = percentile (late, 0.9);
                                       ++out.struck;
                                       out.withinHalfCent += p90 <= 0.5 ? 1 : 0;
                                       out.shownWithinTwoCents += shownOk ? 1 : 0;
                                       out.shownBy03 += shownBy ? 1 : 0;
                                       strumP90s[r].push_back (std::min (p90, 99.0));
                                   }
                               });
            for (size_t r = 0; r < perStrum.size(); ++r)
            {
                row.struck += perStrum[r].struck;
                row.withinHalfCent += perStrum[r].withinHalfCent;
                row.shownWithinTwoCents += perStrum[r].shownWithinTwoCents;
                row.shownBy03 += perStrum[r].shownBy03;
                row.leftOut += perStrum[r].leftOut;
                row.leftOutShown += perStrum[r].leftOutShown;
                p90s.insert (p90s.end(), strumP90s[r].begin(), strumP90s[r].end());
            }
            row.medianP90 = percentile (p90s, 0.5);
            rows.push_back (row);
        }
    }
    return rows;
}

void writeStrumTable (std::ostream& out, const std::vector<StrumRow>& rows)
{
    const auto share = [] (int n, int of)
    {
        std::ostringstream s;
        s << std::fixed << std::setprecision (0) << 100.0 * n / std::max (1, of) << " %";
        return s.str();
    };
    out << "| tuning | input | strings struck | 90th pct within 0.5 c from 1 s | every shown reading within 2 c from 0.3 s | shown at 0.3 s | median of the 90th pct | string left out ever shown |\n"
           "|---|---|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& r : rows)
        out << "| " << r.tuning << " | " << r.noise << " | " << r.struck << " | " << share (r.withinHalfCent, r.struck) << " | "
            << share (r.shownWithinTwoCents, r.struck) << " | " << share (r.shownBy03, r.struck) << " | " << std::fixed << std::setprecision (3)
            << r.medianP90 << " c | " << r.leftOutShown << " of " << r.leftOut << " |\n";
}

/** One string of a rendered strum. */
struct RenderedStrumRow
{
    std::string strum, string;
    double bend = 0.0, truth = 0.0, reading = 0.0, error = 0.0, measuredShare = 0.0;
    int inTuneWhileOff = 0;
};

std::vector<RenderedStrumRow> measureRenderedStrums (const std::string& folder)
{
    std::vector<RenderedStrumRow> rows;
    const auto strums = recordedstrums::loadStrums (folder);
    std::vector<std::vector<RenderedStrumRow>> perStrum (strums.size());
    forEachInParallel (strums.size(), [&] (size_t s)
                       {
                           const auto& strum = strums[s];
                           double hopSeconds = 0.0;
                           const auto snapshots = recorded::analyse (strum.samples, strum.sampleRate, 500.0f, &hopSeconds, strum.stringSet());
                           for (size_t i = 0; i < strum.strings.size(); ++i)
                           {
                               const auto truth = recordedstrums::stringTruth (strum, i);
                               static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
                               const auto note = strum.strings[i].midiNote;
                               RenderedStrumRow row { strum.name, names[note % 12] + std::to_string (note / 12 - 1), strum.strings[i].bendCents };
                               std::vector<double> truths, readings, errors;
                               int judged = 0;
                               for (size_t h = 0; h < snapshots.size() && truth.hasTrack(); ++h)
                               {
                                   const auto t = static_cast<double> (h + 1) * hopSeconds;
                                   const auto measured = snapshots[h].strum && snapshots[h].isStringMeasured (static_cast<int> (i));
                                   const auto reading = static_cast<double> (snapshots[h].stringCents[i]);
                                   if (measured && std::abs (reading) <= 0.5 && std::abs (truth.middleAt (t)) >= 3.0
                                       && t >= truth.knownFrom())
                                       ++row.inTuneWhileOff;
                                   if (t < strum.judgedFrom() || t > strum.judgedTo())
                                       continue;
                                   ++judged;
                                   truths.push_back (truth.middleAt (t));
                                   if (! measured)
                                       continue;
                                   readings.push_back (reading);
                                   errors.push_back (truth.errorAt (t, reading));
                               }
                               row.truth = percentile (truths, 0.5);
                               row.reading = readings.empty() ? std::nan ("") : percentile (readings, 0.5);
                               row.error = errors.empty() ? std::nan ("") : percentile (errors, 0.5);
                               row.measuredShare = static_cast<double> (readings.size()) / std::max (1, judged);
                               perStrum[s].push_back (row);
                           }
                       });
    for (const auto& p : perStrum)
        rows.insert (rows.end(), p.begin(), p.end());
    return rows;
}

void writeRenderedStrumTable (std::ostream& out, const std::vector<RenderedStrumRow>& rows)
{
    out << "| strum | string | bend | truth | median reading | median error | measured | hops in tune while 3 c off |\n"
           "|---|---|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& r : rows)
    {
        out << "| " << r.strum << " | " << r.string << " | " << std::showpos << std::fixed << std::setprecision (1) << r.bend << " | "
            << std::setprecision (2) << r.truth << " | ";
        if (std::isnan (r.reading))
            out << "- | - | ";
        else
            out << r.reading << " | " << r.error << (std::abs (r.error) > 1.5 ? " **" : "") << " | ";
        out << std::noshowpos << std::setprecision (0) << 100.0 * r.measuredShare << " % | " << r.inTuneWhileOff << " |\n";
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::string outputPath = TOVRIN_DEFAULT_OUTPUT;
    std::string recordedFolder, strumsFolder;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--recorded" && i + 1 < argc)
            recordedFolder = argv[++i];
        else if (arg == "--strums" && i + 1 < argc)
            strumsFolder = argv[++i];
        else
            outputPath = arg;
    }
    const auto started = std::chrono::steady_clock::now();

    // Tables 0 and 1: every tone class and note at 44.1 kHz, at 500 ms and at 100 ms. Table 2: a
    // sine, a plucked string and a bright tone at three notes across the host rates.
    constexpr int numTables = 3;
    std::vector<Row> tables[numTables];
    std::vector<Run> runs;

    for (int t = 0; t < 2; ++t)
        for (const auto& toneClass : toneClasses)
            for (const auto& n : notes)
            {
                tables[t].push_back ({ std::string (toneClass.name) + (t == 1 ? ", 100 ms" : ""), n.name, {} });
                for (const auto cents : detunings)
                    runs.push_back ({ t, static_cast<int> (tables[t].size()) - 1, &toneClass, n.note, cents, 44100.0, responses[t] });
            }

    for (const auto* toneClass : { &toneClasses[0], &toneClasses[5], &brightTone })
        for (const auto note : { 45, 64, 88 })
            for (const auto rate : everyHostRate)
            {
                std::ostringstream label;
                label << toneClass->name << ", " << rate / 1000.0 << " kHz";
                tables[2].push_back ({ label.str(), noteName (note), {} });
                for (const auto cents : rateTableDetunings)
                    runs.push_back ({ 2, static_cast<int> (tables[2].size()) - 1, toneClass, note, cents, rate, responses[0] });
            }

    std::vector<RunResult> results (runs.size());
    forEachInParallel (runs.size(), [&] (size_t i)
                       { results[i] = measure (runs[i]); });

    for (size_t i = 0; i < runs.size(); ++i)
        tables[runs[i].table][static_cast<size_t> (runs[i].row)].results.push_back (results[i]);

    std::vector<Summary> summaries[numTables];
    for (int t = 0; t < numTables; ++t)
        for (const auto& row : tables[t])
            summaries[t].push_back (summarise (row));

    std::vector<std::string> missing;
    const auto recordedRows = recordedFolder.empty() ? std::vector<RecordedRow>() : measureRecorded (recordedFolder, missing);
    const auto humRows = recordedFolder.empty() ? std::vector<HumRow>() : measureHum (recordedFolder);
    const auto strumRows = measureSynthesisedStrums();
    const auto renderedStrumRows = strumsFolder.empty() ? std::vector<RenderedStrumRow>() : measureRenderedStrums (strumsFolder);

    std::ofstream out (outputPath);
    if (! out)
    {
        std::cerr << "cannot write " << outputPath << "\n";
        return 1;
    }

    out << "# Accuracy of the tuner's reading\n\n"
           "Generated by `scripts/accuracy.sh` (tools/accuracy); do not edit by hand.\n\n"
           "Each tone is synthesised at a known frequency, decimated and captured as the plug-in does it, and\n"
           "analysed hop by hop by the plug-in's own analysis with its default settings (A4 = 440 Hz, no\n"
           "transposition, gate off) at a 500 ms or a 100 ms response. Each row of the first two tables pools\n"
           "four detunings of the tone, -49, -13.7, +0.3 and +21 cents; each row of the third, -13.7 and +3 cents.\n"
           "Tones last "
        << toneSeconds << " s.\n\n"
                          "- **median, 95th pct**: |displayed cents - true cents| over the hops of the last half second of every run\n"
                          "  (from "
        << statsFromSeconds
        << " s on) that show the right note. The true cents are those of the tone's lowest partial\n"
           "  (for the plucked string, with inharmonicity B = 1e-4, 0.087 cents above the nominal pitch; for the\n"
           "  missing fundamental, the fundamental its harmonics imply).\n"
           "- **settle**: seconds from the start of the tone until the displayed cents stay within the bound, on the\n"
           "  right note, to the end of the tone: median / worst over the runs of the row, and how many never settle.\n"
           "- **wrong-note hops**: share of the hops from "
        << wrongNotesFromSeconds
        << " s on that show another note (an octave error or a neighbour\n"
           "  counts alike).\n"
           "- **no-pitch hops**: share of the hops in the last half second without a pitch.\n"
           "- Tone classes: a pure sine; harmonics 2-8 at 1/n with the fundamental 14, 20 or 30 dB under the\n"
           "  second harmonic; harmonics 2-8 with no fundamental; a plucked stiff string (12 partials, 3 s decay of\n"
           "  the fundamental, higher partials faster); the plucked string with white noise 20 or 10 dB below its RMS.\n"
           "- At A5 and E6 a tone 49 cents flat is beyond what the strobe can tell (+-21.5 Hz, half a turn of\n"
           "  its phase per hop): its reading folds back by a whole turn per hop and counts here as a large error.\n\n";

    out << "## By tone class and note, at 44.1 kHz, 500 ms response\n\n";
    writeTable (out, summaries[0], "tone");
    out << "\n## By tone class and note, at 44.1 kHz, 100 ms response\n\n";
    writeTable (out, summaries[1], "tone");

    out << "\n## By host rate, 500 ms response\n\n"
           "Below 11025 Hz the analysis runs at the host rate (8 kHz here): hops last 32 ms instead of 23.2 ms.\n"
           "Above it the input is resampled to 11025 Hz through the same low-pass filter at every rate. The bright\n"
           "tone holds six harmonics of equal strength, all of them that the host rate can carry.\n\n";
    writeTable (out, summaries[2], "tone and host rate");

    // The rows to look at first: the most wrong notes, and the largest errors on the right note;
    // the rows without any reading are named apart.
    std::vector<Summary> all;
    for (const auto& table : summaries)
        all.insert (all.end(), table.begin(), table.end());
    std::vector<Summary> wrongNotes, largeErrors, silent;
    for (const auto& r : all)
    {
        if (r.wrongNoteHops > 0)
            wrongNotes.push_back (r);
        if (! std::isnan (r.p95))
            largeErrors.push_back (r);
        else if (r.wrongNoteHops == 0)
            silent.push_back (r);
    }

    const auto wrongShare = [] (const Summary& r)
    { return static_cast<double> (r.wrongNoteHops) / std::max (1, r.hops); };
    std::stable_sort (wrongNotes.begin(), wrongNotes.end(), [&] (const Summary& a, const Summary& b)
                      { return wrongShare (a) > wrongShare (b); });
    std::stable_sort (largeErrors.begin(), largeErrors.end(), [] (const Summary& a, const Summary& b)
                      { return a.p95 > b.p95; });
    wrongNotes.resize (std::min<size_t> (wrongNotes.size(), 10));
    largeErrors.resize (std::min<size_t> (largeErrors.size(), 10));

    out << "\n## Worst rows of the synthesised tones\n\nMost wrong-note hops:\n\n";
    if (wrongNotes.empty())
        out << "None: no row shows another note after the first second.\n";
    else
        writeTable (out, wrongNotes, "tone");
    out << "\nLargest 95th percentile on the right note:\n\n";
    writeTable (out, largeErrors, "tone");

    if (! silent.empty())
    {
        out << "\nNo pitch at all, in any run:";
        for (size_t i = 0; i < silent.size(); ++i)
            out << (i == 0 ? " " : ", ") << silent[i].label << " " << silent[i].note;
        out << ".\n";
    }

    if (! recordedRows.empty())
    {
        out << "\n## Recorded notes\n\n"
               "Real instruments: single notes played from the recorded samples of Debian's MuseScore General\n"
               "soundfont by fluidsynth (`scripts/render-notes.sh`): open strings and fretted notes from B0 to E6,\n"
               "at 44.1 and 48 kHz, some with their first 10 ms cut off and some 30 dB down. Their tuning is not\n"
               "known beforehand. The truth is an offline estimate that shares no code with the tuner\n"
               "(`tools/truth`): a long zero-padded FFT, each partial's peak, and a least-squares fit of a stiff\n"
               "string's partials f_k = k f0 sqrt(1 + B k^2); the first partial is the truth. The distorted and\n"
               "overdriven guitars' partial 1 is a beating cluster of the products of their partials, not one\n"
               "frequency: their truth is the string's own pitch, f0 sqrt(1 + B) from the fit (over three\n"
               "partials at least), which the tuner reads from the upper partials there. A recorded note's\n"
               "pitch moves a little as it rings (strings go flat as they die away, a sample's loop may sit a few\n"
               "cents from its attack), so the truth is estimated over the half second before every quarter\n"
               "second and each hop is judged against the truth of its moment.\n\n"
               "- **right note, octave**: share of the hops from 0.25 s on that show the note played, or an octave\n"
               "  of it (with or without a pitch in that hop: the note shown).\n"
               "- **median, 90th pct**: |displayed cents - truth| over the hops with a pitch on the right note, once\n"
               "  three time constants of the response have passed since the note was taken.\n"
               "- **worst note's median**: the note of the row whose median error is largest.\n"
               "- **settle**: seconds from the note's start until the reading stays within a cent of the truth.\n\n";
        writeRecordedTable (out, recordedRows);
        if (! missing.empty())
        {
            out << "\nLeft out:";
            for (size_t i = 0; i < missing.size(); ++i)
                out << (i == 0 ? " " : ", ") << missing[i];
            out << ".\n";
        }
    }

    if (! humRows.empty())
    {
        out << "\n## Recorded notes under mains hum\n\n"
               "The recorded notes from B0 to E4, each scaled to a peak of -3 dBFS, with a buzz added: the mains\n"
               "frequency and its 2nd, 3rd and 5th harmonics, the k-th at 1/k of the fundamental's level (the\n"
               "level in the table). Each note is read with and without the buzz (500 ms response), and judged\n"
               "against its own reading without it, from 0.25 s on. In the last rows the buzz runs alone for a\n"
               "while before the note (as it does from a cable before anything is played), and the grid runs a\n"
               "little fast or slow.\n\n"
               "- **same note as without hum**: share of the hops that show the note shown without hum.\n"
               "- **median shift**: the note's median cents under the hum minus its median without, as a size;\n"
               "  the median of that over the notes, and the note where it is largest.\n"
               "- **notes within 99 % and 0.5 cent**: notes whose hops show the same note on 99 % of the hops or\n"
               "  more and whose median moves by half a cent at most.\n\n";
        writeHumTable (out, humRows);
    }

    out << "\n## Strums\n\n"
           "In a tuning, while three or more strings ring at once, every string is measured on its own (each\n"
           "partial near its target fitted jointly with the other strings' partials beside it). Synthesised\n"
           "strums: stiff strings (inharmonicity 0.5e-4 to 2e-4) struck within 40 ms, each detuned at random\n"
           "within 30 c, 20 strums a row, every other one with one string left out; the truth is each\n"
           "string's own first partial. A string not yet shown counts against the first two columns.\n\n";
    writeStrumTable (out, strumRows);
    if (! renderedStrumRows.empty())
    {
        out << "\nRendered strums (`scripts/render-strums.sh`): the soundfont's guitars and basses, every open string\n"
               "struck within 30 ms, some bent a few cents off; each string's truth is its note rendered alone,\n"
               "measured by the offline estimate (partial 1, or a span where partial 1 is weak), judged from 1 s\n"
               "after the strum. Errors beyond 1.5 c are marked.\n\n";
        writeRenderedStrumTable (out, renderedStrumRows);
    }

    out << "\n## Where the errors come from\n\n"
           "- **Large offsets at high notes.** The strobe measures how far the mixed phase turns in one hop,\n"
           "  so only offsets within half a turn per hop are told apart: +-21.5 Hz at 11025 Hz, +-15.6 Hz at\n"
           "  8 kHz. At A5 and E6 a tone 49 cents off is beyond that, and the reading folds back by a whole\n"
           "  turn per hop, often to the wrong side.\n"
           "- **Harmonics above 3 kHz.** The resampler's filter passes up to 2.6 kHz and takes 70 dB off\n"
           "  everything from 4.7 kHz up, so no partial folds back; at A5 and E6 only the first two or\n"
           "  three partials are left to show the period.\n"
           "- **Recorded notes that move.** Some samples glide by several cents where their loop begins, and a\n"
           "  distorted string is sharp for its first half second or so; the truth of a half second and a\n"
           "  reading of the last few hundred milliseconds then differ.\n"
           "- **Distorted strings until they are told apart.** A distorted guitar's partial 1 wanders by up to\n"
           "  25 cents. A note taken on an attack as bright as only distortion makes one is read from its\n"
           "  upper partials from the start (as a harmonic series while the attack is in the frame, with\n"
           "  the string's stiffness from then on); any other note is read so once partial 1 has been seen\n"
           "  to wander (half a second to a second into the note), and follows partial 1 before.\n";

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::cout << "wrote " << outputPath << ": " << runs.size() << " runs";
    if (! recordedRows.empty())
        std::cout << " and the recorded notes";
    std::cout << " in " << std::fixed << std::setprecision (1) << seconds << " s\n";
    return 0;
}
