// Process-log throughput: lines per second through Debug (open, one write,
// close per line, under the process lock) beside plain fprintf to a FILE*
// kept open under one mutex, with 1 and 8 threads. Prints the ratios.
// The log is rate-limited (a burst, then 10 lines a second); to measure
// writing, each line first moves a manual clock on by one line's share of
// the budget, on both sides.
#include "Base/ZDebug.h"
#include "platform/Clock.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <class Fn>
double LinesPerSecond(int threads, int linesPerThread, Fn writeLine) {
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] {
            for (int i = 0; i < linesPerThread; ++i) writeLine(t, i);
        });
    for (auto& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return threads * static_cast<double>(linesPerThread) / seconds;
}

}  // namespace

int main() {
    const bool quick = getenv("OSTREL_BENCH_QUICK") && getenv("OSTREL_BENCH_QUICK")[0] == '1';
    const int totalLines = quick ? 20000 : 200000;

    char dir[] = "/tmp/bench-log-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        perror("bench_log: temporary directory");
        return 1;
    }
    const std::string text = "a typical engine line: connect 127.0.0.1:8080 done";

    platform::ScopedManualClock clock;
    printf("bench_log: %d lines per run%s\n", totalLines, quick ? " (quick)" : "");
    for (int threads : {1, 8}) {
        const int each = totalLines / threads;
        std::remove("debug.log");
        const double engine = LinesPerSecond(threads, each, [&](int t, int i) {
            clock->Advance(100);
            Debug("%d %d %s", t, i, text.c_str());
        });

        FILE* kept = fopen("reference.log", "w");
        if (!kept) {
            perror("bench_log: reference.log");
            return 1;
        }
        std::mutex mutex;
        int counter = 0;
        const double reference = LinesPerSecond(threads, each, [&](int t, int i) {
            clock->Advance(100);
            std::lock_guard<std::mutex> lock(mutex);
            fprintf(kept, "%d: %d: %d %d %s\n", ++counter, t, t, i, text.c_str());
        });
        fclose(kept);
        printf("bench_log: %d thread%s: debug.log %.0f lines/s, fprintf to a kept FILE* %.0f lines/s, ratio %.3f\n",
               threads, threads == 1 ? "" : "s", engine, reference, engine / reference);
    }
    if (chdir("/") == 0) std::filesystem::remove_all(dir);
    return 0;
}
