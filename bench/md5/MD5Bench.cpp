// Throughput of the engine's byte-buffer MD5 beside OpenSSL's MD5 on short
// (64-byte) and long (1 MiB) inputs, printed as a ratio (ours / OpenSSL's).
// OSTREL_BENCH_QUICK=1 runs each measurement briefly.
#define OPENSSL_SUPPRESS_DEPRECATED  // the one-shot MD5() is the fastest reference
#include "Base/MD5.h"

#include <openssl/md5.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile unsigned char g_sink;

// Bytes per second of `hash` over `size`-byte inputs, best of `rounds`
// rounds of about `seconds` each.
template <class Hash>
double Throughput(Hash hash, const std::vector<unsigned char>& data, size_t size, double seconds,
                  int rounds) {
    double best = 0;
    unsigned char out[16];
    for (int r = 0; r < rounds; ++r) {
        size_t iterations = 0;
        auto start = Clock::now();
        double elapsed = 0;
        do {
            for (int i = 0; i < 64; ++i) {
                hash(out, data.data(), size);
                g_sink = out[0];
                ++iterations;
            }
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        double rate = static_cast<double>(iterations) * static_cast<double>(size) / elapsed;
        if (rate > best) best = rate;
    }
    return best;
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr &&
                       std::strcmp(std::getenv("OSTREL_BENCH_QUICK"), "0") != 0;
    const double seconds = quick ? 0.2 : 1.0;
    const int rounds = 3;

    std::vector<unsigned char> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);

    auto ours = [](unsigned char* out, const unsigned char* p, size_t n) {
        Ostrel3::MD5::Digest(out, p, n);
    };
    auto openssl = [](unsigned char* out, const unsigned char* p, size_t n) { MD5(p, n, out); };

    std::printf("%-10s %14s %14s %8s\n", "input", "Ostrel MB/s", "OpenSSL MB/s", "ratio");
    for (size_t size : {static_cast<size_t>(64), static_cast<size_t>(1) << 20}) {
        // Interleave the two so frequency changes hit both alike.
        double a = 0, b = 0;
        for (int pass = 0; pass < 2; ++pass) {
            double ra = Throughput(ours, data, size, seconds / 2, rounds);
            double rb = Throughput(openssl, data, size, seconds / 2, rounds);
            if (ra > a) a = ra;
            if (rb > b) b = rb;
        }
        std::printf("%-10s %14.1f %14.1f %8.2f\n", size == 64 ? "64 B" : "1 MiB", a / 1e6, b / 1e6,
                    a / b);
    }
    return 0;
}
