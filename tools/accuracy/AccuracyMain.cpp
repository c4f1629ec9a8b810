// tovrin-accuracy: how well the tuner reads synthesised tones of known pitch.
//
// Each tone is rendered at a host rate, decimated and captured exactly as processBlock does it, and
// analysed hop by hop by the same TunerAnalysis the plug-in's analysis thread runs, with the
// parameters at their defaults (A4 = 440 Hz, no transposition, gate off, 500 ms response). The
// published cents are compared with the true detuning of the tone's fundamental.
//
// Usage: tovrin-accuracy [output.md]   (default: docs/accuracy.md in the source tree)

#include "analysis/CaptureRing.h"
#include "analysis/Decimator.h"
#include "analysis/TunerAnalysis.h"
#include "common/ToneSynth.h"

#include <algorithm>
#include <atomic>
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
#include <thread>
#include <vector>

namespace
{
using tonesynth::Kind;

constexpr double toneSeconds = 4.0;
/** Errors are taken over the last half second: by then the 500 ms smoothing has glided from 0 to
    within 0.1 cent of even a 49-cent detuning. */
constexpr double statsFromSeconds = 3.5;
constexpr int blockSize = 512;
constexpr int ringCapacity = 32768;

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
    { "weak fundamental (-20 dB)", Kind::weakFundamental, 200.0 },
    { "missing fundamental", Kind::missingFundamental, 200.0 },
    { "plucked string", Kind::plucked, 200.0 },
    { "plucked string, 10 dB SNR", Kind::plucked, 10.0 },
};

struct Run
{
    int table; ///< which table the run belongs to
    int row;   ///< which row of it
    const ToneClass* toneClass;
    int note;
    double cents;
    double hostRate;
};

struct RunResult
{
    std::vector<double> errors; ///< |cents error| of every hop in the statistics window that shows the right note
    double settle1 = -1.0;      ///< seconds from the tone's start until the reading stays within 1 cent; -1: never
    double settle01 = -1.0;     ///< ...within 0.1 cent
    int hops = 0;
    int wrongNoteHops = 0; ///< hops, from the first with pitch on, that show another note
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

    Decimator decimator;
    decimator.prepare (run.hostRate);
    CaptureRing ring;
    ring.prepare (ringCapacity);
    TunerAnalysis analysis;
    analysis.prepare (decimator.analysisRate);
    analysis.reconfigure();
    const auto params = TunerAnalysis::makeHopParameters (440.0f, 0.0f, -90.0f, 500.0f);

    std::vector<TuningSnapshot> snapshots;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const float* channel = input.data() + start;
        decimator.process (&channel, 1, static_cast<int> (std::min<size_t> (blockSize, input.size() - start)), ring);

        while (ring.getNumReady() >= analysis.hopSize)
        {
            ring.read (analysis.hopBuffer.data(), analysis.hopSize);
            snapshots.push_back (analysis.processHop (params));
        }
    }

    RunResult result;
    result.hops = static_cast<int> (snapshots.size());
    const auto hopSeconds = analysis.hopSize / decimator.analysisRate;
    const auto firstValid = std::find_if (snapshots.begin(), snapshots.end(), [] (const auto& s)
                                          { return s.valid; });

    for (auto it = firstValid; it != snapshots.end(); ++it)
        if (it->noteNumber != run.note)
            ++result.wrongNoteHops;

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

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort (v.begin(), v.end());
    const auto index = static_cast<size_t> (std::ceil (p * static_cast<double> (v.size()))) - 1;
    return v[std::min (index, v.size() - 1)];
}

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
} // namespace

int main (int argc, char** argv)
{
    const std::string outputPath = argc > 1 ? argv[1] : TOVRIN_DEFAULT_OUTPUT;
    const auto started = std::chrono::steady_clock::now();

    // Table 0: every tone class and note at 44.1 kHz. Table 1: a sine and a plucked string at three
    // notes across the host rates.
    std::vector<Row> tables[2];
    std::vector<Run> runs;

    for (const auto& toneClass : toneClasses)
        for (const auto& n : notes)
        {
            tables[0].push_back ({ toneClass.name, n.name, {} });
            for (const auto cents : detunings)
                runs.push_back ({ 0, static_cast<int> (tables[0].size()) - 1, &toneClass, n.note, cents, 44100.0 });
        }

    const double rates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    for (const auto* toneClass : { &toneClasses[0], &toneClasses[3] })
        for (const auto note : { 45, 64, 88 })
            for (const auto rate : rates)
            {
                std::ostringstream label;
                label << toneClass->name << ", " << rate / 1000.0 << " kHz";
                tables[1].push_back ({ label.str(), noteName (note), {} });
                for (const auto cents : rateTableDetunings)
                    runs.push_back ({ 1, static_cast<int> (tables[1].size()) - 1, toneClass, note, cents, rate });
            }

    std::vector<RunResult> results (runs.size());
    std::atomic<size_t> next { 0 };
    const auto workers = std::max (1u, std::min (2u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back ([&]
                              {
            for (auto i = next++; i < runs.size(); i = next++)
                results[i] = measure (runs[i]); });
    for (auto& t : threads)
        t.join();

    for (size_t i = 0; i < runs.size(); ++i)
        tables[runs[i].table][static_cast<size_t> (runs[i].row)].results.push_back (results[i]);

    std::vector<Summary> summaries[2];
    for (int t = 0; t < 2; ++t)
        for (const auto& row : tables[t])
            summaries[t].push_back (summarise (row));

    std::ofstream out (outputPath);
    if (! out)
    {
        std::cerr << "cannot write " << outputPath << "\n";
        return 1;
    }

    out << "# Accuracy of the tuner's reading\n\n"
           "Generated by `tovrin-accuracy` (tools/accuracy); do not edit by hand.\n\n"
           "Each tone is synthesised at a known frequency, decimated and captured as the plug-in does it, and\n"
           "analysed hop by hop by the plug-in's own analysis with its default settings (A4 = 440 Hz, no\n"
           "transposition, gate off, 500 ms response). Each row of the first table pools four detunings of the\n"
           "tone, -49, -13.7, +0.3 and +21 cents; each row of the second, -13.7 and +3 cents. Tones last "
        << toneSeconds << " s.\n\n"
                          "- **median, 95th pct**: |displayed cents - true cents| over the hops of the last half second of every run\n"
                          "  (from "
        << statsFromSeconds
        << " s on) that show the right note. The true cents are those of the tone's lowest partial\n"
           "  (for the plucked string, with inharmonicity B = 1e-4, 0.087 cents above the nominal pitch).\n"
           "- **settle**: seconds from the start of the tone until the displayed cents stay within the bound, on the\n"
           "  right note, to the end of the tone: median / worst over the runs of the row, and how many never settle.\n"
           "- **wrong-note hops**: share of the hops, from the first with a pitch on, that show another note\n"
           "  (the first note is taken at once; an octave error or a neighbour counts alike).\n"
           "- **no-pitch hops**: share of the hops in the last half second without a pitch.\n"
           "- Tone classes: a pure sine; harmonics 2-8 at 1/n with the fundamental 20 dB down (14 dB under the\n"
           "  second harmonic); harmonics 2-8 with no fundamental; a plucked stiff string (12 partials, 3 s decay of the fundamental, higher\n"
           "  partials faster); the plucked string with white noise 10 dB below its RMS.\n\n";

    out << "## By tone class and note, at 44.1 kHz\n\n";
    writeTable (out, summaries[0], "tone");

    out << "\n## By host rate\n\n"
           "Below 11025 Hz the analysis runs at the host rate (8 kHz here): hops last 32 ms instead of 23.2 ms.\n\n";
    writeTable (out, summaries[1], "tone and host rate");

    // The rows to look at first: the most wrong notes, and the largest errors on the right note;
    // the rows without any reading are named apart.
    std::vector<Summary> all (summaries[0]);
    all.insert (all.end(), summaries[1].begin(), summaries[1].end());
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

    out << "\n## Worst rows\n\nMost wrong-note hops:\n\n";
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

    out << "\n## Where the errors come from\n\n"
           "- **Low notes ripple.** The strobe mixes the input with a reference at the note's frequency and\n"
           "  low-passes the product at 2 Hz. The sum-frequency term, at twice the note, gets through that\n"
           "  low-pass by about 2 Hz / 2f: at B0 the reading swings by most of a cent, from A2 up it is still.\n"
           "- **A weak fundamental.** The strobe reads the fundamental alone. The second harmonic beats\n"
           "  against the reference at f; five times stronger than the fundamental, it leaves a beat only\n"
           "  10 dB under the fundamental's own product at B0, and readings off by several cents low down.\n"
           "- **-49 cents at the lowest notes.** Each hop's reading is clamped to +-50 cents before it is\n"
           "  smoothed. Where the ripple is several cents wide the clamp cuts one side of it off and the\n"
           "  smoothed reading sits several cents sharp of the truth.\n"
           "- **Large offsets at high notes.** The strobe measures how far the mixed phase turns in one hop,\n"
           "  so only offsets within half a turn per hop are told apart: +-21.5 Hz at 11025 Hz, +-15.6 Hz at\n"
           "  8 kHz. At A5 and E6 a tone 49 cents off is beyond that, and the reading folds back by a whole\n"
           "  turn per hop, often to the wrong side.\n"
           "- **Octave slips at high notes.** Above about 700 Hz the period is only 8 to 16 lags; between\n"
           "  whole lags the difference function's dip at the true period can stay above its 0.1 threshold\n"
           "  while its dip at twice the period does not, and the octave correction then takes the detector's\n"
           "  right answer an octave down. Tones with strong upper partials (weak fundamental, a fresh\n"
           "  pluck, noise) are read an octave low for a while or for good.\n"
           "- **Harmonics above 5.5 kHz.** The decimator averages without further anti-alias filtering, so\n"
           "  partials above half the analysis rate fold back as inharmonic tones; at A5 and E6 they upset\n"
           "  the period of tones with many partials.\n"
           "- **No fundamental at all.** The period is found, but its spectrum has far more energy at twice\n"
           "  the fundamental than at it, so the detector takes the half period; that peak stays below the\n"
           "  clarity threshold and no pitch is shown. (With nothing at the fundamental the strobe would have\n"
           "  nothing to read either.)\n";

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::cout << "wrote " << outputPath << ": " << runs.size() << " runs in " << std::fixed << std::setprecision (1) << seconds << " s\n";
    return 0;
}
