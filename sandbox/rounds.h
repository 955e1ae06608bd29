// Threads that shade side by side, as a host's render threads do: each
// runs its rounds, and every round starts only when all threads reach it,
// so that their calls overlap as much as the machine allows.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "sandbox/sample.h"

namespace sandbox {

// Runs round(thread, r, sample) for r = 0 .. rounds - 1 on each of
// `threads` threads, each with a sample record of its own.
template <typename Round> void in_rounds(int threads, int rounds, Round round) {
    std::atomic<int> arrived{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            Sample sample;
            for (int r = 0; r < rounds; ++r) {
                arrived.fetch_add(1);
                while (arrived.load() < (r + 1) * threads)
                    std::this_thread::yield();
                round(t, r, sample);
            }
        });
    for (std::thread &t : running)
        t.join();
}

} // namespace sandbox
