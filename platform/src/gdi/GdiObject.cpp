// The GDI object table.
#include "gdi/GdiObject.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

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

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;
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
    return object->m_handle;
}

ObjectRef Gdi_Find(HGDIOBJ handle) {
    uint32_t slot, generation;
    if (Decode(handle, &slot, &generation)) {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        if (slot < t.slots.size() && t.slots[slot].generation == generation && t.slots[slot].object) {
            return t.slots[slot].object;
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
    t.slots[slot].generation = (t.slots[slot].generation % kGenerationMask) + 1;
    t.freeSlots.push_back(slot);
}

}  // namespace platform::gdi
