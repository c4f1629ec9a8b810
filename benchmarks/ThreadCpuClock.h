#pragma once

#include <ctime>

/** CPU time of the calling thread in seconds. The benchmarks time with it rather than with a wall
    clock, so that other processes on a busy machine do not count against the code measured. */
inline double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}
