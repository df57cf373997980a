// Event objects: manual-reset (stay set until reset) and auto-reset (one
// satisfied wait resets them).
#include "kernel/HandleTable.h"
#include "kernel/Fail.h"
#include "kernel/Futex.h"
#include "platform/ClockWait.h"
#include "platform/Kernel.h"

namespace {

using namespace platform::kernel;

class EventObject final : public KernelObject {
public:
    EventObject(bool manualReset, bool initialState) : m_manualReset(manualReset), m_word(initialState ? 1 : 0) {}

    bool IsWaitable() const override { return true; }
    bool IsSignalledLocked() const override { return m_word.load() != 0; }
    bool UnsignalledNow() const override { return m_word.load() == 0; }
    bool OwnWaits() const override { return true; }
    bool TryConsumeLocked() override { return Take(); }
    void UndoConsumeLocked() override {
        if (!m_manualReset) Publish(Locking::Held);
    }

    DWORD WaitAlone(DWORD ms) override {
        if (Take()) return WAIT_OBJECT_0;
        if (ms == 0) return WAIT_TIMEOUT;
        const uint64_t deadline = platform::DeadlineAfter(ms);
        // Counted before looking again, so that Set either sees us or we see it.
        m_parked.fetch_add(1);
        DWORD result = WAIT_TIMEOUT;
        for (;;) {
            if (Take()) {
                result = WAIT_OBJECT_0;
                break;
            }
            const uint64_t now = platform::CurrentClock().MonotonicMs();
            if (now >= deadline) break;
            // A wait without a deadline ends only by a Set, whatever clock
            // is in force: it sleeps until woken.
            FutexWait(m_word, 0,
                      deadline == platform::kNoDeadline ? kFutexForever : platform::WaitSliceMs(deadline, now));
        }
        m_parked.fetch_sub(1);
        return result;
    }

    void Set() { Publish(Locking::NotHeld); }
    void Reset() {
        // Under the lock: a wait for all sees every object it looks at in
        // one state, and only a take (which it checks) may clear an event.
        auto lock = LockWaits();
        m_word.store(0);
    }

private:
    enum class Locking { NotHeld, Held };

    // Ends the wait that finds the event set: an auto-reset event is taken
    // by exactly one wait, a manual-reset one stays set.
    bool Take() {
        if (m_manualReset) return m_word.load() != 0;
        uint32_t set = 1;
        return m_word.compare_exchange_strong(set, 0);
    }

    void Publish(Locking locking) {
        // Setting a set event changes nothing and wakes nobody.
        if (m_word.exchange(1) != 0) return;
        if (m_parked.load() != 0) FutexWakeAll(m_word);
        if (locking == Locking::Held) {
            WakeWaitersLocked();
        } else if (HasLockedWaiters()) {
            auto lock = LockWaits();
            WakeWaitersLocked();
        }
    }

    const bool m_manualReset;
    // 1 while set. Set and taken without the wait lock, reset under it.
    std::atomic<uint32_t> m_word;
    // Waits of this event alone asleep (or about to sleep) on m_word.
    std::atomic<uint32_t> m_parked{0};
};

HANDLE CreateEventCommon(BOOL manualReset, BOOL initialState, bool named) {
    // Named events would be shared between processes; nothing in the system
    // needs that, so a name is refused rather than silently ignored.
    if (named) return Fail(ERROR_NOT_SUPPORTED, nullptr);
    HANDLE h = RegisterHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

std::shared_ptr<EventObject> ResolveEvent(HANDLE h) {
    auto event = ResolveHandleAs<EventObject>(h);
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return CreateEventCommon(manualReset, initialState, name && *name);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return CreateEventCommon(manualReset, initialState, name && *name);
}

BOOL SetEvent(HANDLE h) {
    auto event = ResolveEvent(h);
    if (!event) return FALSE;
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    auto event = ResolveEvent(h);
    if (!event) return FALSE;
    event->Reset();
    return TRUE;
}
