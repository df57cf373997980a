// Global memory blocks (packed DIBs, clipboard data).
//
// Every block is registered, so a bad or freed handle fails cleanly instead
// of being dereferenced. A fixed block's handle is its data address; a
// moveable block's handle is its registry key, and GlobalLock gives the data.
#include "kernel/Fail.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Blocks larger than this are refused rather than attempted.
constexpr SIZE_T kMaxGlobalBlock = SIZE_T{1} << 30;

struct Block {
    std::unique_ptr<uint8_t[]> data;
    SIZE_T size = 0;
    UINT flags = 0;
    int locks = 0;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<HGLOBAL, Block> blocks;
    uintptr_t nextMoveable = 0x10000010;
};

Registry& TheRegistry() {
    static auto* registry = new Registry;
    return *registry;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > kMaxGlobalBlock) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    Block block;
    // At least one byte, so every block has a distinct address.
    block.data.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (!block.data) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    if (flags & GMEM_ZEROINIT) std::memset(block.data.get(), 0, bytes ? bytes : 1);
    block.size = bytes;
    block.flags = flags;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    HGLOBAL handle;
    if (flags & GMEM_MOVEABLE) {
        handle = reinterpret_cast<HGLOBAL>(r.nextMoveable);
        r.nextMoveable += 16;
    } else {
        handle = block.data.get();
    }
    r.blocks.emplace(handle, std::move(block));
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(memory);
    if (it == r.blocks.end()) return Fail(ERROR_INVALID_HANDLE, nullptr);
    if (it->second.flags & GMEM_MOVEABLE) ++it->second.locks;
    return it->second.data.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(memory);
    if (it == r.blocks.end()) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (it->second.locks > 0) --it->second.locks;
    // Still locked: non-zero; now unlocked: zero with no error.
    if (it->second.locks > 0) return TRUE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.blocks.find(memory);
    if (it == r.blocks.end()) return Fail(ERROR_INVALID_HANDLE, 0);
    return it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!memory) return nullptr;
    Block doomed;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.blocks.find(memory);
        if (it == r.blocks.end()) return Fail(ERROR_INVALID_HANDLE, memory);
        doomed = std::move(it->second);
        r.blocks.erase(it);
    }
    return nullptr;
}
