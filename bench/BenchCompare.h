// Comparing a table of ours with a reference on a machine that other work
// keeps busy: each side runs once untimed (caches, the allocator and any
// pools warm), then both sides run in turn round after round (the first
// side first in even rounds, second in odd ones), and each side's figure is
// the median of its rounds, so a burst of outside load that hits a few
// rounds moves neither side. Single-threaded sides time themselves with
// ThreadSeconds: the time the thread waits for a core counts on neither
// side.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// The processor time this thread has used, in seconds.
inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One side of a comparison: a run gives its time and a second figure of the
// same run (minor page faults, say).
struct BenchSide {
    std::function<std::pair<double, long>()> run;
    std::vector<std::pair<double, long>> runs;

    // The median run (by time): its time and its figure.
    std::pair<double, long> Median() {
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }
};

// Warms both sides, then runs `rounds` rounds of both in turn.
inline void BenchCompare(int rounds, BenchSide& a, BenchSide& b) {
    a.run();
    b.run();
    for (int i = 0; i < rounds; ++i) {
        BenchSide& first = i % 2 ? b : a;
        BenchSide& second = i % 2 ? a : b;
        first.runs.push_back(first.run());
        second.runs.push_back(second.run());
    }
}
