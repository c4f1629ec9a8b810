#pragma once

#include "Tunings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

/** The latest analysis result, as the editor shows it. Plain data, always copied whole. */
struct TuningSnapshot
{
    float frequencyHz = 0.0f; ///< smoothed detected frequency; the tracked note's target in a no-pitch hop
    float cents = 0.0f;       ///< smoothed deviation from the tracked note, within [-50, 50]
    float clarity = 0.0f;     ///< detector confidence in [0, 1]; 0 in a no-pitch hop
    int noteNumber = -1;      ///< tracked note as a MIDI note number (69 = A4); -1 = none
    float offsetHz = 0.0f;    ///< offset from the target frequency in Hz; 0 in a no-pitch hop
    bool valid = false;       ///< this hop produced a pitch
    bool steady = false;      ///< the tuning holds within half a cent
    /** In a tuning: the string the note is measured against, 0 for the lowest; -1 in the
        chromatic scale, or when no string of the tuning is near. */
    int stringIndex = -1;
    int targetNote = -1;      ///< that string's note (MIDI); cents and the strobe refer to its target
    float targetHz = 0.0f;    ///< that string's target with its sweetening
    /** Beyond the strobe's reach of the target: the whole semitones to turn, negative when flat
        (cents then stand at the end of their range); 0 within reach. */
    int semitonesAway = 0;
    /** Three or more strings of the tuning ring at once, and each is measured on its own: the
        fields above then show the string furthest out of tune. */
    bool strum = false;
    /** In a strum, per string (0 for the lowest): its deviation in cents from its target with its
        sweetening, valid where its bit in measuredStrings is set. */
    std::array<float, tunings::maxStrings> stringCents {};
    std::uint32_t measuredStrings = 0;

    bool isStringMeasured (int index) const noexcept
    {
        return index >= 0 && index < tunings::maxStrings && (measuredStrings >> index & 1u) != 0;
    }
};

static_assert (std::is_trivially_copyable_v<TuningSnapshot>);

/** Hands TuningSnapshots from one writer to one reader without a lock, under a sequence counter
    that is odd while a write is in progress.

    Writer (the analysis thread, or prepareToPlay while that thread is stopped): publish().
    Reader (the editor's timer on the message thread): read(), which never waits; a second reader
    passes its own copy and counter.
*/
struct SnapshotExchange
{
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);

    /** Attempts the reader makes before it falls back to its last consistent copy. */
    static constexpr int maxReadAttempts = 8;

    /** Unsigned, so that it wraps (after some 2e9 publishes, a year and a half of running) with
        its parity intact. */
    std::atomic<std::uint32_t> snapshotSequence { 0 };
    TuningSnapshot publishedSnapshot;
    TuningSnapshot lastReadSnapshot; ///< the reader's own; only the reader touches it
    std::uint32_t lastReadSequence = 0; ///< the counter that lastReadSnapshot was read under; the reader's own

    /** Writer side. */
    void publish (const TuningSnapshot& snapshot) noexcept
    {
        const auto s = snapshotSequence.load (std::memory_order_relaxed);
        snapshotSequence.store (s + 1, std::memory_order_relaxed);
        // Each field is a release store, so a reader that sees any new field value also sees the
        // odd count stored before it, and discards its copy.
        storeFields (publishedSnapshot, snapshot);
        // Everything above is visible to a reader that loads the even count.
        snapshotSequence.store (s + 2, std::memory_order_release);
    }

    /** Reader side: a consistent copy of the newest snapshot, or after maxReadAttempts lost races
        the last consistent copy. */
    TuningSnapshot read() noexcept
    {
        return read (lastReadSnapshot, lastReadSequence);
    }

    /** The same for a second reader (the LV2 plug-in's reading ports, on the audio thread), which
        keeps its last consistent copy and its counter in its own variables. */
    TuningSnapshot read (TuningSnapshot& lastConsistent, std::uint32_t& lastSequence) const noexcept
    {
        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            const auto s1 = snapshotSequence.load (std::memory_order_acquire);

            if ((s1 & 1) != 0)
                continue;

            // Acquire loads of the fields keep the second count load below them.
            TuningSnapshot copy;
            loadFields (copy, publishedSnapshot);
            const auto s2 = snapshotSequence.load (std::memory_order_relaxed);

            if (s2 == s1)
            {
                lastConsistent = copy;
                lastSequence = s1;
                return copy;
            }
        }

        return lastConsistent;
    }

private:
    // The record moves field by field through atomic accesses of each field's own type, so a copy
    // that races with the writer is a detected retry rather than a data race. Release stores and
    // acquire loads order the fields against the counter without fences (which ThreadSanitizer
    // cannot follow).
    template <typename Field>
    static void storeField (Field& dest, const Field& source) noexcept
    {
        static_assert (std::atomic<Field>::is_always_lock_free);
        __atomic_store (&dest, &source, __ATOMIC_RELEASE);
    }

    template <typename Field>
    static void loadField (Field& dest, const Field& source) noexcept
    {
        __atomic_load (&source, &dest, __ATOMIC_ACQUIRE);
    }

    /** Calls op (destField, sourceField) for each field of the record, in order. */
    template <typename Op>
    static void eachField (TuningSnapshot& dest, const TuningSnapshot& source, Op op) noexcept
    {
        op (dest.frequencyHz, source.frequencyHz);
        op (dest.cents, source.cents);
        op (dest.clarity, source.clarity);
        op (dest.noteNumber, source.noteNumber);
        op (dest.offsetHz, source.offsetHz);
        op (dest.valid, source.valid);
        op (dest.steady, source.steady);
        op (dest.stringIndex, source.stringIndex);
        op (dest.targetNote, source.targetNote);
        op (dest.targetHz, source.targetHz);
        op (dest.semitonesAway, source.semitonesAway);
        op (dest.strum, source.strum);
        for (size_t i = 0; i < dest.stringCents.size(); ++i)
            op (dest.stringCents[i], source.stringCents[i]);
        op (dest.measuredStrings, source.measuredStrings);
    }

    static void storeFields (TuningSnapshot& dest, const TuningSnapshot& source) noexcept
    {
        eachField (dest, source, [] (auto& d, const auto& s) { storeField (d, s); });
    }

    static void loadFields (TuningSnapshot& dest, const TuningSnapshot& source) noexcept
    {
        eachField (dest, source, [] (auto& d, const auto& s) { loadField (d, s); });
    }
};
