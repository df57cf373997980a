// PrefetchLines: asks the processor to bring every cache line of a block
// into the cache ahead of its use (the record the next arrival will write,
// the next slot of a ring).
//
// Written as an instruction the compiler keeps: a function whose only
// effect is the prefetch builtin counts as having none, and the optimiser
// drops its calls. A prefetch never faults, whatever the address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NetCore2 {

inline void PrefetchLines(const void* block, size_t bytes) {
    if (bytes == 0) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t last = start + bytes - 1;
    for (uintptr_t line = start & ~uintptr_t{63}; line <= last; line += 64)
        __asm__ volatile("prefetcht0 (%0)" : : "r"(line));
}

}  // namespace NetCore2
