// ZRandom: the engine's shift-register generator. Each output word is 32
// steps of: b = parity(state & mask); state = (state << 1) | b.
//
// Fast and reproducible for games (deals, seat shuffles), but predictable:
// it must never feed anything security-related (challenges, keys, nonces);
// use getrandom() there.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

class OSTREL_API ZRandom {
public:
    // The process-wide feedback mask.
    static constexpr uint32 MASK = 0xE7BD2160u;

    // Writes `count` words generated from `seed` to `out` and returns the
    // last. With count < 1 or a null `out` nothing is written and `seed` is
    // returned.
    static uint32 Random(uint32 mask, uint32 seed, int count, uint32* out);

    // A generated word modulo n, from a fresh seed. n must be at least 1:
    // Random(0) is refused (logged) and returns 0.
    static uint32 Random(uint32 n);

    // Fills `size` bytes: size/4 whole words from a fresh seed, then, when
    // size is not a multiple of 4, the first size%4 bytes of one more word
    // generated from the last state. Writes exactly `size` bytes; a null
    // buffer or size <= 0 writes nothing.
    static void RandomGenerator(void* buffer, int size);
    // The same from a given seed (reproducible sequences, tests).
    static void RandomGenerator(void* buffer, int size, uint32 seed);

    // The fresh seed: the low 32 bits of the processor's time-stamp counter
    // (never 0, which would stall the register at 0).
    static uint32 FreshSeed();
};
