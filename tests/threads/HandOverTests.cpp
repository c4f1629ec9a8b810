// Two-thread tests of the audio-to-analysis ring and the analysis-to-editor snapshot. They need no
// JUCE, so the thread-sanitizer build compiles just these.
#include "analysis/CaptureRing.h"
#include "analysis/TuningSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

// The producer writes the numbers 0 to 399999 as samples, so a lost, repeated or swapped sample
// shows up as a value that differs from its index.
TEST (CaptureRingThreads, ConsumerSeesEverySampleInOrder)
{
    CaptureRing ring;
    ring.prepare (1024); // small, so both ends wrap many times
    // Below 2^24, so a float holds each number exactly and the comparison by equality is valid.
    constexpr int total = 400000;
    std::atomic<bool> producerDone { false };

    std::thread producer ([&]
    {
        float chunk[37];
        int next = 0;
        while (next < total)
        {
            // The chunk is refilled from next on each pass. If write takes 10 of 37 samples, next
            // moves by 10 and the following chunk starts at the first one refused.
            const auto n = std::min (37, total - next);
            for (int i = 0; i < n; ++i)
                chunk[i] = static_cast<float> (next + i);
            // Whatever does not fit is offered again: the test wants every sample.
            next += ring.write (chunk, n);
        }
        producerDone = true;
    });

    std::vector<float> received;
    received.reserve (total);
    float dest[256];
    while (static_cast<int> (received.size()) < total)
    {
        // The request varies from 1 to 256 with the count received so far, so reads start and end
        // at shifting places in the ring; 256 is also all that dest holds. A read of 0 samples
        // just goes round again.
        const auto n = ring.read (dest, 1 + static_cast<int> (received.size() % 256));
        received.insert (received.end(), dest, dest + n);
    }
    producer.join();

    ASSERT_EQ (static_cast<int> (received.size()), total);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ (received[static_cast<size_t> (i)], static_cast<float> (i)) << i;
    EXPECT_EQ (ring.getNumReady(), 0);
}

// One slot stays empty, so a ring of 8 holds 7: of 20 samples offered, 7 are taken. Reading 3
// leaves 4, and of the next 5 only 3 fit.
TEST (CaptureRingThreads, FullRingDropsAndKeepsOneSlotEmpty)
{
    CaptureRing ring;
    EXPECT_EQ (ring.getNumFree(), 0); // nothing fits before prepare
    const float one = 1.0f;
    EXPECT_EQ (ring.write (&one, 1), 0);

    ring.prepare (8);
    std::vector<float> data (20, 2.0f);
    EXPECT_EQ (ring.write (data.data(), 20), 7);
    EXPECT_EQ (ring.getNumFree(), 0);
    EXPECT_EQ (ring.write (data.data(), 1), 0);

    float out[8];
    EXPECT_EQ (ring.read (out, 3), 3);
    EXPECT_EQ (ring.write (data.data(), 5), 3); // wraps
    EXPECT_EQ (ring.getNumReady(), 7);
}

// The reader rebuilds the whole record from the note number it sees and compares every other
// field, so a mix of two records fails on some field.
TEST (SnapshotThreads, ReaderNeverSeesATornRecord)
{
    SnapshotExchange exchange;
    std::atomic<bool> done { false };

    // Every record the writer publishes is self-consistent: all fields derive from one counter.
    const auto makeRecord = [] (int k)
    {
        // For k = 7: cents -43, clarity 0.007, offset -7, neither valid nor steady.
        TuningSnapshot s;
        s.frequencyHz = static_cast<float> (k);
        s.cents = static_cast<float> (k % 100) - 50.0f;
        s.clarity = static_cast<float> (k % 1000) / 1000.0f;
        s.noteNumber = k;
        s.offsetHz = -static_cast<float> (k);
        s.valid = (k % 2) == 0;
        s.steady = (k % 3) == 0;
        return s;
    };

    std::thread writer ([&]
    {
        for (int k = 1; k <= 300000; ++k)
            exchange.publish (makeRecord (k));
        done = true;
    });

    int lastSeen = 0;
    long reads = 0;
    // At least 1000 reads are made even if the writer finishes before the reader gets going.
    while (! done.load() || reads < 1000)
    {
        const auto s = exchange.read();
        ++reads;
        if (s.noteNumber <= 0)
            continue;

        const auto expected = makeRecord (s.noteNumber);
        ASSERT_EQ (s.frequencyHz, expected.frequencyHz);
        ASSERT_EQ (s.cents, expected.cents);
        ASSERT_EQ (s.clarity, expected.clarity);
        ASSERT_EQ (s.offsetHz, expected.offsetHz);
        ASSERT_EQ (s.valid, expected.valid);
        ASSERT_EQ (s.steady, expected.steady);
        // Equal is allowed: the same record may be read several times between two publishes.
        ASSERT_GE (s.noteNumber, lastSeen); // never goes back in time
        lastSeen = s.noteNumber;
    }
    writer.join();

    EXPECT_EQ (exchange.read().noteNumber, 300000);
}

// Opens a write by hand, on one thread, to hold the exchange in a state that otherwise lasts a
// moment.
TEST (SnapshotThreads, ReaderFallsBackToItsLastCopyWhileAWriteIsOpen)
{
    SnapshotExchange exchange;
    TuningSnapshot first;
    first.noteNumber = 40;
    exchange.publish (first);
    // This read is needed: it gives the reader the copy it falls back to below.
    EXPECT_EQ (exchange.read().noteNumber, 40);

    // A writer stuck half-way: odd counter, fields changing.
    exchange.snapshotSequence.fetch_add (1);
    exchange.publishedSnapshot.noteNumber = 41;
    EXPECT_EQ (exchange.read().noteNumber, 40);
}

TEST (SnapshotThreads, TheCounterWrapsWithItsParityIntact)
{
    // After some two thousand million publishes (more than a year of running) the counter wraps.
    SnapshotExchange exchange;
    using Counter = decltype (exchange.snapshotSequence.load());
    // The largest unsigned value is odd, so one less is even, meaning no write is open. With one
    // step to open a write and one to close it, the first publish already wraps to 0.
    exchange.snapshotSequence.store (std::numeric_limits<Counter>::max() - 1);

    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        for (int k = 1; k <= 2000; ++k)
        {
            TuningSnapshot s;
            s.noteNumber = k;
            s.frequencyHz = static_cast<float> (k);
            exchange.publish (s);
        }
        done = true;
    });

    int lastSeen = 0;
    // Failures are gathered here and reported after the join: an ASSERT in the loop would return
    // while the thread is still joinable, and its destructor would end the program.
    bool consistent = true;
    while (! done.load())
    {
        const auto s = exchange.read();
        if (s.noteNumber <= 0)
            continue; // nothing published yet
        consistent = consistent && s.frequencyHz == static_cast<float> (s.noteNumber) && s.noteNumber >= lastSeen;
        lastSeen = s.noteNumber;
    }
    writer.join();

    EXPECT_TRUE (consistent) << "a torn or older record was read";

    EXPECT_EQ (exchange.read().noteNumber, 2000);
    // Even again, so the last write was closed on the far side of the wrap.
    EXPECT_EQ (exchange.snapshotSequence.load() % 2, 0u);
}
