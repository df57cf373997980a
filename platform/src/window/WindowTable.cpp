/*
 * Keeps every window record in a slot vector indexed by its handle, with a generation per slot so
 * that a handle to a retired window stops resolving even after its slot holds a new window.
 * Window_InsertLocked picks a slot, raises its generation, encodes the handle and links the window
 * into its parent's children or the top-level list. Window_RetireLocked undoes those links, frees
 * the slot and completes pending sends with 0. Look-ups decode the handle and check the slot
 * range, the generation and the state. Apart from Window_Lock and Window_Get, these functions
 * expect the caller to hold the table's lock.
 */
#include "window/WindowTable.h"

#include "window/MessageQueue.h"
#include "window/WindowClass.h"

#include "platform/Kernel.h"

#include <algorithm>
#include <deque>

namespace platform::window {

namespace {

// Past this value a slot's generation wraps back to 1, so 0 is never issued, and DecodeHandle
// rejects a generation of 0.
constexpr uint32_t kMaxGeneration = 0x7FFF;
// Reuse a freed slot only once this many are free, so one slot cycles slowly.
constexpr size_t kFreeSlotsBeforeReuse = 1024;

struct WindowTable {
    std::mutex lock;
    std::vector<WindowRef> slots;         // null when free
    std::vector<uint16_t> generations;    // current generation per slot
    std::deque<uint32_t> freeSlots;       // oldest freed first
    std::vector<HWND> topLevel;           // topmost first
};

// Never destroyed: threads ending during process exit still reach it.
WindowTable& Table() {
    static WindowTable* table = new WindowTable;
    return *table;
}

HWND EncodeHandle(uint32_t slot, uint32_t generation) {
    // Example: slot 0 at generation 1 gives 0x10001. The +1 keeps the low half nonzero even for
    // slot 0.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>((generation << 16) | (slot + 1)));
}

bool DecodeHandle(HWND hwnd, uint32_t* slot, uint32_t* generation) {
    uintptr_t value = reinterpret_cast<uintptr_t>(hwnd);
    // Values wider than 31 bits are rejected, as are a zero low half and a zero generation.
    if (value == 0 || value > 0x7FFFFFFFu) return false;
    uint32_t low = static_cast<uint32_t>(value & 0xFFFF);
    if (low == 0) return false;
    *slot = low - 1;
    *generation = static_cast<uint32_t>(value >> 16);
    return *generation != 0;
}

void EraseHandle(std::vector<HWND>& list, HWND hwnd) {
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
}

}  // namespace

std::mutex& Window_Lock() { return Table().lock; }

std::atomic<uint64_t> g_windowChanges{0};

namespace {

// Returns a pointer into the slots vector. It is good only while the lock is held and the vector
// does not grow.
const WindowRef* SlotOfLocked(HWND hwnd) {
    uint32_t slot = 0;
    uint32_t generation = 0;
    if (!DecodeHandle(hwnd, &slot, &generation)) return nullptr;
    WindowTable& t = Table();
    if (slot >= t.slots.size() || t.generations[slot] != generation) return nullptr;
    const WindowRef& w = t.slots[slot];
    if (!w || w->state == WindowState::Retired) return nullptr;
    return &w;
}

}  // namespace

WindowRef Window_FindLocked(HWND hwnd) {
    const WindowRef* w = SlotOfLocked(hwnd);
    return w ? *w : nullptr;
}

// Holds no reference on the record, so the result must not be used after the lock is released.
WindowRecord* Window_PeekLocked(HWND hwnd) {
    const WindowRef* w = SlotOfLocked(hwnd);
    return w ? w->get() : nullptr;
}

WindowRef Window_Get(HWND hwnd) {
    WindowRef w;
    {
        WindowLockGuard guard(Window_Lock());
        w = Window_FindLocked(hwnd);
    }
    // The error is set after the lock has been released.
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

HWND Window_InsertLocked(const WindowRef& window) {
    WindowTable& t = Table();
    uint32_t slot;
    // A new slot is appended while under kMaxWindows and fewer than kFreeSlotsBeforeReuse slots
    // are free. Otherwise the oldest free slot is reused, and null comes back when there is none.
    // Example: with 10 free slots and room left, slot 10 is not reused and a new slot is appended.
    if (t.slots.size() < kMaxWindows && t.freeSlots.size() < kFreeSlotsBeforeReuse) {
        slot = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
        t.generations.push_back(0);
    } else if (!t.freeSlots.empty()) {
        slot = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else {
        return nullptr;
    }
    // Example: generation 0x7FFF becomes 1 rather than 0x8000, keeping the handle within 31 bits.
    uint32_t generation = t.generations[slot] + 1u;
    if (generation > kMaxGeneration) generation = 1;
    t.generations[slot] = static_cast<uint16_t>(generation);
    t.slots[slot] = window;
    window->handle = EncodeHandle(slot, generation);
    window->state = WindowState::Alive;

    if (window->parent) {
        if (WindowRef parent = Window_FindLocked(window->parent)) {
            // A child is added at the end of its parent's list, the bottom. If the parent no
            // longer resolves, the child is linked nowhere.
            parent->children.push_back(window->handle);
        }
    } else if (!window->messageOnly) {
        // A top-level window enters at the front, the topmost place. A message-only window joins
        // no z-order list.
        t.topLevel.insert(t.topLevel.begin(), window->handle);
    }
    if (window->windowClass) ++window->windowClass->windowCount;
    return window->handle;
}

void Window_RetireLocked(const WindowRef& window) {
    // Retiring twice does nothing.
    if (window->state == WindowState::Retired) return;
    WindowTable& t = Table();
    HWND hwnd = window->handle;

    if (window->parent) {
        if (WindowRef parent = Window_FindLocked(window->parent)) EraseHandle(parent->children, hwnd);
    } else {
        // A message-only window was never in the top-level list, so this erase finds nothing for
        // it.
        EraseHandle(t.topLevel, hwnd);
    }
    // Windows that still point at this one (children of other threads when a
    // thread ends, owned windows) lose the link rather than keep a stale handle.
    for (const WindowRef& other : t.slots) {
        if (!other || other == window) continue;
        if (other->parent == hwnd) other->parent = nullptr;
        if (other->owner == hwnd) other->owner = nullptr;
    }
    // The children keep their records; the loop above has already cleared their parent links.
    window->children.clear();

    uint32_t slot = 0;
    uint32_t generation = 0;
    // The slot is freed only while it still holds this very record, so a slot already holding
    // another window is left alone.
    if (DecodeHandle(hwnd, &slot, &generation) && slot < t.slots.size() && t.slots[slot] == window) {
        t.slots[slot].reset();
        t.freeSlots.push_back(slot);
    }
    window->state = WindowState::Retired;
    // Threads that kept what they found for a handle see the count move and must look it up again.
    Window_CountChangeLocked();
    if (window->windowClass && window->windowClass->windowCount > 0) {
        --window->windowClass->windowCount;
    }

    if (window->queue) {
        // Each send still waiting for this window gets the answer 0, so its sender stops waiting.
        // The queue is used after the window lock, which matches the lock order.
        for (const SentRef& sent : Queue_PurgeWindow(*window->queue, hwnd)) Queue_Reply(sent, 0);
    }
}

void Window_RestackLocked(const WindowRef& window, bool toTop) {
    // The list is the top-level list by default, the parent's children for a child, and none for a
    // message-only window.
    std::vector<HWND>* list = &Table().topLevel;
    if (window->parent) {
        WindowRef parent = Window_FindLocked(window->parent);
        if (!parent) return;
        list = &parent->children;
    } else if (window->messageOnly) {
        return;
    }
    // The handle is removed first so that it appears only once after the reinsert.
    EraseHandle(*list, window->handle);
    if (toTop) {
        list->insert(list->begin(), window->handle);
    } else {
        list->push_back(window->handle);
    }
}

// The returned reference is valid only while the lock is held.
const std::vector<HWND>& Window_TopLevelLocked() { return Table().topLevel; }

// Slots include nulls for free slots and retired records are absent; Window_ForEachLocked filters
// them.
const std::vector<WindowRef>& Window_AllSlotsLocked() { return Table().slots; }

}  // namespace platform::window
