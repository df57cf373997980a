// The base of every object a kernel HANDLE names (events, threads, files,
// find searches, processes, ...). Families outside the kernel derive from
// KernelObject and register their objects with the handle table
// (HandleTable.h); CloseHandle then closes them like any other handle.
//
// Waiting: all waitable state of the layer is guarded by one process-wide
// lock (LockWaits). A waitable object reports IsSignalledLocked() under that
// lock, and whoever makes it signalled calls WakeWaitersLocked() while still
// holding the lock, so a waiter blocked in WaitForMultipleObjects re-checks.
// One lock keeps "wait for all" atomic across objects without lock ordering.
//
// Events also keep a wait state of their own: a wait on one event alone
// (the usual hand-over between two threads) parks on the event's own word
// and never takes the process-wide lock, and setting an event takes the lock
// only while a wait on several objects is registered with it. Such an
// object may therefore be taken outside the lock between a locked wait's
// look and its take: TryConsumeLocked says so, and a wait for all gives
// back what it took (UndoConsumeLocked) and waits on.
#pragma once

#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::kernel {

// One blocked wait; registered with every object it waits on.
struct Waiter {
    std::condition_variable_any cv;
};

// The lock that guards every waitable object's state and waiter list.
std::mutex& WaitMutex();
inline std::unique_lock<std::mutex> LockWaits() { return std::unique_lock<std::mutex>(WaitMutex()); }

class KernelObject {
public:
    KernelObject() = default;
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    // Objects that can be passed to WaitForSingleObject/WaitForMultipleObjects.
    virtual bool IsWaitable() const { return false; }
    // Caller holds LockWaits(). True when a wait on the object would end now.
    virtual bool IsSignalledLocked() const { return false; }
    // Caller holds LockWaits(). Called once for the wait that the object
    // satisfies (an auto-reset event resets itself here).
    virtual void ConsumeLocked() {}
    // Caller holds LockWaits(): ConsumeLocked for an object seen signalled;
    // false when a wait outside the lock took it first (see OwnWaits).
    virtual bool TryConsumeLocked() {
        ConsumeLocked();
        return true;
    }
    // Caller holds LockWaits(): gives back what TryConsumeLocked took, for a
    // wait for all that could not take every object. Only for OwnWaits objects.
    virtual void UndoConsumeLocked() {}
    // True for objects whose state also changes outside the wait lock (they
    // have their own waits, WaitAlone): a locked wait takes them first.
    virtual bool OwnWaits() const { return false; }
    // A wait on this object alone without the wait lock: WAIT_OBJECT_0, or
    // WAIT_TIMEOUT once `ms` have passed on the clock in force (INFINITE
    // never). kNotAlone: the object has no such wait; use the general one.
    static constexpr DWORD kNotAlone = 0xFFFFFFFEu;
    virtual DWORD WaitAlone(DWORD ms) { return kNotAlone; }
    // Without the wait lock: true only when the object is not signalled at
    // the moment of the call (a thread's exit event polled between reads).
    // False means "ask under the lock"; objects that cannot tell without it
    // keep this default. A zero-time wait on one object that answers true
    // ends at once, so polling never touches the process-wide wait lock.
    virtual bool UnsignalledNow() const { return false; }

    // Called once, outside every lock, when the last handle naming the
    // object is closed. The object itself lives on while anyone still holds
    // a reference (an operation in progress, a running thread), so a file
    // descriptor or socket is released only when nobody uses it any more;
    // override this to wake blocked users (a socket shuts down here).
    virtual void OnLastHandleClosed() {}

    // Caller holds LockWaits().
    void AddWaiterLocked(Waiter* w);
    void RemoveWaiterLocked(Waiter* w);
    // Caller holds LockWaits(): wakes every wait registered on the object.
    void WakeWaitersLocked();
    // Without the lock: whether a locked wait is registered. A waiter
    // registers before it looks at the object again, so whoever changes
    // the state first and then asks here (both sequentially consistent)
    // never misses a waiter that could still have seen the old state.
    bool HasLockedWaiters() const { return m_lockedWaiters.load() != 0; }

private:
    friend class HandleTable;
    std::vector<Waiter*> m_waiters;
    std::atomic<int> m_lockedWaiters{0};
    std::atomic<int> m_handleCount{0};
};

}  // namespace platform::kernel
