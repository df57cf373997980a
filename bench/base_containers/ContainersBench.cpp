// The engine's locks, list and generator beside the standard library's
// counterparts, measured in the same run and printed as a ratio of
// operations per second (engine / standard; above 1 means faster).
// OSTREL_BENCH_QUICK=1 runs each measurement briefly.
#include "Base/ZLink.h"
#include "Base/ZLock.h"
#include "Base/ZRandom.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Time budget for each Rate call, split across its three rounds so that each round runs for at
// least a third of it. main sets 0.15 s in quick mode and 1.0 s otherwise.
double g_seconds = 1.0;
// Results are stored here so the compiler cannot drop the loads and generator calls whose values
// nothing else reads.
volatile uint32_t g_sink;

// Operations per second of `body(n)`, which performs n operations; best of 3.
template <class Body>
double Rate(Body body) {
    // Each round calls body in batches of 4096 and checks the clock after every batch. The rate is
    // therefore total operations over the real elapsed time, including any overshoot from the last
    // batch. For example, with g_seconds at 1.0, 90 batches (368,640 ops) finishing at 0.34 s give
    // about 1.08 M/s. The best of the three rounds is kept.
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        uint64_t ops = 0;
        auto start = Clock::now();
        double elapsed = 0;
        do {
            ops += body(4096);
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < g_seconds / 3);
        best = std::max(best, static_cast<double>(ops) / elapsed);
    }
    return best;
}

// `threads` threads each running `body(n)` for the same wall time.
template <class Body>
double ParallelRate(int threads, Body body) {
    // Every batch that Rate asks for starts and joins its own threads, so thread creation and
    // joining count toward elapsed time. One batch with 4 threads counts 4 × 4096 operations.
    return Rate([&](int n) -> uint64_t {
        std::vector<std::thread> pool;
        std::atomic<uint64_t> total{0};
        // total is atomic because all threads add their counts to it at the same moment.
        for (int t = 0; t < threads; ++t) pool.emplace_back([&] { total += body(n); });
        for (auto& th : pool) th.join();
        return total.load();
    });
}

void Row(const char* what, double ours, double reference) {
    // Columns are in millions per second. With 50e6 and 25e6 the row prints 50.00, 25.00 and a
    // ratio of 2.00.
    std::printf("%-34s %14.2f %14.2f %8.2f\n", what, ours / 1e6, reference / 1e6, ours / reference);
}

}  // namespace

int main() {
    const char* quick = std::getenv("OSTREL_BENCH_QUICK");
    // Quick mode is chosen by any set value other than "0".
    g_seconds = (quick && std::strcmp(quick, "0") != 0) ? 0.15 : 1.0;
    std::printf("%-34s %14s %14s %8s\n", "operation", "engine Mop/s", "std Mop/s", "ratio");
    // The C library takes a cheaper path for mutexes while a process has one
    // thread; the engine never runs that way, so keep a second thread alive.
    std::atomic<bool> stop{false};
    std::thread idle([&] {
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });

    {
        ZCriticalSection cs;
        std::mutex m;
        // Each side increments its own counter inside its own lock, so the lock guards a real
        // write and the two sides never share data.
        long a = 0, b = 0;
        auto ours = [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) {
                cs.Lock();
                ++a;
                cs.Unlock();
            }
            return static_cast<uint64_t>(n);
        };
        auto ref = [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) {
                m.lock();
                ++b;
                m.unlock();
            }
            return static_cast<uint64_t>(n);
        };
        // The same lambdas serve both rows: one thread here, four in the next row.
        Row("ZCriticalSection vs mutex, 1 thr", Rate(ours), Rate(ref));
        Row("ZCriticalSection vs mutex, 4 thr", ParallelRate(4, ours), ParallelRate(4, ref));
    }
    {
        ZLock_Leader leader;
        std::shared_mutex sm;
        std::atomic<uint32_t> shared{0};
        auto ours = [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) {
                // One iteration in 64 takes the exclusive side and the rest take the shared side.
                // The std side uses the same mix, so the two columns measure the same workload.
                if (i % 64 == 0) {
                    leader.LeaderLock();
                    shared.fetch_add(1, std::memory_order_relaxed);
                    leader.LeaderUnlock();
                } else {
                    leader.NormalLock();
                    g_sink = shared.load(std::memory_order_relaxed);
                    leader.NormalUnlock();
                }
            }
            return static_cast<uint64_t>(n);
        };
        auto ref = [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) {
                if (i % 64 == 0) {
                    std::unique_lock<std::shared_mutex> l(sm);
                    shared.fetch_add(1, std::memory_order_relaxed);
                } else {
                    std::shared_lock<std::shared_mutex> l(sm);
                    g_sink = shared.load(std::memory_order_relaxed);
                }
            }
            return static_cast<uint64_t>(n);
        };
        // Only the four-thread case is measured, because the shared/exclusive mix matters only
        // when threads contend.
        Row("ZLock_Leader vs shared_mutex, 4 thr", ParallelRate(4, ours), ParallelRate(4, ref));
    }
    {
        // A queue's steady state: append at the tail, take from the head.
        ZLink<uint32_t, 256, 128> link;
        std::list<uint32_t> list;
        // Both containers are filled with 200 elements untimed, so the timed add-then-remove-head
        // pairs keep each one at 200 elements.
        for (uint32_t i = 0; i < 200; ++i) {
            link.Add(i);
            list.push_back(i);
        }
        auto ours = [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) {
                link.Add(static_cast<uint32_t>(i));
                // The head is removed right after each add, so the length never grows during a
                // run.
                link.Remove(link.GetHead());
            }
            return static_cast<uint64_t>(n);
        };
        auto ref = [&](int n) -> uint64_t {
            for (int i = 0; i < n; ++i) {
                list.push_back(static_cast<uint32_t>(i));
                list.pop_front();
            }
            return static_cast<uint64_t>(n);
        };
        Row("ZLink add+remove head vs std::list", Rate(ours), Rate(ref));
    }
    {
        // state is chained through every call, so each call needs the previous result. Its final
        // value goes to g_sink so the loop is kept.
        uint32_t state = 1;
        std::mt19937 mt(1);
        auto ours = [&](int n) -> uint64_t {
            uint32_t out;
            for (int i = 0; i < n; ++i) state = ZRandom::Random(ZRandom::MASK, state, 1, &out);
            g_sink = state;
            return static_cast<uint64_t>(n);
        };
        auto ref = [&](int n) -> uint64_t {
            uint32_t x = 0;
            // The outputs are XORed together and stored in g_sink so that no mt19937 call can be
            // optimized away.
            for (int i = 0; i < n; ++i) x ^= static_cast<uint32_t>(mt());
            g_sink = x;
            return static_cast<uint64_t>(n);
        };
        Row("ZRandom word vs mt19937", Rate(ours), Rate(ref));
    }
    // The idle thread must be stopped and joined before returning, because destroying a joinable
    // std::thread terminates the process.
    stop = true;
    idle.join();
    return 0;
}
