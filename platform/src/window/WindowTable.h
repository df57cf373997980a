// The window table: handles, records and the window system lock.
//
// A handle encodes a slot and the slot's generation: value = generation << 16
// | (slot + 1), with a 15-bit generation, so every handle fits in 31 bits (the
// system stores handles in 32-bit fields) and never equals 0, HWND_BROADCAST
// or HWND_MESSAGE. Freed slots are reused oldest first and only once many
// are free, so a stale handle would need tens of millions of window
// lifetimes on one slot before it could name a newer window.
//
// One lock (Window_Lock) guards the table, every record's fields, the class
// registry and the z-order lists. Lock order: the window system lock, then
// the queue registry, then a thread queue's mutex. Never call a window
// procedure, or any public entry point, while holding it.
#pragma once

#include "window/WindowRecord.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::window {

// Upper bound on windows alive at once in the process.
constexpr size_t kMaxWindows = 0xFFFE;

std::mutex& Window_Lock();
using WindowLockGuard = std::unique_lock<std::mutex>;

// The record of a valid handle (Alive or Destroying), or null. Lock held.
WindowRef Window_FindLocked(HWND hwnd);
// Same, taking the lock; sets ERROR_INVALID_WINDOW_HANDLE when null.
WindowRef Window_Get(HWND hwnd);
// The record of a valid handle without taking a reference on it, for reads
// and writes that end before the lock is released (the frequent queries:
// window longs, client size). Lock held.
WindowRecord* Window_PeekLocked(HWND hwnd);

// Counts the changes that end what a look-up of a handle found: a window
// retired, a procedure replaced. Changed with the lock held; a thread may
// keep what it found for a handle while the count stays as it was then.
extern std::atomic<uint64_t> g_windowChanges;
inline void Window_CountChangeLocked() { g_windowChanges.fetch_add(1, std::memory_order_release); }

// Gives `window` a handle and links it into its parent's children (at the
// bottom, as controls are created in tab order) or the top-level list (at
// the top). Returns null when the table is full. Lock held.
HWND Window_InsertLocked(const WindowRef& window);

// Retires a window: its handle stops resolving, it leaves the z-order lists,
// its posted messages and timers are dropped, and messages other threads
// are sending to it complete with 0. Sends no messages. Lock held.
void Window_RetireLocked(const WindowRef& window);

// Moves a window to the top or the bottom of its z-order list (its
// parent's children, or the top-level windows). Lock held.
void Window_RestackLocked(const WindowRef& window, bool toTop);

// Top-level windows, topmost first. Lock held.
const std::vector<HWND>& Window_TopLevelLocked();

// Every valid window, in slot order. Lock held; `f` must not unlock.
template <class F>
void Window_ForEachLocked(F&& f);

// Implementation detail of Window_ForEachLocked.
const std::vector<WindowRef>& Window_AllSlotsLocked();

template <class F>
void Window_ForEachLocked(F&& f) {
    for (const WindowRef& w : Window_AllSlotsLocked()) {
        if (w && w->state != WindowState::Retired) f(w);
    }
}

}  // namespace platform::window
