// The GDI object table.
#include "gdi/GdiObject.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace platform::gdi {

namespace {

constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kMaxSlots = (1u << kSlotBits) - 2;
constexpr uint32_t kGenerationMask = 0x7FF;  // handles stay within 31 bits
// Freed slots wait in line before reuse, so a stale handle meets its own
// generation again only after many deletions.
constexpr size_t kReuseAfterFree = 1024;

struct Slot {
    ObjectRef object;
    uint32_t generation = 1;
};

// Which object each slot holds, readable without the table's lock: the
// check that lets a thread's recent lookups skip it. Chunks are made on
// first use and never move or go away.
constexpr uint32_t kHolderChunkBits = 12;
constexpr uint32_t kHolderChunks = ((kMaxSlots + 1) >> kHolderChunkBits) + 1;
struct HolderChunk {
    std::atomic<const GdiObject*> at[1u << kHolderChunkBits];
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;
    std::atomic<HolderChunk*> holders[kHolderChunks] = {};
};

Table& TheTable() {
    static auto* table = new Table;  // outlives static destructors of other objects
    return *table;
}

HGDIOBJ Encode(uint32_t slot, uint32_t generation) {
    uintptr_t value = (static_cast<uintptr_t>(generation) << kSlotBits) | (slot + 1);
    return reinterpret_cast<HGDIOBJ>(value);
}

bool Decode(HGDIOBJ handle, uint32_t* slot, uint32_t* generation) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    if (value > 0x7FFFFFFFu) return false;
    uint32_t low = static_cast<uint32_t>(value & ((1u << kSlotBits) - 1));
    if (low == 0) return false;
    *slot = low - 1;
    *generation = static_cast<uint32_t>(value >> kSlotBits);
    return *generation != 0;
}

// The object `slot` holds now, or null.
const GdiObject* HolderOf(Table& t, uint32_t slot) {
    HolderChunk* chunk = t.holders[slot >> kHolderChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk->at[slot & ((1u << kHolderChunkBits) - 1)].load(std::memory_order_acquire) : nullptr;
}

// Under the table's lock.
void SetHolder(Table& t, uint32_t slot, const GdiObject* object) {
    std::atomic<HolderChunk*>& entry = t.holders[slot >> kHolderChunkBits];
    HolderChunk* chunk = entry.load(std::memory_order_relaxed);
    if (!chunk) {
        if (!object) return;
        chunk = new HolderChunk;
        for (auto& h : chunk->at) h.store(nullptr, std::memory_order_relaxed);
        entry.store(chunk, std::memory_order_release);
    }
    chunk->at[slot & ((1u << kHolderChunkBits) - 1)].store(object, std::memory_order_release);
}

// A thread's recent lookups. An entry is only a hint: it is used when the
// object still lives, its slot still holds it and it still has the handle
// asked for, which is exactly when the table would return it.
struct Recent {
    HGDIOBJ handle = nullptr;
    std::weak_ptr<GdiObject> object;
};
constexpr uint32_t kRecent = 16;
// Initial-exec: the library is loaded with the program, and every handle
// look-up reads this, so it is reached without a call to find the block.
__attribute__((tls_model("initial-exec"))) thread_local Recent t_recent[kRecent];

}  // namespace

HGDIOBJ Gdi_Insert(const ObjectRef& object, bool stock) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    uint32_t slot;
    if (t.freeSlots.size() > kReuseAfterFree || (t.slots.size() >= kMaxSlots && !t.freeSlots.empty())) {
        slot = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else if (t.slots.size() < kMaxSlots) {
        slot = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    } else {
        return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
    t.slots[slot].object = object;
    object->m_handle = Encode(slot, t.slots[slot].generation);
    object->m_stock = stock;
    SetHolder(t, slot, object.get());
    return object->m_handle;
}

ObjectRef Gdi_Find(HGDIOBJ handle) {
    uint32_t slot, generation;
    if (Decode(handle, &slot, &generation)) {
        Table& t = TheTable();
        Recent& recent = t_recent[slot % kRecent];
        if (recent.handle == handle) {
            ObjectRef object = recent.object.lock();
            // Holding the object, its address cannot be another's: the slot
            // holding it means it has not been removed since.
            if (object && HolderOf(t, slot) == object.get() && object->Handle() == handle) return object;
        }
        ObjectRef found;
        {
            std::lock_guard<std::mutex> guard(t.lock);
            if (slot < t.slots.size() && t.slots[slot].generation == generation) found = t.slots[slot].object;
        }
        if (found) {
            recent.handle = handle;
            recent.object = found;
            return found;
        }
    }
    return Fail(ERROR_INVALID_HANDLE, nullptr);
}

void Gdi_Remove(HGDIOBJ handle) {
    uint32_t slot, generation;
    if (!Decode(handle, &slot, &generation)) return;
    ObjectRef dropped;  // released after unlocking: a DC's destructor may look up handles
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    if (slot >= t.slots.size() || t.slots[slot].generation != generation) return;
    dropped = std::move(t.slots[slot].object);
    SetHolder(t, slot, nullptr);
    t.slots[slot].generation = (t.slots[slot].generation % kGenerationMask) + 1;
    t.freeSlots.push_back(slot);
}

}  // namespace platform::gdi
