#pragma once

#include <cstddef>

/** Counts heap allocations made by the calling thread while an instance is alive.
    The test executable replaces the global operator new and the C library's malloc family to
    feed it. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations so far on this thread inside the scope. */
    std::size_t getCount() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};

/** False in sanitizer builds, whose runtime owns the allocator. */
bool allocationCountingAvailable();
