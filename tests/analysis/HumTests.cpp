// Mains hum under a note: the reading must stay what it is without the hum. Recorded notes
// (skipped unless TOVRIN_RECORDED_NOTES names the folder of rendered notes) with the buzz added
// here, and synthesised plucked strings next to the mains frequency, whose pitch is known.
#include "common/MainsHum.h"
#include "common/RecordedNotes.h"
#include "common/ToneSynth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace
{
const std::vector<recorded::Note>& corpus()
{
    static const auto notes = []
    {
        const auto* folder = std::getenv ("TOVRIN_RECORDED_NOTES");
        return folder != nullptr ? recorded::loadCorpus (folder) : std::vector<recorded::Note>();
    }();
    return notes;
}

double median (std::vector<double> v)
{
    return recorded::percentile (std::move (v), 0.5);
}

/** The median cents of the hops from `from` on that show `note` with a measured deviation. */
double medianCents (const std::vector<TuningSnapshot>& snapshots, size_t from, int note)
{
    std::vector<double> cents;
    for (auto h = from; h < snapshots.size(); ++h)
        if (snapshots[h].noteNumber == note && snapshots[h].valid)
            cents.push_back (snapshots[h].cents);
    return median (cents);
}

struct RecordedHumCase
{
    const char* note;
    double mainsHz;
    double levelDbfs;
    /** How long the hum runs alone before the note (from the stream's start). */
    double leadSeconds = 0.0;
};

std::ostream& operator<< (std::ostream& out, const RecordedHumCase& c)
{
    return out << c.note << " with " << c.mainsHz << " Hz hum at " << c.levelDbfs << " dBFS from " << c.leadSeconds
               << " s before it";
}

// Each read wrong before the hum was taken out of the analysis: the note lost for most of its
// length, or read from 2 to 10 cents off.
const RecordedHumCase recordedCases[] = {
    { "bass-pick-e1", 50.0, -30.0 },      // +9.8 cents
    { "bass-fretless-e1", 50.0, -20.0 },  // +2.6 cents
    { "electric-clean-a2", 50.0, -20.0 }, // G#1 -41 cents for most of the note
    { "electric-clean-a2", 60.0, -20.0 }, // A#1 +42 cents
    { "jazz-d3", 60.0, -20.0 },           // lost
    { "steel-b3", 60.0, -20.0 },          // on a thirtieth of the hops
    { "steel-a2", 60.0, -20.0 },          // +27 cents
    { "jazz-e2", 50.0, -20.0 },           // lost
    { "steel-d2", 50.0, -20.0 },          // the note on a fifth of the hops
    { "steel-gs3", 60.0, -30.0 },         // on half
    { "nylon-g3", 50.0, -30.0 },          // on half
    { "electric-clean-g3", 50.0, -20.0 }, // on a tenth
    { "jazz-c4", 50.0, -40.0 },           // on two thirds
    { "electric-clean-e4", 60.0, -30.0 }, // on a fifth
    // As the note died, a frame read an octave under the hum on one hop and the hum was dropped as
    // if that were a note on its harmonics: the hum itself shown as G1 on a third of the hops.
    { "electric-clean-a2", 50.0, -40.0 },
    // Hum that ran alone for a moment before the note was read as a note on the mains frequency,
    // and not taken out until a second after the note's own attack: the note shown on a half or
    // less of the hops, or 12 cents off.
    { "steel-d3", 50.0, -40.0, 1.0 },
    { "electric-muted-d3", 50.0, -30.0, 1.0 },
    { "overdriven-b3", 60.0, -40.0, 0.5 },
    { "steel-b3", 60.0, -30.0, 0.5 },
    // A grid running a little fast or slow, with hum taken up before its frequency is measured:
    // the models learned then turn at the wrong speed, and must be learned again rather than held
    // (held, the note showed on a tenth to three fifths of the hops).
    { "electric-clean-a2", 50.1, -30.0, 2.0 },
    { "nylon-e4", 49.8, -20.0 },
};

class RecordedNoteUnderHum : public testing::TestWithParam<RecordedHumCase>
{
};
} // namespace

TEST_P (RecordedNoteUnderHum, ReadsAsWithoutHum)
{
    if (corpus().empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    const auto& c = GetParam();
    const recorded::Note* note = nullptr;
    for (const auto& n : corpus())
        if (n.name == c.note)
            note = &n;
    ASSERT_NE (note, nullptr) << c.note;

    // The same note at the same level without hum (after as long a silence) is the reference,
    // hop by hop.
    auto samples = std::vector<float> (static_cast<size_t> (c.leadSeconds * note->sampleRate), 0.0f);
    samples.insert (samples.end(), note->samples.begin(), note->samples.end());
    const auto clean = mainshum::addToNote (samples, note->sampleRate, c.mainsHz, -400.0);
    const auto hummed = mainshum::addToNote (samples, note->sampleRate, c.mainsHz, c.levelDbfs);
    double hopSeconds = 0.0;
    const auto withoutHum = recorded::analyse (clean, note->sampleRate, 500.0f, &hopSeconds);
    const auto withHum = recorded::analyse (hummed, note->sampleRate, 500.0f);
    ASSERT_EQ (withHum.size(), withoutHum.size());

    const auto from = static_cast<size_t> (std::ceil ((c.leadSeconds + 0.25) / hopSeconds));
    int same = 0, hops = 0;
    for (auto h = from; h < withHum.size(); ++h, ++hops)
        same += withHum[h].noteNumber == withoutHum[h].noteNumber ? 1 : 0;
    ASSERT_GT (hops, 0);

    EXPECT_GE (same, 0.99 * hops) << same << " of " << hops << " hops show the note read without hum";
    const auto cleanCents = medianCents (withoutHum, from, note->midiNote);
    const auto humCents = medianCents (withHum, from, note->midiNote);
    ASSERT_TRUE (std::isfinite (cleanCents));
    ASSERT_TRUE (std::isfinite (humCents)) << "the note never measured under the hum";
    EXPECT_NEAR (humCents, cleanCents, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Table, RecordedNoteUnderHum, testing::ValuesIn (recordedCases));

namespace
{
constexpr double hostRate = 48000.0;

struct NearHumCase
{
    double stringHz;
    double mainsHz;
    int note;      ///< the note to show
    int otherNote; ///< ...or this one, for a string half way between two notes (60 Hz lies 49.4 cents under B1)
    double humDbfs; ///< the hum's level when it is there
};

std::ostream& operator<< (std::ostream& out, const NearHumCase& c)
{
    return out << c.stringHz << " Hz string, " << c.mainsHz << " Hz hum at " << c.humDbfs << " dBFS";
}

/** A plucked string of known frequency, struck three seconds into the stream, with the buzz at
    levelDbfs running from the start (as it does from a cable before anything is played). */
std::vector<float> pluckUnderHum (double stringHz, double mainsHz, double levelDbfs)
{
    constexpr double leadSeconds = 3.0, noteSeconds = 4.0;
    tonesynth::Tone string { tonesynth::Kind::plucked, stringHz, 0.5 };
    string.decaySeconds = 2.0;
    const auto lead = static_cast<size_t> (leadSeconds * hostRate);
    const auto note = tonesynth::render (string, hostRate, static_cast<int> (noteSeconds * hostRate));
    auto signal = mainshum::render (mainsHz, levelDbfs, hostRate, static_cast<int> (lead + note.size()));
    for (size_t i = 0; i < note.size(); ++i)
        signal[lead + i] += note[i];
    return signal;
}

/** The frequency the hops from 0.5 s after the pluck on show (note and cents, median), and the
    share of those hops that show the note nearest the string. */
struct ShownPitch
{
    double medianHz = 0.0;
    double rightNoteShare = 0.0;
};

ShownPitch readPluck (const std::vector<float>& signal, int note, int otherNote)
{
    double hopSeconds = 0.0;
    const auto snapshots = recorded::analyse (signal, hostRate, 500.0f, &hopSeconds);
    std::vector<double> shownHz;
    int right = 0, hops = 0;
    for (auto h = static_cast<size_t> (3.5 / hopSeconds); h < snapshots.size(); ++h, ++hops)
    {
        const auto& s = snapshots[h];
        right += s.noteNumber == note || s.noteNumber == otherNote ? 1 : 0;
        if (s.noteNumber >= 0 && s.valid)
            shownHz.push_back (recorded::noteHz (s.noteNumber) * std::pow (2.0, s.cents / 1200.0));
    }
    return { median (shownHz), hops > 0 ? static_cast<double> (right) / hops : 0.0 };
}

// The notes that lie next to the hum (G1, G#1 beside 50 Hz; A#1, B1 beside 60 Hz), each read
// 1.5 to 3 cents off under it before the hum was taken out, and strings tuned to the mains
// frequency itself, which must not be taken for hum.
const NearHumCase nearHumCases[] = {
    { tonesynth::noteFrequency (31), 50.0, 31, 31, -30.0 }, { tonesynth::noteFrequency (32), 50.0, 32, 32, -20.0 },
    { 50.0, 50.0, 31, 31, -20.0 },
    { tonesynth::noteFrequency (34), 60.0, 34, 34, -20.0 }, { tonesynth::noteFrequency (35), 60.0, 35, 35, -20.0 },
    { 60.0, 60.0, 34, 35, -20.0 },
};

class NoteNextToHum : public testing::TestWithParam<NearHumCase>
{
};
} // namespace

TEST_P (NoteNextToHum, ReadsRightUnderHum)
{
    const auto& c = GetParam();
    const auto shown = readPluck (pluckUnderHum (c.stringHz, c.mainsHz, c.humDbfs), c.note, c.otherNote);
    EXPECT_GE (shown.rightNoteShare, 0.99);
    EXPECT_NEAR (1200.0 * std::log2 (shown.medianHz / c.stringHz), 0.0, 1.0);
}

TEST_P (NoteNextToHum, ReadsRightWithoutHum)
{
    const auto& c = GetParam();
    const auto shown = readPluck (pluckUnderHum (c.stringHz, c.mainsHz, -400.0), c.note, c.otherNote);
    EXPECT_GE (shown.rightNoteShare, 0.99);
    EXPECT_NEAR (1200.0 * std::log2 (shown.medianHz / c.stringHz), 0.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Table, NoteNextToHum, testing::ValuesIn (nearHumCases));
