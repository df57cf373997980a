// Two threads handing a turn back and forth: through a pair of auto-reset
// events (SetEvent, WaitForSingleObject), as the engine's threads wake each
// other, beside the same hand-over through std::mutex and
// std::condition_variable measured in the same run. Each side's figure is
// the median of its rounds, run in turn (BenchCompare.h).
#include "platform/Kernel.h"

#include "../BenchCompare.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A boolean turn over the standard library: the reference.
class Turn {
public:
    void Give() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_given = true;
        }
        m_cv.notify_one();
    }
    void Take() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [&] { return m_given; });
        m_given = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_given = false;
};

// Microseconds per round trip (one hand-over each way).
template <class Give, class Take>
double RoundTrip(int rounds, Give give, Take take) {
    std::thread echo([&] {
        for (int i = 0; i < rounds; ++i) {
            take(0);
            give(1);
        }
    });
    auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        give(0);
        take(1);
    }
    double us = std::chrono::duration<double>(Clock::now() - t0).count() * 1e6 / rounds;
    echo.join();
    return us;
}

double EventRoundTrip(HANDLE events[2], int rounds) {
    return RoundTrip(
        rounds, [&](int i) { SetEvent(events[i]); },
        [&](int i) {
            if (WaitForSingleObject(events[i], INFINITE) != WAIT_OBJECT_0) std::abort();
        });
}

double TurnRoundTrip(Turn turns[2], int rounds) {
    return RoundTrip(
        rounds, [&](int i) { turns[i].Give(); }, [&](int i) { turns[i].Take(); });
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int rounds = quick ? 2000 : 20000;
    const int repeats = quick ? 3 : 7;

    HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    if (!events[0] || !events[1]) return 1;
    Turn turns[2];
    BenchSide ours{[&] { return std::make_pair(EventRoundTrip(events, rounds), 0L); }, {}};
    BenchSide reference{[&] { return std::make_pair(TurnRoundTrip(turns, rounds), 0L); }, {}};
    BenchCompare(repeats, ours, reference);
    double eventUs = ours.Median().first, cvUs = reference.Median().first;
    CloseHandle(events[0]);
    CloseHandle(events[1]);

    std::printf("event hand-over: two threads, %d round trips, median of %d runs\n", rounds, repeats);
    std::printf("  auto-reset events: %.1f us   std::condition_variable: %.1f us   ratio: %.2f\n", eventUs, cvUs,
                cvUs / eventUs);
    return 0;
}
