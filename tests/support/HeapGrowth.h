#pragma once

#include <malloc.h>

#include <algorithm>

namespace testing_helpers
{
/** Bytes the heap holds for the whole process now: glibc's count of allocated blocks, small and
    mapped, over all its arenas. */
inline long long heapInUse()
{
    const auto info = mallinfo2();
    return static_cast<long long> (info.uordblks + info.hblkhd);
}

/** How much a measure keeps growing while something is opened and closed over and over.

    The first openings fill pools that live for the whole process (font and glyph caches, the
    windowing system's own), and how much they take depends on the machine: its fonts, its
    display. A leak grows with every opening instead. So two batches of openings are measured
    (after the caller's warm-up), and the smaller of the two growths is returned: a pool still
    warming shows in one batch at most, a leak in both. */
template <typename OpenAndClose, typename Measure>
long long steadyGrowth (int batch, OpenAndClose&& openAndClose, Measure&& measure)
{
    long long growth[2] {};

    for (auto& g : growth)
    {
        const auto before = static_cast<long long> (measure());
        for (int i = 0; i < batch; ++i)
            openAndClose();
        g = static_cast<long long> (measure()) - before;
    }

    return std::min (growth[0], growth[1]);
}
} // namespace testing_helpers
