// tovrin-truth: the true pitch of a recorded note, estimated offline from the whole note (see
// TruthEstimate.cpp), for measuring the tuner against real recordings.
//
// Usage: tovrin-truth [--partials] [--stretch FROM TO] FILE.wav NOMINAL_HZ
//        tovrin-truth [--partials] --corpus FOLDER    (every note of FOLDER/manifest.tsv, as
//                                                       scripts/render-notes.sh writes it)
// --partials lists the partials found; --stretch analyses the note from FROM to TO seconds
// instead of from 0.25 s after its onset to where it dies away.

#include "TruthEstimate.h"
#include "common/TabTable.h"
#include "common/WavFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const usage = "usage: tovrin-truth [--partials] [--stretch FROM TO] FILE.wav NOMINAL_HZ\n"
                          "       tovrin-truth [--partials] --corpus FOLDER\n";

// The double modulo keeps the index within 0 to 11 even when the note number is negative, where
// C++'s % would give a negative remainder. Note 69 gives index 9 and octave 69 / 12 - 1 = 4, so
// "A4"; note 60 gives "C4".
std::string noteName (int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[((midiNote % 12) + 12) % 12] + std::to_string (midiNote / 12 - 1);
}

// Equal temperament from A4 = 440 Hz at note 69: note 57 is twelve semitones below, so 440 * 2^-1
// = 220 Hz.
double frequencyOf (int midiNote)
{
    return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);
}

void printPartials (const truth::TruthEstimate& estimate)
{
    std::printf ("    k  frequency (Hz)  level (dB)  above noise (dB)  off the fit (cents)\n");
    for (const auto& p : estimate.partials)
        std::printf ("  %3d  %14.5f  %10.1f  %16.1f  %19.4f%s\n", p.number, p.frequencyHz, p.levelDb, p.snrDb, p.residualCents,
                     p.usedInFit ? "" : "  (left out of the fit)");
}

// Returns the process's exit status: 1 when the file cannot be read, 2 when it was read but gave
// no pitch, 0 otherwise. A null stretch asks for the whole note; otherwise it must point to two
// doubles, the start and the end in seconds.
int estimateOne (const std::string& path, double nominalHz, bool partials, const double* stretch)
{
    const auto audio = wavfile::read (path);
    if (! audio.ok)
    {
        std::fprintf (stderr, "tovrin-truth: %s: %s\n", path.c_str(), audio.error.c_str());
        return 1;
    }

    const auto count = static_cast<int> (audio.samples.size());
    const auto estimate = stretch != nullptr ? truth::estimateTruthOver (audio.samples.data(), count, audio.sampleRate, nominalHz, stretch[0], stretch[1])
                                             : truth::estimateTruth (audio.samples.data(), count, audio.sampleRate, nominalHz);
    if (! estimate.found)
    {
        std::printf ("%s: no pitch found near %.4f Hz\n", path.c_str(), nominalHz);
        return 2;
    }

    int note = 0;
    // These cents are taken from the nearest note, which need not be the nominal one: a note 55
    // cents sharp of its nominal is reported as 45 cents flat of the next note up. The corpus
    // table counts from the nominal note instead.
    const auto cents = truth::centsFromNearestNote (estimate.firstPartialHz, &note);
    std::printf ("%s\n", path.c_str());
    std::printf ("  f1 %.5f Hz (%s %+.3f cents), %s\n", estimate.firstPartialHz, noteName (note).c_str(), cents,
                 estimate.firstPartialMeasured ? "measured on partial 1" : "from the fit");
    // The last figure is positive when the fit puts f1 above the reported one. It tells something
    // only when partial 1 was measured, since otherwise f1 is the fit's own value. A ratio of
    // 1.001 would read +1.730 cents.
    std::printf ("  f0 %.5f Hz, B %.3g, fitted f1 %.5f Hz (%+.3f cents from f1)\n", estimate.f0Hz, estimate.inharmonicity,
                 estimate.fittedFirstPartialHz, 1200.0 * std::log2 (estimate.fittedFirstPartialHz / estimate.firstPartialHz));
    std::printf ("  %d partials, RMS residual %.4f cents, stretch %.2f s to %.2f s\n", estimate.partialsUsed, estimate.residualCents,
                 estimate.fromSeconds, estimate.toSeconds);
    // The drift is NaN when a half gave no estimate, and also for a stretch given by the user,
    // over which none is measured; the line is then left out.
    if (std::isfinite (estimate.driftCents))
        std::printf ("  drift %+.3f cents (f1 over the second half of the stretch less f1 over its first half)\n", estimate.driftCents);
    if (partials)
        printPartials (estimate);
    return 0;
}

/** One line per note of FOLDER/manifest.tsv. */
int estimateCorpus (const std::string& folder, bool partials)
{
    const auto rows = tabtable::read (folder + "/manifest.tsv");
    if (rows.empty())
    {
        std::fprintf (stderr, "tovrin-truth: no notes in %s/manifest.tsv\n", folder.c_str());
        return 1;
    }

    // p1: partial 1 as measured less the fit's f1, where partial 1 was found at all.
    std::printf ("%-22s %-18s %-5s %6s %11s %9s %9s %3s %8s %5s %8s %9s\n", "name", "instrument", "note", "rate", "f1 (Hz)",
                 "cents", "B", "k", "rms (c)", "f1 is", "p1 (c)", "drift (c)");
    // A note that fails gets a short line in the table and the run goes on to the next, so one bad
    // recording does not hide the others. The count only decides the exit status.
    int failures = 0;
    for (const auto& fields : rows)
    {
        // Fields up to index 4 are read below without further checks, so a shorter row must not
        // get past here. A row passed over is not counted as a failure.
        if (fields.size() < 7)
            continue;

        const auto& name = fields[0];
        const auto midiNote = std::stoi (fields[3]);
        const auto audio = wavfile::read (folder + "/" + name + ".wav");
        if (! audio.ok)
        {
            std::printf ("%-22s %s\n", name.c_str(), audio.error.c_str());
            ++failures;
            continue;
        }

        // The manifest's note number supplies the nominal pitch the estimate searches around, so a
        // wrong number there can make a good recording report no pitch.
        const auto nominalHz = frequencyOf (midiNote);
        const auto estimate = truth::estimateTruth (audio.samples.data(), static_cast<int> (audio.samples.size()), audio.sampleRate, nominalHz);
        if (! estimate.found)
        {
            std::printf ("%-22s %-18s %-5s no pitch found\n", name.c_str(), fields[1].c_str(), noteName (midiNote).c_str());
            ++failures;
            continue;
        }
        char partialOne[16] = "-";
        // The dash stays when the lowest partial found is not number 1. Calling front() relies on
        // a found estimate holding at least one partial, and the test relies on the partials being
        // in rising order.
        if (estimate.partials.front().number == 1)
            std::snprintf (partialOne, sizeof (partialOne), "%+.3f", 1200.0 * std::log2 (estimate.partials.front().frequencyHz / estimate.fittedFirstPartialHz));
        std::printf ("%-22s %-18s %-5s %6s %11.5f %+9.3f %9.2e %3d %8.4f %5s %8s %+9.3f\n", name.c_str(), fields[1].c_str(),
                     noteName (midiNote).c_str(), fields[4].c_str(), estimate.firstPartialHz,
                     1200.0 * std::log2 (estimate.firstPartialHz / nominalHz), estimate.inharmonicity, estimate.partialsUsed,
                     estimate.residualCents, estimate.firstPartialMeasured ? "meas" : "fit", partialOne, estimate.driftCents);
        if (partials)
            printPartials (estimate);
    }
    std::printf ("\ncents: f1 from the nominal note; k: partials in the fit; rms: the fit's RMS residual; f1 is: read off\n"
                 "partial 1 (meas) or from the fit; p1: partial 1 as measured less the fit's f1; drift: f1 over the\n"
                 "second half of the stretch less f1 over its first half.\n");
    // Any failed note gives 2, an unreadable recording included, whereas estimateOne returns 1 for
    // that; here 1 means that the manifest gave no rows.
    return failures == 0 ? 0 : 2;
}
} // namespace

int main (int argc, char** argv)
{
    // The program's name is dropped, so the sizes tested below count real arguments only.
    // --partials is recognised only in first place, and removing it lets both forms be matched by
    // fixed positions.
    std::vector<std::string> args (argv + 1, argv + argc);
    bool partials = false;
    if (! args.empty() && args.front() == "--partials")
    {
        partials = true;
        args.erase (args.begin());
    }

    if (args.size() == 2 && args[0] == "--corpus")
        return estimateCorpus (args[1], partials);

    // Accepts text only when strtod consumed all of it: "110" passes, while "110Hz" stops at the H
    // and an empty string consumes nothing, so both fail.
    const auto number = [] (const std::string& text, double& value)
    {
        char* end = nullptr;
        value = std::strtod (text.c_str(), &end);
        return end != text.c_str() && *end == '\0';
    };

    double stretch[2] = {};
    const auto hasStretch = args.size() == 5 && args[0] == "--stretch";
    // The four tests must all pass before the option and its two values are removed. With
    // "--stretch 2 1 FILE 110" the end is not after the start, so five arguments remain, the size
    // test below fails and the usage is printed. hasStretch was settled before the removal, so it
    // still holds afterwards.
    if (hasStretch && number (args[1], stretch[0]) && number (args[2], stretch[1]) && stretch[0] >= 0.0 && stretch[1] > stretch[0])
        args.erase (args.begin(), args.begin() + 3);

    double nominalHz = 0.0;
    // The prefix test keeps a misplaced or unknown option from being taken for a file name.
    if (args.size() == 2 && args[0].rfind ("--", 0) != 0 && number (args[1], nominalHz) && nominalHz > 0.0)
        return estimateOne (args[0], nominalHz, partials, hasStretch ? stretch : nullptr);

    std::fputs (usage, stderr);
    return 1;
}
