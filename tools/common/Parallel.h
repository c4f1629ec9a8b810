#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

/** Calls work (i) for i = 0 .. count - 1 on two threads (the machines have two cores), each i
    once. For work whose items share nothing, such as the notes of the recorded corpus. */
template <typename Work>
void forEachInParallel (std::size_t count, Work work)
{
    std::atomic<std::size_t> next { 0 };
    const auto workers = std::max (1u, std::min (2u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back ([&]
                              {
            for (auto i = next++; i < count; i = next++)
                work (i); });
    for (auto& t : threads)
        t.join();
}
