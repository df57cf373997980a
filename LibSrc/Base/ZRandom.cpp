// The engine's shift-register random generator.
#include "Base/ZRandom.h"

#include "Base/ZDebug.h"

#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

// One output word: 32 register steps.
inline uint32 StepWord(uint32 mask, uint32 state) {
    for (int i = 0; i < 32; ++i) state = (state << 1) | static_cast<uint32>(__builtin_parity(state & mask));
    return state;
}

// Shifting and parity are both linear over GF(2), so the 32 steps are a
// linear map of the state: the word for any state is the XOR of the words
// for each of its four bytes. Tables of those give the engine's mask in four
// look-ups instead of 32 serial steps.
struct WordTables {
    uint32 byByte[4][256];
    WordTables() {
        for (int k = 0; k < 4; ++k)
            for (uint32 v = 0; v < 256; ++v) byByte[k][v] = StepWord(ZRandom::MASK, v << (8 * k));
    }
};

const WordTables& Tables() {
    static const WordTables tables;
    return tables;
}

inline uint32 NextWord(uint32 mask, uint32 state) {
    if (mask != ZRandom::MASK) return StepWord(mask, state);
    const WordTables& t = Tables();
    return t.byByte[0][state & 0xFF] ^ t.byByte[1][(state >> 8) & 0xFF] ^ t.byByte[2][(state >> 16) & 0xFF] ^
           t.byByte[3][state >> 24];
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
