#include "platform/Memory.h"

#include <cstdint>

#include <sys/mman.h>

namespace platform {

namespace {

// The large-page size of x86-64 Linux; below a few of them the hint gains
// nothing.
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
constexpr std::size_t kSmallest = 4 * kLargePage;

}  // namespace

void AdviseWholeWrite(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    if (!block || bytes < kSmallest) return;
    // Only the whole large pages inside the block: the allocator's header
    // and whatever shares the edge pages keep their mapping.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
    if (last <= first) return;
    // Advice only: a refusal leaves the block as it was.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace platform
