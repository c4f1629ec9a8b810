#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

/** Single-producer, single-consumer ring of samples from the audio thread to the analysis thread.

    One slot always stays empty, so a ring of capacity c holds at most c - 1 samples. After
    construction the capacity is 1: nothing fits until prepare() is called.

    Each index has exactly one writer. The producer copies its samples into storage before it
    publishes the new writeIndex; the consumer copies samples out before it publishes the new
    readIndex. The index stores are sequentially consistent, so the consumer never reads a slot
    before its sample has landed and the producer never overwrites a slot still being read.
*/
struct CaptureRing
{
    static_assert (std::atomic<int>::is_always_lock_free, "the audio thread relies on lock-free indices");

    std::vector<float> storage = std::vector<float> (1, 0.0f);
    int capacity = 1;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    /** 0, or 1 + the number of samples that stood in the ring when the producer went on writing
        after dropping some: those samples and the ones after them are from different moments. */
    std::atomic<int> gapMarker { 0 };

    /** Sizes the ring and empties it. Message thread, while neither producer nor consumer runs. */
    void prepare (int newCapacity)
    {
        newCapacity = std::max (1, newCapacity);
        storage.resize (static_cast<size_t> (newCapacity), 0.0f);
        capacity = newCapacity;
        readIndex.store (0);
        writeIndex.store (0);
        gapMarker.store (0);
    }

    /** Marks a gap in the stream after the samples ready now. Producer, before it writes the first
        sample after the gap; the consumer can tell only one gap at a time, so the producer marks
        the next one only after the consumer has taken this one (gapMarker is 0 again). */
    void markGap() noexcept
    {
        gapMarker.store (getNumReady() + 1); // before the writeIndex store of the next sample
    }

    /** If a gap was marked, takes the mark and returns how many of the ready samples stand before
        it; otherwise returns -1. Consumer. */
    int takeGap() noexcept
    {
        return gapMarker.exchange (0) - 1;
    }

    /** Samples ready to read. Consumer (analysis thread); the producer may call it too. */
    int getNumReady() const noexcept
    {
        const auto w = writeIndex.load();
        const auto r = readIndex.load();
        return w >= r ? w - r : capacity - r + w;
    }

    /** Slots free to write. Producer (audio thread). */
    int getNumFree() const noexcept
    {
        return capacity - 1 - getNumReady();
    }

    /** Writes as many of the n samples as fit and returns that count; the rest is dropped.
        Audio thread only. */
    int write (const float* source, int n) noexcept
    {
        const auto count = std::min (n, getNumFree());

        if (count <= 0)
            return 0;

        const auto start = writeIndex.load (std::memory_order_relaxed);
        const auto first = std::min (count, capacity - start);
        std::memcpy (storage.data() + start, source, sizeof (float) * static_cast<size_t> (first));
        std::memcpy (storage.data(), source + first, sizeof (float) * static_cast<size_t> (count - first));

        auto next = start + count;
        if (next >= capacity)
            next -= capacity;

        writeIndex.store (next); // publishes the samples copied above
        return count;
    }

    /** Copies up to n ready samples into dest and returns that count. Analysis thread only. */
    int read (float* dest, int n) noexcept
    {
        const auto count = std::min (n, getNumReady());

        if (count <= 0)
            return 0;

        const auto start = readIndex.load (std::memory_order_relaxed);
        const auto first = std::min (count, capacity - start);
        std::memcpy (dest, storage.data() + start, sizeof (float) * static_cast<size_t> (first));
        std::memcpy (dest + first, storage.data(), sizeof (float) * static_cast<size_t> (count - first));

        auto next = start + count;
        if (next >= capacity)
            next -= capacity;

        readIndex.store (next); // frees the slots only after they have been copied
        return count;
    }
};
