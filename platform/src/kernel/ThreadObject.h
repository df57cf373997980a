// The kernel object of a thread: created by CreateThread, or on demand for a
// thread started elsewhere (the main thread, a std::thread) when it asks for
// a real handle to itself. Signalled once the thread has ended.
#pragma once

#include "kernel/KernelObject.h"
#include "platform/Types.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace platform::kernel {

class ThreadObject final : public KernelObject {
public:
    ThreadObject() = default;

    bool IsWaitable() const override { return true; }
    bool IsSignalledLocked() const override { return m_ended.load(std::memory_order_relaxed); }
    bool UnsignalledNow() const override { return !m_ended.load(std::memory_order_acquire); }

    DWORD ThreadId() const { return m_tid.load(std::memory_order_acquire); }
    // STILL_ACTIVE until the thread ended.
    DWORD ExitCode();
    // Marks the thread ended with `code` and wakes its waiters (once).
    void Finish(DWORD code);

    // Start handshake and suspension (CreateThread threads only).
    void PublishThreadId(DWORD tid);
    DWORD WaitForThreadId();
    void WaitWhileSuspended();
    void SetSuspended(DWORD count);
    DWORD Resume();

private:
    std::atomic<DWORD> m_tid{0};
    std::atomic<bool> m_ended{false};  // set under LockWaits(); read without it too
    DWORD m_exitCode = 0;     // guarded by LockWaits()

    std::mutex m_startMutex;  // guards the two below
    std::condition_variable m_startCv;
    DWORD m_suspendCount = 0;
};

// The calling thread's object, created on first use; it is signalled when
// the thread ends.
std::shared_ptr<ThreadObject> CurrentThreadObject();

}  // namespace platform::kernel
