// The engine's shift-register random generator.
#include "Base/ZRandom.h"

#include "Base/ZDebug.h"

#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

inline uint32 NextWord(uint32 mask, uint32 state) {
    for (int i = 0; i < 32; ++i) state = (state << 1) | static_cast<uint32>(__builtin_parity(state & mask));
    return state;
}

}  // namespace

uint32 ZRandom::FreshSeed() {
#if defined(__x86_64__) || defined(__i386__)
    auto seed = static_cast<uint32>(__rdtsc());
#else
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto seed = static_cast<uint32>(ts.tv_nsec) ^ static_cast<uint32>(ts.tv_sec);
#endif
    return seed ? seed : 0x9E3779B9u;
}

uint32 ZRandom::Random(uint32 mask, uint32 seed, int count, uint32* out) {
    if (count < 1 || !out) return seed;
    uint32 state = seed;
    for (int i = 0; i < count; ++i) {
        state = NextWord(mask, state);
        out[i] = state;
    }
    return state;
}

uint32 ZRandom::Random(uint32 n) {
    if (n == 0) {
        Debug("ZRandom::Random(0) refused: empty range");
        return 0;
    }
    return NextWord(MASK, FreshSeed()) % n;
}

void ZRandom::RandomGenerator(void* buffer, int size) { RandomGenerator(buffer, size, FreshSeed()); }

void ZRandom::RandomGenerator(void* buffer, int size, uint32 seed) {
    if (!buffer || size <= 0) return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32 state = seed;
    const int words = size / 4;
    for (int i = 0; i < words; ++i) {
        state = NextWord(MASK, state);
        std::memcpy(bytes + 4 * i, &state, 4);  // the buffer need not be aligned
    }
    if (const int rest = size % 4) {
        state = NextWord(MASK, state);
        std::memcpy(bytes + 4 * words, &state, static_cast<size_t>(rest));
    }
}
