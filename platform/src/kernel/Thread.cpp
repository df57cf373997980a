// Threads: CreateThread over detached POSIX threads, thread handles that are
// signalled when the thread ends, ids and pseudo-handles.
#include "kernel/HandleTable.h"
#include "kernel/Fail.h"
#include "kernel/ThreadObject.h"
#include "platform/Kernel.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

namespace platform::kernel {

// Takes the wait lock that Finish holds, so the caller sees either STILL_ACTIVE or the final code,
// never the ended flag paired with a code not yet written.
DWORD ThreadObject::ExitCode() {
    auto lock = LockWaits();
    return m_ended.load(std::memory_order_relaxed) ? m_exitCode : static_cast<DWORD>(STILL_ACTIVE);
}

// The early return makes later calls no-ops, so the first code wins. The trampoline clears the
// thread's slot before calling this, so the slot destructor cannot overwrite the routine's code
// with 0.
void ThreadObject::Finish(DWORD code) {
    auto lock = LockWaits();
    if (m_ended.load(std::memory_order_relaxed)) return;
    m_exitCode = code;
    // The release store pairs with the acquire load in UnsignalledNow, which reads the flag
    // without the wait lock.
    m_ended.store(true, std::memory_order_release);
    WakeWaitersLocked();
}

// The id is stored under m_startMutex before the notify, so a WaitForThreadId that has just
// checked its predicate cannot miss the wakeup.
void ThreadObject::PublishThreadId(DWORD tid) {
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        m_tid.store(tid, std::memory_order_release);
    }
    m_startCv.notify_all();
}

// Zero means the id is not yet published; gettid ids are positive, so the wait ends once the new
// thread calls PublishThreadId.
DWORD ThreadObject::WaitForThreadId() {
    std::unique_lock<std::mutex> lock(m_startMutex);
    m_startCv.wait(lock, [this] { return m_tid.load(std::memory_order_acquire) != 0; });
    return m_tid.load(std::memory_order_acquire);
}

// CreateThread calls this before pthread_create, so the new thread reads the count before it
// checks WaitWhileSuspended.
void ThreadObject::SetSuspended(DWORD count) {
    std::lock_guard<std::mutex> lock(m_startMutex);
    m_suspendCount = count;
}

// m_startCv serves both the id handshake and suspension; each waiter rechecks its own predicate
// after any notify_all.
void ThreadObject::WaitWhileSuspended() {
    std::unique_lock<std::mutex> lock(m_startMutex);
    m_startCv.wait(lock, [this] { return m_suspendCount == 0; });
}

// Returns the count before the call and never goes below zero. With a count of 1 it returns 1,
// drops to 0 and releases the thread; a second call returns 0 and changes nothing. Only the step
// from 1 to 0 notifies.
DWORD ThreadObject::Resume() {
    DWORD previous;
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        previous = m_suspendCount;
        if (m_suspendCount > 0) --m_suspendCount;
    }
    if (previous == 1) m_startCv.notify_all();
    return previous;
}

namespace {

// The calling thread's record. For a thread of CreateThread the trampoline
// fills it and finishes the object itself; for any other thread the object
// is made on demand and finished when the thread's storage is destroyed.
struct CurrentThreadSlot {
    std::shared_ptr<ThreadObject> object;
    ~CurrentThreadSlot() {
        if (object) object->Finish(0);
    }
};

// One slot per thread; its destructor runs at thread exit, which is what signals handles to
// threads not made by CreateThread.
thread_local CurrentThreadSlot t_slot;

struct StartBlock {
    std::shared_ptr<ThreadObject> object;
    LPTHREAD_START_ROUTINE start;
    LPVOID param;
};

// The unique_ptr frees the block when the trampoline returns; the object is copied out first so it
// outlives the block. The id is published before the suspension wait, so CreateThread can return
// the id of a thread created suspended.
void* Trampoline(void* arg) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(arg));
    std::shared_ptr<ThreadObject> object = block->object;
    t_slot.object = object;
    object->PublishThreadId(GetCurrentThreadId());
    object->WaitWhileSuspended();
    DWORD code = block->start(block->param);
    // Signalled after the routine returned: anything it owned is released.
    t_slot.object.reset();
    object->Finish(code);
    return nullptr;
}

// With 4096-byte pages: a request of 10000 is raised to 65536, already page aligned; a request of
// 100000 rounds up to 25 pages, 102400. The result is also never below PTHREAD_STACK_MIN.
size_t StackSizeFor(SIZE_T requested) {
    const size_t kMin = 64 * 1024;  // Windows reserves at least its 64 KiB granularity
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = requested < kMin ? kMin : requested;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    return (size + page - 1) / page * page;
}

}  // namespace

// For a CreateThread thread the trampoline has already filled the slot; otherwise the object is
// made here, once per thread.
std::shared_ptr<ThreadObject> CurrentThreadObject() {
    if (!t_slot.object) {
        t_slot.object = std::make_shared<ThreadObject>();
        t_slot.object->PublishThreadId(GetCurrentThreadId());
    }
    return t_slot.object;
}

}  // namespace platform::kernel

using namespace platform::kernel;

// The security attributes are ignored. The handle is registered before the thread exists; if the
// thread cannot be started the block is deleted here, since the trampoline never ran, and the
// handle is unregistered. EAGAIN is reported as ERROR_NOT_ENOUGH_MEMORY.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD threadId) {
    if (!start) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    auto object = std::make_shared<ThreadObject>();
    object->SetSuspended((flags & CREATE_SUSPENDED) ? 1 : 0);
    HANDLE h = RegisterHandle(object);
    if (!h) return nullptr;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached: nothing joins the thread; its end is seen only through Finish on the object.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int rc = 0;
    // A stackSize of 0 keeps the pthread default.
    if (stackSize != 0) rc = pthread_attr_setstacksize(&attr, StackSizeFor(stackSize));
    auto* block = new StartBlock{object, start, param};
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, Trampoline, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete block;
        UnregisterHandle(h);
        return Fail(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : PlatformErrnoToWin32(rc), nullptr);
    }
    // Blocks until the new thread has published its id, so *threadId is valid on return even for a
    // suspended thread.
    DWORD tid = object->WaitForThreadId();
    if (threadId) *threadId = tid;
    return h;
}

DWORD ResumeThread(HANDLE h) {
    auto object = ResolveHandleAs<ThreadObject>(h);
    // The error value is -1 cast to DWORD.
    if (!object) return Fail(ERROR_INVALID_HANDLE, static_cast<DWORD>(-1));
    return object->Resume();
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    auto object = ResolveHandleAs<ThreadObject>(h);
    if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!exitCode) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetThreadId(HANDLE h) {
    auto object = ResolveHandleAs<ThreadObject>(h);
    if (!object) return Fail(ERROR_INVALID_HANDLE, 0);
    return object->ThreadId();
}

DWORD GetCurrentThreadId() {
    // Initial-exec: every critical section asks, and the general TLS model
    // of a shared library costs a call per read.
    static thread_local DWORD tid __attribute__((tls_model("initial-exec"))) = 0;
    // Zero marks the per-thread cache as not yet filled; the first call on each thread fills it.
    if (tid == 0) tid = static_cast<DWORD>(gettid());
    return tid;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE GetCurrentThread() { return CurrentThreadPseudoHandle(); }
HANDLE GetCurrentProcess() { return CurrentProcessPseudoHandle(); }
