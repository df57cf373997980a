// Event objects: manual-reset (stay set until reset) and auto-reset (one
// satisfied wait resets them).
#include "kernel/HandleTable.h"
#include "kernel/Fail.h"
#include "platform/Kernel.h"

namespace {

using namespace platform::kernel;

class EventObject final : public KernelObject {
public:
    EventObject(bool manualReset, bool initialState) : m_manualReset(manualReset), m_set(initialState) {}

    bool IsWaitable() const override { return true; }
    bool IsSignalledLocked() const override { return m_set.load(std::memory_order_relaxed); }
    void ConsumeLocked() override {
        if (!m_manualReset) m_set.store(false, std::memory_order_release);
    }
    bool UnsignalledNow() const override { return !m_set.load(std::memory_order_acquire); }

    void Set() {
        auto lock = LockWaits();
        m_set.store(true, std::memory_order_release);
        WakeWaitersLocked();
    }
    void Reset() {
        auto lock = LockWaits();
        m_set.store(false, std::memory_order_release);
    }

private:
    const bool m_manualReset;
    // Changed only under LockWaits(); also read without it (UnsignalledNow).
    std::atomic<bool> m_set;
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
