#include "Base/ZThread.h"

#include "Base/ZDebug.h"
#include "ZThreadSystemCore.h"

#include <thread>

ZThread::ZThread() {
    // Made here so ExitThread, WakeUp and Sleep always have them; a failure
    // is retried and reported by CreateThread.
    MakeEvents();
}

ZThread::~ZThread() {
    // The events are closed by their owners after this.
    StopAndJoin();
}

bool ZThread::MakeEvents() {
    if (!m_exitEvent) m_exitEvent.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_wakeEvent) m_wakeEvent.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    return m_exitEvent && m_wakeEvent;
}

bool ZThread::IsOwnThread() const {
    return m_thread && m_threadId.load() == GetCurrentThreadId();
}

int32 ZThread::Run(void* arg) {
    if (m_routine) m_routine(arg);
    CleanUp();
    return 0;
}

bool ZThread::ForgetFinishedThread() {
    if (!m_thread) return true;
    if (m_entry.load()) {
        // Still registered: either running, or its body ended without
        // CleanUp; only the latter may be started again.
        if (WaitForSingleObject(m_thread.get(), 0) != WAIT_OBJECT_0) return false;
        CleanUp();
    }
    // It has cleaned up and is on its way out; never run two bodies on one
    // object. On the thread itself (a body restarting its own object after
    // CleanUp) there is nothing to wait for.
    if (!IsOwnThread()) WaitForSingleObject(m_thread.get(), INFINITE);
    m_thread.reset();
    m_threadId.store(0);
    return true;
}

int32 ZThread::CreateThread(DWORD stackSize, ZThreadRoutine routine, void* arg, DWORD flags) {
    if (!m_system) return ZRet(ZFAIL, "ZThread::CreateThread createthread fail!");
    if (!ForgetFinishedThread()) return ZRet(ZFAIL, "ZThread::CreateThread() thread is running!");

    m_routine = routine;
    m_arg = arg;
    if (!MakeEvents()) return ZRet(ZFAIL, "ZThread::CreateThread() createevent fail!");
    ResetEvent(m_exitEvent.get());
    ResetEvent(m_wakeEvent.get());

    m_core = m_system->Core();
    m_abortStart.store(false);
    // Suspended until this object knows its entry and holds its own handle.
    ZThreadData* entry = m_core->Register(stackSize, _zthreadfunc, this, flags | CREATE_SUSPENDED);
    if (!entry) return ZRet(ZFAIL, "ZThread::CreateThread createthread fail!");
    m_entry.store(entry);
    m_threadId.store(entry->dwThreadId);

    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), entry->hThread, GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        // Without a handle of our own the thread could not be joined: let it
        // unregister without running the body, and wait for that (CleanUp
        // clears the entry as its last touch of this object).
        m_abortStart.store(true);
        ::ResumeThread(entry->hThread);
        while (m_entry.load()) std::this_thread::yield();
        m_threadId.store(0);
        return ZRet(ZFAIL, "ZThread::CreateThread createthread fail!");
    }
    m_thread.reset(own);
    if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(own);
    return ZOK;
}

void ZThread::CleanUp() {
    ZThreadData* entry = m_entry.load();
    if (!entry) return;
    std::shared_ptr<ZThreadSystemCore> core = m_core;
    if (core) core->Unregister(entry);
    // Last touch of the object by a finishing thread (see CreateThread).
    m_entry.store(nullptr);
}

void ZThread::StopAndJoin() {
    if (!m_thread) return;
    if (IsOwnThread()) {
        // Destroyed by its own body: unregister; the thread ends when the
        // body returns and touches nothing of the object after that.
        CleanUp();
        m_thread.reset();
        return;
    }
    ExitThread();
    // A thread started suspended and never resumed must run to see the
    // exit event.
    for (int i = 0; i < 64; ++i) {
        DWORD previous = ::ResumeThread(m_thread.get());
        if (previous == 0xFFFFFFFFu || previous <= 1) break;
    }
    for (;;) {
        DWORD r = WaitForSingleObject(m_thread.get(), EXIT_WAIT_MS);
        if (r == WAIT_OBJECT_0) break;
        if (r != WAIT_TIMEOUT) {
            Debug("ZThread::~ZThread() WaitForSingleObject Fail!");
            break;
        }
        // Freeing the object under a live thread is worse than waiting.
        Debug("ZThread::~ZThread() thread %u has not ended, still waiting",
              static_cast<unsigned>(m_threadId.load()));
    }
    // A body that ended without CleanUp is unregistered here.
    CleanUp();
    m_thread.reset();
    m_threadId.store(0);
}

void ZThread::ExitThread() {
    if (m_exitEvent) SetEvent(m_exitEvent.get());
}

HANDLE ZThread::GetThreadSystemExitEvent() const {
    if (m_core) return m_core->ExitEvent();
    return m_system ? m_system->GetExitEvent() : nullptr;
}

bool ZThread::ICanExit() {
    HANDLE systemExit = GetThreadSystemExitEvent();
    if (systemExit && WaitForSingleObject(systemExit, 0) == WAIT_OBJECT_0) return true;
    return m_exitEvent && WaitForSingleObject(m_exitEvent.get(), 0) == WAIT_OBJECT_0;
}

namespace {

// The events a Sleep or SuspendThread waits on, in their order; missing
// ones (a thread system without Init) are left out.
DWORD CollectWaitEvents(HANDLE systemExit, HANDLE exitEvent, HANDLE wakeEvent, HANDLE out[3]) {
    DWORD n = 0;
    if (systemExit) out[n++] = systemExit;
    if (exitEvent) out[n++] = exitEvent;
    if (wakeEvent) out[n++] = wakeEvent;
    return n;
}

}  // namespace

bool ZThread::Sleep(DWORD ms) {
    if (m_wakeEvent) ResetEvent(m_wakeEvent.get());
    HANDLE events[3];
    DWORD n = CollectWaitEvents(GetThreadSystemExitEvent(), m_exitEvent.get(), m_wakeEvent.get(), events);
    if (n == 0) {
        ::Sleep(ms);
        return true;
    }
    DWORD r = WaitForMultipleObjects(n, events, FALSE, ms);
    return r - WAIT_OBJECT_0 >= n;
}

void ZThread::SuspendThread() {
    if (m_wakeEvent) ResetEvent(m_wakeEvent.get());
    HANDLE events[3];
    DWORD n = CollectWaitEvents(GetThreadSystemExitEvent(), m_exitEvent.get(), m_wakeEvent.get(), events);
    if (n != 0) WaitForMultipleObjects(n, events, FALSE, INFINITE);
}

void ZThread::WakeUp() {
    if (m_wakeEvent) SetEvent(m_wakeEvent.get());
}

void ZThread::ResumeThread() { WakeUp(); }

bool ZThread::WaitForExitThread() {
    if (!m_thread) return true;
    if (IsOwnThread()) {
        ExitThread();
        Debug("ZThread::WaitForExitThread() called on its own thread");
        return false;
    }
    ExitThread();
    if (WaitForSingleObject(m_thread.get(), EXIT_WAIT_MS) != WAIT_OBJECT_0) {
        Debug("ZThread::WaitForExitThread() WaitForSingleObject Fail!");
        return false;
    }
    return true;
}

DWORD _zthreadfunc(void* thread) {
    if (!thread) return static_cast<DWORD>(ZRet(ZFAIL, "_zthreadfunc return fail"));
    ZThread* t = static_cast<ZThread*>(thread);
    if (t->m_abortStart.load()) {
        t->CleanUp();
        return static_cast<DWORD>(ZFAIL);
    }
    return static_cast<DWORD>(t->Run(t->m_arg));
}
