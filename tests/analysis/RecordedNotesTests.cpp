// Real recorded notes (scripts/render-notes.sh renders them from a soundfont's samples at test
// time) read by the analysis exactly as the plug-in runs it, against the offline truth estimate of
// tools/truth, which shares no code with the analysis. Skipped unless TOVRIN_RECORDED_NOTES names
// the folder of rendered notes (the recorded.* tests set it).
#include "common/RecordedNotes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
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

const recorded::Note* findNote (const std::string& name)
{
    for (const auto& n : corpus())
        if (n.name == name)
            return &n;
    return nullptr;
}

/** A note of the corpus read at a response, hop by hop and judged against its truth. */
struct JudgedNote
{
    std::vector<TuningSnapshot> snapshots;
    double hopSeconds = 0.0;
    recorded::NoteReading reading;
    bool truthFound = false;
};

/** Asserts nothing, so that it can run on any thread. */
JudgedNote readNote (const recorded::Note& note, float responseMs)
{
    JudgedNote j;
    const auto truth = recorded::truthTrack (note);
    j.truthFound = truth.found;
    j.snapshots = recorded::analyse (note.samples, note.sampleRate, responseMs, &j.hopSeconds);
    j.reading = recorded::judge (note, truth, j.snapshots, j.hopSeconds, responseMs);
    return j;
}

JudgedNote readNamedNote (const std::string& name, float responseMs)
{
    const auto* note = findNote (name);
    EXPECT_NE (note, nullptr) << name;
    if (note == nullptr)
        return {};
    auto j = readNote (*note, responseMs);
    EXPECT_TRUE (j.truthFound) << name;
    return j;
}
} // namespace

TEST (RecordedNotes, TheNotesOnceReadWrongAreReadRight)
{
    if (corpus().empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    // A dropped-D low string a few cents flat (read 16 to 25 cents flat, with a dropout and a jump
    // to D3), acoustic A3 and G#3 and a nylon B1 (an octave up for a third to half of their hops).
    for (const auto* name : { "steel-d2", "steel-a3", "steel-gs3", "nylon-b1" })
    {
        SCOPED_TRACE (name);
        for (const auto responseMs : { 100.0f, 500.0f })
        {
            SCOPED_TRACE (responseMs);
            const auto judged = readNamedNote (name, responseMs);
            const auto& r = judged.reading;

            EXPECT_GT (r.hops, 0);
            EXPECT_EQ (r.rightNoteHops, r.hops);
            EXPECT_EQ (r.octaveFlips, 0);
            ASSERT_FALSE (r.errors.empty());
            EXPECT_LE (r.medianError, 5.0);
            // No dropout once the note is read: every hop from half a second on has a pitch.
            for (auto h = static_cast<size_t> (0.5 / judged.hopSeconds); h < judged.snapshots.size(); ++h)
                ASSERT_TRUE (judged.snapshots[h].valid) << "hop " << h;
        }
    }
}

TEST (RecordedNotes, NotesWhoseFirstFramesAreUnclearShowFromAQuarterSecond)
{
    if (corpus().empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    // Distorted guitars and low finger-bass strings: until the note fills the whole frame, the
    // silence before it leaves the frame's periodicity below the bar for a new note, and these
    // showed no note for some hops after a quarter of a second.
    for (const auto* name : { "distortion-e2", "distortion-a2", "distortion-d3", "distortion-g3",
        "bass-finger-b0", "bass-finger-e1", "bass-finger-a1", "bass-finger-d2" })
    {
        SCOPED_TRACE (name);
        for (const auto responseMs : { 100.0f, 500.0f })
        {
            SCOPED_TRACE (responseMs);
            const auto r = readNamedNote (name, responseMs).reading;
            EXPECT_GT (r.hops, 0);
            EXPECT_EQ (r.rightNoteHops, r.hops);
        }
    }
}

TEST (RecordedNotes, NotesTakenUnderTheirStringShowTheirOwnNote)
{
    if (corpus().empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    // A slapped D2 and G2, whose thump makes the waveform repeat only every second period (read as
    // D1 for their first 0.7 s, G1 for 0.15 s), and a steel and an electric E6, whose first frames
    // repeat every third period (read as A4 for up to 0.12 s).
    for (const auto* name : { "bass-slap-d2", "bass-slap-g2", "steel-e6", "electric-clean-e6" })
    {
        SCOPED_TRACE (name);
        const auto* note = findNote (name);
        ASSERT_NE (note, nullptr);
        for (const auto responseMs : { 100.0f, 500.0f })
        {
            SCOPED_TRACE (responseMs);
            const auto judged = readNamedNote (name, responseMs);
            EXPECT_EQ (judged.reading.octaveFlips, 0);
            EXPECT_GE (judged.reading.rightNoteHops, 0.95 * judged.reading.hops);
            for (size_t h = 0; h < judged.snapshots.size(); ++h)
            {
                const auto shown = judged.snapshots[h].noteNumber;
                ASSERT_TRUE (shown < 0 || shown == note->midiNote) << "hop " << h << " shows note " << shown;
            }
        }
    }
}

TEST (RecordedNotes, EveryNoteShowsItsOwnNoteAndReadsCloseToItsTruth)
{
    if (corpus().empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    // Each note's truth and reading on both cores; judged in the corpus's order.
    const auto& notes = corpus();
    std::vector<JudgedNote> judged (notes.size());
    forEachInParallel (notes.size(), [&] (size_t i) { judged[i] = readNote (notes[i], 500.0f); });

    std::vector<double> errors;
    int hops = 0, rightHops = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        const auto& r = judged[i].reading;
        SCOPED_TRACE (note.name);
        ASSERT_TRUE (judged[i].truthFound);

        // Each note is read as itself nearly all the time, and never as its octave from a quarter
        // of a second on (a nylon A2 whose attack is cut off shows A3 for its first 0.2 s).
        EXPECT_GE (r.rightNoteHops, 0.9 * r.hops);
        EXPECT_LE (r.octaveFlips, 1);
        EXPECT_EQ (r.octaveHops, 0);
        hops += r.hops;
        rightHops += r.rightNoteHops;

        if (recorded::hasOnePitch (note.instrument) && ! r.errors.empty())
        {
            EXPECT_LE (r.medianError, 5.0);
            errors.insert (errors.end(), r.errors.begin(), r.errors.end());
        }
    }

    RecordProperty ("right_note_percent", std::to_string (100.0 * rightHops / std::max (1, hops)));
    RecordProperty ("median_error_cents", std::to_string (recorded::percentile (errors, 0.5)));
    RecordProperty ("p90_error_cents", std::to_string (recorded::percentile (errors, 0.9)));
    EXPECT_GE (rightHops, 0.995 * hops);
    EXPECT_LE (recorded::percentile (errors, 0.5), 0.5);
    EXPECT_LE (recorded::percentile (errors, 0.9), 2.0);
}

TEST (RecordedNotes, DistortedGuitarsReadAtTheStringsOwnPitch)
{
    if (corpus().empty())
        GTEST_SKIP() << "TOVRIN_RECORDED_NOTES names no folder of rendered notes";

    // A distorted string's partial 1 is a beating cluster that wanders by up to 25 cents from one
    // half second to the next while its partials 2 to 4 hold: these notes are judged against the
    // string's own pitch, f0 sqrt (1 + B) from the fit of its partials (read 3 to 7 cents off it
    // at the median, 9 to 19 cents at the 90th percentile, while the reading followed partial 1).
    // Their attack is too unclear for a first note for a quarter of a second or more, and too
    // bright for any clean string's: its newest half frame names the note from 0.25 s on (an
    // overdriven A2 and E2 showed nothing until 0.49 and 0.33 s).
    for (const auto* program : { "overdriven", "distortion" })
    {
        SCOPED_TRACE (program);
        std::vector<const recorded::Note*> notes;
        for (const auto& note : corpus())
            if (note.instrument.find (program) != std::string::npos)
                notes.push_back (&note);
        ASSERT_EQ (notes.size(), 4u);

        for (const auto responseMs : { 500.0f, 100.0f })
        {
            SCOPED_TRACE (responseMs);
            std::vector<JudgedNote> judged (notes.size());
            forEachInParallel (notes.size(), [&] (size_t i) { judged[i] = readNote (*notes[i], responseMs); });

            std::vector<double> errors;
            int hops = 0, rightHops = 0;
            for (size_t i = 0; i < notes.size(); ++i)
            {
                SCOPED_TRACE (notes[i]->name);
                ASSERT_TRUE (judged[i].truthFound);
                EXPECT_TRUE (recorded::truthBasisOf (*notes[i]) == recorded::TruthBasis::fittedPitch);
                const auto& r = judged[i].reading;
                EXPECT_EQ (r.octaveHops, 0);
                ASSERT_FALSE (r.errors.empty());
                EXPECT_LE (r.medianError, 2.0);
                errors.insert (errors.end(), r.errors.begin(), r.errors.end());
                hops += r.hops;
                rightHops += r.rightNoteHops;
            }

            EXPECT_GE (rightHops, 0.995 * hops);
            EXPECT_LE (recorded::percentile (errors, 0.5), 2.0);
            EXPECT_LE (recorded::percentile (errors, 0.9), 5.0);
        }
    }
}
