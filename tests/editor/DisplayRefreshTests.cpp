// The editor's 16 ms refresh, driven tick by tick on a chosen clock through the processor's own
// snapshot hand-over. Expected values are worked out from the refresh rules by hand; each comment
// shows the sum.
#include "editor/TovrinStrobeAudioProcessorEditor.h"
#include "plugin/TovrinStrobeAudioProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// One step of a case: a snapshot to publish, the time to let pass and the two switches to set,
// done `repeat` times. It is an aggregate, so `published` must stay the first member for `Tick {
// published }` to work. The setters return the object itself, so they can be chained inside a
// case's list, which copies the result.
struct Tick
{
    TuningSnapshot published {};
    // Added to the test's clock before each tick. A negative value runs the clock backwards, and
    // 1000 imitates a stalled timer.
    double advanceMs = 16.0;
    bool tunerOn = true;
    bool steadyColour = false;
    // The whole step is repeated, publishing included, so `times (5)` means five fresh hops with
    // the same content, not one hop followed by four idle ticks.
    int repeat = 1;

    // Replaces the 16 ms interval rather than adding to it, and together with `times` it applies
    // to each repetition.
    Tick& after (double ms)
    {
        advanceMs = ms;
        return *this;
    }
    Tick& tunerOff()
    {
        tunerOn = false;
        return *this;
    }
    Tick& holdingColour()
    {
        steadyColour = true;
        return *this;
    }
    Tick& times (int n)
    {
        repeat = n;
        return *this;
    }
};

Tick tick (const TuningSnapshot& published) { return Tick { published }; }

/** The strobe fields before the first tick. */
struct Start
{
    // These values are written straight into the strobe view, so a case can begin in the middle of
    // a fade or a beat without ticks to get there.
    float brightness = 0.0f;
    // Signed beat in Hz. With a valid reading it moves a fifth of the way to the published offset
    // per tick, so a case that starts it at that offset keeps it constant and can work out the
    // band phases from one number.
    float smoothedOffsetHz = 0.0f;
    float silentSeconds = 0.0f;
    // Relative detune as a share of full scale, from -1 to 1, where full scale is an offset of
    // 0.0145 of the frequency.
    float deviation = 0.0f;
    // Phases in cycles, from 0 up to but not including 1. Band i turns by 2^i x beat x 0.5 x
    // seconds per tick, held to 0.22 of a cycle either way.
    std::array<float, 5> bandPhase {};

    Start& bright (float v)
    {
        brightness = v;
        return *this;
    }
    Start& beat (float hz)
    {
        smoothedOffsetHz = hz;
        return *this;
    }
    Start& silentFor (float s)
    {
        silentSeconds = s;
        return *this;
    }
    Start& deviating (float v)
    {
        deviation = v;
        return *this;
    }
    Start& phases (std::array<float, 5> p)
    {
        bandPhase = p;
        return *this;
    }
};

Start start() { return {}; }

/** What the fields hold after the last tick; unset ones are not checked. */
struct Expected
{
    // Optional, so that an expected 0 is still checked: `silentFor (0.0f)` asserts a count of
    // zero, while leaving the call out asserts nothing.
    std::optional<float> brightness, smoothedOffsetHz, silentSeconds, deviation;
    std::optional<std::array<float, 5>> bandPhase;
    // Also decides the expected validity: 0 or more demands a valid snapshot, and -1 the blank
    // one. A case that ends in `silence()` therefore can't use `shows (45)`, because that snapshot
    // has a note but is not valid.
    std::optional<int> shownNote;    // displaySnapshot.noteNumber
    // Kept apart from `shownNote` to tell whether the processor was read at all: with the tuner
    // off, note 45 is published and this must still be -1.
    std::optional<int> lastReadNote; // the processor's last consistent read
    std::optional<bool> steady, holdColour;

    Expected& bright (float v)
    {
        brightness = v;
        return *this;
    }
    Expected& beat (float hz)
    {
        smoothedOffsetHz = hz;
        return *this;
    }
    Expected& silentFor (float s)
    {
        silentSeconds = s;
        return *this;
    }
    Expected& deviating (float v)
    {
        deviation = v;
        return *this;
    }
    Expected& phases (std::array<float, 5> p)
    {
        bandPhase = p;
        return *this;
    }
    Expected& shows (int n)
    {
        shownNote = n;
        return *this;
    }
    Expected& lastRead (int n)
    {
        lastReadNote = n;
        return *this;
    }
    // Sets both flags together, so a case that names one must state the other as well.
    Expected& flags (bool isSteady, bool isHolding)
    {
        steady = isSteady;
        holdColour = isHolding;
        return *this;
    }
};

Expected expect() { return {}; }

// The rows of the table are filled in by position, so the order of these members must match them.
struct Case
{
    const char* name;
    Start start;
    std::vector<Tick> ticks;
    Expected expected;
};

// Leaves `cents` at its default. The defaults give a valid reading that is not steady.
TuningSnapshot note (int noteNumber, float frequencyHz, float offsetHz, float clarity, bool valid = true, bool steady = false)
{
    TuningSnapshot s;
    s.noteNumber = noteNumber;
    s.frequencyHz = frequencyHz;
    s.offsetHz = offsetHz;
    s.clarity = clarity;
    s.valid = valid;
    s.steady = steady;
    return s;
}

// A hop without pitch that still carries a note and a frequency; `valid` is what marks it. With
// clarity 0, the brightness level during the hold is 0.55 + 0.45 x 0 = 0.55.
TuningSnapshot silence()
{
    return note (45, 110.0f, 0.0f, 0.0f, false);
}

// Takes the snapshot by value, so the caller's copy is unchanged. It lets cents contradict the
// offset, as in -45 cents with +10 Hz, to show which of the two drives the bands.
TuningSnapshot withCents (TuningSnapshot s, float cents)
{
    s.cents = cents;
    return s;
}

// Every ordered comparison with NaN is false, and arithmetic carries it on, so a single one let
// into a smoothed field would stay there on later ticks.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// 1 - e^(-0.1 / 0.22): how far deviation gets toward its target in a tick of 100 ms.
constexpr float approach100ms = 0.365263581f;

// Two kinds of step meet here. Brightness and beat move by a fixed share per tick, whatever the
// time: with the clock going backwards, a beat of 10 still falls to 9.6. Deviation, phases and the
// silence count follow the elapsed time, which is held between 0 and 0.1 s, so `after (100.0)` is
// the longest step that counts in full. Brightness rises by 0.25 of the gap but falls by 0.04 of
// it.
const Case cases[] = {
    // Tuner switch and snapshot hand-over.
    { "tuner off shows the blank snapshot without reading the processor",
      start().beat (2.0f),
      { tick (note (45, 110.0f, 0.5f, 1.0f)).tunerOff() },
      expect().beat (1.92f).shows (-1).lastRead (-1) }, // 2 x 0.96: coasting, as without a pitch
    { "tuner on reads and shows the processor's snapshot",
      start().beat (2.0f),
      { tick (note (45, 110.0f, 0.5f, 1.0f)) },
      expect().beat (1.7f).shows (45).lastRead (45) }, // 2 + 0.2 x (0.5 - 2)
    { "steady colour and the steady flag are copied",
      start(),
      { tick (note (45, 110.0f, 0.0f, 1.0f, true, true)).holdingColour() },
      expect().flags (true, true) },
    { "steady colour off and not steady",
      start(),
      { tick (note (45, 110.0f, 0.0f, 1.0f)) },
      expect().flags (false, false) },

    // Brightness: signal, holding and dark.
    { "signal: brightness rises by a quarter of the gap per tick",
      start().silentFor (0.5f),
      { tick (note (45, 110.0f, 0.0f, 1.0f)).times (2) },
      expect().bright (0.4375f).silentFor (0.0f) }, // 0.25, then 0.25 + 0.25 x 0.75
    { "signal: clarity sets the level",
      start(),
      { tick (note (45, 110.0f, 0.0f, 0.2f)) },
      expect().bright (0.16f) }, // 0.25 x (0.55 + 0.45 x 0.2)
    { "signal: the level is at most 1",
      start(),
      { tick (note (45, 110.0f, 0.0f, 2.0f)) },
      expect().bright (0.25f) }, // 0.25 x 1, not 0.25 x 1.45
    { "valid after silence: the silence count drops to 0 at once",
      start().bright (0.1f).silentFor (2.0f),
      { tick (note (45, 110.0f, 0.0f, 1.0f)) },
      expect().bright (0.325f).silentFor (0.0f) }, // 0.1 + 0.25 x 0.9
    { "holding: falls slowly toward the clarity level",
      start().bright (0.9f).silentFor (0.68f),
      { tick (silence()) },
      expect().bright (0.886f).silentFor (0.696f) }, // 0.9 + 0.04 x (0.55 - 0.9); still under 0.7 s
    { "dark from 0.7 s of silence: falls 4 % per tick toward 0",
      start().bright (0.9f).silentFor (0.69f),
      { tick (silence()) },
      expect().bright (0.864f).silentFor (0.706f) }, // 0.9 x 0.96
    { "dark: a long silence takes the bands out and brings them to rest",
      start().bright (1.0f).beat (5.0f),
      { tick (silence()).times (400) },
      expect().bright (0.0f).beat (0.0f) },

    // Detune.
    { "deviation heads for the relative detune with a 0.22 s time constant",
      start().beat (1.0f),
      { tick (note (57, 100.0f, 1.0f, 1.0f)).after (100.0) },
      expect().beat (1.0f).deviating (0.251905918f) }, // 0.3653 x (0.01 / 0.0145)
    { "a detune beyond full scale holds deviation at +1",
      start().beat (2.0f).deviating (1.0f),
      { tick (note (57, 100.0f, 2.0f, 1.0f)).after (100.0) },
      expect().deviating (1.0f) }, // the target is min (1, 0.02 / 0.0145)
    { "a detune beyond full scale holds deviation at -1",
      start().beat (-2.0f).deviating (-1.0f),
      { tick (note (57, 100.0f, -2.0f, 1.0f)).after (100.0) },
      expect().deviating (-1.0f) },
    { "steady pulls deviation to 0 while the bands keep moving",
      start().beat (1.0f).deviating (0.8f),
      { tick (note (57, 100.0f, 1.0f, 1.0f, true, true)).after (100.0) },
      expect().deviating (0.507789135f)                    // 0.8 x e^(-0.1 / 0.22)
          .phases ({ 0.05f, 0.1f, 0.2f, 0.22f, 0.22f }) }, // 2^i x 1 Hz x 0.5 x 0.1 s, at most 0.22
    { "exactly 20 Hz gives no detune reading",
      start().beat (0.1f).deviating (0.5f),
      { tick (note (15, 20.0f, 0.1f, 1.0f)).after (100.0) },
      expect().deviating (0.5f * (1.0f - approach100ms)) },
    { "20.01 Hz gives a reading",
      start().beat (0.1f).deviating (0.5f),
      { tick (note (15, 20.01f, 0.1f, 1.0f)).after (100.0) },
      expect().deviating (0.443258223f) }, // 0.5 + 0.3653 x ((0.1 / 20.01) / 0.0145 - 0.5)
    { "an infinite frequency gives no reading",
      start().beat (0.1f).deviating (0.5f),
      { tick (note (15, inf, 0.1f, 1.0f)).after (100.0) },
      expect().deviating (0.5f * (1.0f - approach100ms)) },
    { "a NaN frequency gives no reading",
      start().beat (0.1f).deviating (0.5f),
      { tick (note (15, nan, 0.1f, 1.0f)).after (100.0) },
      expect().deviating (0.5f * (1.0f - approach100ms)) },

    // Bands.
    { "10 Hz at 16 ms: 0.08 and 0.16 of a cycle, then the 0.22 limit",
      start().beat (10.0f),
      { tick (note (57, 220.0f, 10.0f, 1.0f)) },
      expect().beat (10.0f).phases ({ 0.08f, 0.16f, 0.22f, 0.22f, 0.22f }) },
    { "-10 Hz at 16 ms: the same amounts backwards",
      start().beat (-10.0f),
      { tick (note (57, 220.0f, -10.0f, 1.0f)) },
      expect().phases ({ 0.92f, 0.84f, 0.78f, 0.78f, 0.78f }) },
    { "phases wrap into [0, 1)",
      start().beat (10.0f).phases ({ 0.95f, 0.9f, 0.5f, 0.0f, 0.99f }),
      { tick (note (57, 220.0f, 10.0f, 1.0f)) },
      expect().phases ({ 0.03f, 0.06f, 0.72f, 0.22f, 0.21f }) },
    { "cents and note number do not move the strobe",
      start().beat (10.0f),
      { tick (withCents (note (20, 220.0f, 10.0f, 1.0f), -45.0f)) },
      expect().beat (10.0f).phases ({ 0.08f, 0.16f, 0.22f, 0.22f, 0.22f }) },

    // Readings with numbers that are not finite.
    { "a reading with a NaN clarity and offset is no reading, and the next ones show again",
      start(),
      { tick (note (57, 220.0f, nan, nan, true, true)).times (5), tick (note (45, 110.0f, 0.5f, 1.0f)).times (20) },
      // brightness: 0.55 (1 - 0.75^5) = 0.419468 over the five, then 1 - 0.580532 * 0.75^20;
      // beat: 0.5 (1 - 0.8^20).
      expect().bright (0.998159f).beat (0.494235f).shows (45).flags (false, false) },

    // The time step.
    { "a stalled timer counts as 0.1 s",
      start(),
      { tick (silence()).after (1000.0) },
      expect().silentFor (0.1f) },
    { "a clock going backwards counts as no time",
      start().beat (10.0f).silentFor (0.3f).phases ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }),
      { tick (silence()).after (-50.0) },
      expect().beat (9.6f).silentFor (0.3f).phases ({ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }) },
    { "ticks add up their own intervals",
      start(),
      { tick (silence()).after (16.0), tick (silence()).after (50.0) },
      expect().silentFor (0.066f) },
};

// Runs each case on a new processor and editor, so no smoothed value or published snapshot carries
// over from the case before. The start values go in after construction, the ticks follow, and the
// fields are compared once at the end.
TEST (DisplayRefresh, FollowsTheSnapshotTickByTick)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the editor, which is built on it: locals are destroyed in reverse order,
        // so the editor goes first.
        TovrinStrobeAudioProcessor processor;
        TovrinStrobeAudioProcessorEditor editor (processor);
        // A reference, because the start values must reach the view that the editor itself
        // updates.
        auto& view = editor.getStrobeView();

        view.brightness = c.start.brightness;
        view.smoothedOffsetHz = c.start.smoothedOffsetHz;
        view.silentSeconds = c.start.silentSeconds;
        view.deviation = c.start.deviation;
        view.bandPhase = c.start.bandPhase;

        // Measured from the end of construction, as the first real tick is.
        auto nowMs = editor.getLastTickMs();

        for (const auto& t : c.ticks)
        {
            for (int i = 0; i < t.repeat; ++i)
            {
                // The switches are set before the tick that is to see them, and again on each
                // repetition, so a step never inherits them from the one before.
                testing_helpers::setRaw (processor, "tuner_on", t.tunerOn ? 1.0f : 0.0f);
                testing_helpers::setRaw (processor, "steady_colour", t.steadyColour ? 1.0f : 0.0f);
                // Published even with the tuner off. Otherwise an unread processor could not be
                // told from one that had nothing to read.
                processor.snapshots.publish (t.published);
                // The clock moves before the tick, so the first tick already has a full interval
                // behind it: steps of 16 and 50 ms add up to 0.066 s of silence.
                nowMs += t.advanceMs;
                editor.tick (nowMs);
            }
        }

        const auto& e = c.expected;
        // Covers float rounding over many ticks and the six or so decimals of the expected values.
        // The beat, in Hz, gets a wider margin of its own.
        constexpr float tolerance = 2.0e-5f;

        if (e.brightness)
            EXPECT_NEAR (view.brightness, *e.brightness, tolerance);
        if (e.smoothedOffsetHz)
            EXPECT_NEAR (view.smoothedOffsetHz, *e.smoothedOffsetHz, 1.0e-4f);
        if (e.silentSeconds)
            EXPECT_NEAR (view.silentSeconds, *e.silentSeconds, tolerance);
        if (e.deviation)
            EXPECT_NEAR (view.deviation, *e.deviation, tolerance);
        if (e.bandPhase)
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR (view.bandPhase[i], (*e.bandPhase)[i], tolerance) << "band " << i;
        if (e.shownNote)
        {
            // This is what the editor displays, while the check on `lastReadSnapshot` below looks
            // at the processor's side of the hand-over.
            EXPECT_EQ (editor.getDisplaySnapshot().noteNumber, *e.shownNote);
            EXPECT_EQ (editor.getDisplaySnapshot().valid, *e.shownNote >= 0);
        }
        if (e.lastReadNote)
            EXPECT_EQ (processor.snapshots.lastReadSnapshot.noteNumber, *e.lastReadNote);
        if (e.steady)
            EXPECT_EQ (view.steady, *e.steady);
        if (e.holdColour)
            EXPECT_EQ (view.holdColour, *e.holdColour);

        // Checked for all cases, including those that expect no phases. A wrap that ends on
        // exactly 1 fails, and so does a NaN phase, since both comparisons are false for it.
        for (const auto phase : view.bandPhase)
        {
            EXPECT_GE (phase, 0.0f);
            EXPECT_LT (phase, 1.0f);
        }
    }
}
// Follows one reading through its life: kept alive by new hops, held for a while without them,
// then shown as silence, and revived by a single new hop.
TEST (DisplayRefresh, ALastReadingThatNoNewHopFollowsGoesDark)
{
    // The host stops calling processBlock: the analysis publishes nothing more.
    TovrinStrobeAudioProcessor processor;
    TovrinStrobeAudioProcessorEditor editor (processor);
    auto& view = editor.getStrobeView();
    auto nowMs = editor.getLastTickMs();

    const auto steadyA2 = note (45, 110.0f, 0.0f, 1.0f, true, true);
    for (int i = 0; i < 30; ++i)
    {
        // Thirty ticks last 480 ms, longer than the hold of a quarter of a second. The reading can
        // be valid afterwards only if a snapshot with the same content counts as a new hop.
        processor.snapshots.publish (steadyA2);
        editor.tick (nowMs += 16.0);
    }
    // Asserted, not just expected: if the reading were not lit here, the loop below would end at
    // once and its measured time would mean nothing.
    ASSERT_TRUE (editor.getDisplaySnapshot().valid);
    ASSERT_TRUE (view.steady);

    // Ticks go on without a new hop: the reading holds for a quarter of a second...
    double lastLitMs = nowMs;
    // The limit of 2000 ms ends the loop if the reading never goes out, so the test fails on the
    // upper bound instead of hanging.
    while (editor.getDisplaySnapshot().steady && nowMs < lastLitMs + 2000.0)
        editor.tick (nowMs += 16.0);
    const auto litFor = nowMs - lastLitMs;
    EXPECT_GE (litFor, 250.0);
    // The change can show only on a tick, so one interval of slack is allowed. In steps of 16 ms,
    // the first tick at or past 250 ms is the sixteenth, at 256 ms.
    EXPECT_LE (litFor, 250.0 + 16.0);

    // ...then it is shown as a hop without pitch: the lamp out, the note kept, and after the
    // silence hold the bands go dark.
    EXPECT_FALSE (view.steady);
    EXPECT_FALSE (editor.getDisplaySnapshot().valid);
    // Note 45 stays, unlike the blank snapshot of a switched-off tuner, whose note is -1.
    EXPECT_EQ (editor.getDisplaySnapshot().noteNumber, 45);
    // 200 ticks are 3.2 s. About 44 of them pass before 0.7 s of silence is reached; the remaining
    // 156 or so each take 4 % off, and 0.96^156 is about 0.002, well under the limit of 0.01.
    for (int i = 0; i < 200; ++i)
        editor.tick (nowMs += 16.0);
    EXPECT_LT (view.brightness, 0.01f);

    // A new hop makes it live again at once.
    processor.snapshots.publish (steadyA2);
    // One tick must be enough, however long the silence before it. Brightness is left out here
    // because it climbs back over several ticks.
    editor.tick (nowMs += 16.0);
    EXPECT_TRUE (editor.getDisplaySnapshot().valid);
    EXPECT_TRUE (view.steady);
}
} // namespace
