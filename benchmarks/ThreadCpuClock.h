#pragma once

#include <ctime>

/** A CPU-time clock's reading in seconds. */
inline double cpuSeconds (clockid_t clock) noexcept
{
    timespec now {};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

/** CPU time of the calling thread in seconds. The benchmarks time with it rather than with a wall
    clock, so that other processes on a busy machine do not count against the code measured. */
inline double threadCpuSeconds() noexcept
{
    return cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
}

/** CPU time of the whole process (every thread) in seconds. */
inline double processCpuSeconds() noexcept
{
    return cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
}
