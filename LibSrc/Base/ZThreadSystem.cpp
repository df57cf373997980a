#include "Base/ZThreadSystem.h"

#include "Base/ZDebug.h"
#include "ZThreadSystemCore.h"

// ---- ZThreadSystemCore ------------------------------------------------------

ZThreadSystemCore::~ZThreadSystemCore() {
    if (m_exitEvent) CloseHandle(m_exitEvent);
    if (m_allExitedEvent) CloseHandle(m_allExitedEvent);
}

bool ZThreadSystemCore::MakeEvents() {
    m_lock.Lock();
    bool ok = true;
    HANDLE madeExit = nullptr;
    if (!m_exitEvent) {
        madeExit = m_exitEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ok = m_exitEvent != nullptr;
    }
    if (ok && !m_allExitedEvent) {
        // Set while no thread is registered; threads may have registered
        // before the events existed.
        BOOL none = m_registry.GetCount() == 0 ? TRUE : FALSE;
        m_allExitedEvent = CreateEventA(nullptr, TRUE, none, nullptr);
        if (!m_allExitedEvent) {
            ok = false;
            // Only an exit event made in this call can be taken back: no
            // thread has seen it yet.
            if (madeExit) {
                CloseHandle(madeExit);
                m_exitEvent = nullptr;
            }
        }
    }
    m_lock.Unlock();
    if (!ok) ZRet(ZFAIL, "ZThreadSystem::CreateEvent failed!");
    return ok;
}

HANDLE ZThreadSystemCore::ExitEvent() {
    m_lock.Lock();
    HANDLE h = m_exitEvent;
    m_lock.Unlock();
    return h;
}

HANDLE ZThreadSystemCore::AllExitedEvent() {
    m_lock.Lock();
    HANDLE h = m_allExitedEvent;
    m_lock.Unlock();
    return h;
}

uint32 ZThreadSystemCore::Count() {
    m_lock.Lock();
    uint32 n = static_cast<uint32>(m_registry.GetCount());
    m_lock.Unlock();
    return n;
}

ZThreadData* ZThreadSystemCore::Register(DWORD stackSize, ZThreadRoutine routine, void* arg,
                                         DWORD flags) {
    m_lock.Lock();
    // Take the entry first: when the registry cannot grow, no thread is
    // started at all, so no thread ever runs uncounted.
    if (m_registry.Add(ZThreadData()) != 0) {
        m_lock.Unlock();
        return nullptr;  // ZLink has logged "ZLink::Add()"
    }
    ZThreadData* entry = m_registry.GetTail();
    entry->hExitEvent = m_exitEvent;
    entry->hThread = ::CreateThread(nullptr, stackSize, routine, arg, flags | CREATE_SUSPENDED,
                                    &entry->dwThreadId);
    if (!entry->hThread) {
        m_registry.Remove(entry);
        m_lock.Unlock();
        ZRet(ZFAIL, "ZThreadSystem::CreateThread failed!");
        return nullptr;
    }
    if (m_registry.GetCount() == 1 && m_allExitedEvent) ResetEvent(m_allExitedEvent);
    HANDLE thread = entry->hThread;
    m_lock.Unlock();

    // The entry is complete; only now may the thread run (and end).
    if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(thread);
    return entry;
}

void ZThreadSystemCore::Unregister(ZThreadData* data) {
    if (!data) return;
    // Only an entry still registered is touched: a stray second call must
    // not close the handle of another thread that reuses the node.
    HANDLE thread = nullptr;
    m_lock.Lock();
    if (m_registry.Remove(data) == 0) {
        thread = data->hThread;
        data->hThread = nullptr;
        if (m_registry.GetCount() == 0 && m_allExitedEvent) SetEvent(m_allExitedEvent);
    }
    m_lock.Unlock();
    if (thread) CloseHandle(thread);
}

// ---- ZThreadSystem ----------------------------------------------------------

ZThreadSystem::ZThreadSystem() : m_core(std::make_shared<ZThreadSystemCore>()) {}

ZThreadSystem::~ZThreadSystem() {
    if (m_mainThread.hThread) CloseHandle(m_mainThread.hThread);
}

std::shared_ptr<ZThreadSystemCore> ZThreadSystem::Core() const {
    std::lock_guard<std::mutex> guard(m_coreLock);
    return m_core;
}

int32 ZThreadSystem::Init() {
    std::shared_ptr<ZThreadSystemCore> core = Core();
    if (!core->MakeEvents()) return ZFAIL;
    if (!m_mainThread.hThread) {
        HANDLE self = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0,
                            FALSE, DUPLICATE_SAME_ACCESS)) {
            m_mainThread.hThread = self;
        }
        m_mainThread.dwThreadId = GetCurrentThreadId();
    }
    m_mainThread.hExitEvent = core->ExitEvent();
    return ZOK;
}

void ZThreadSystem::Release() {
    std::shared_ptr<ZThreadSystemCore> core = Core();
    HANDLE exitEvent = core->ExitEvent();
    HANDLE allExited = core->AllExitedEvent();
    if (exitEvent && allExited) {
        SetEvent(exitEvent);
        if (WaitForSingleObject(allExited, RELEASE_WAIT_MS) != WAIT_OBJECT_0) {
            // Threads still run and wait on these events: keep them.
            Debug("ZThreadSystem::Release() Wait Threads Exit Fail!");
        } else {
            // Every thread has gone. Give the system a fresh core so a later
            // Init makes new events; finished ZThread objects keep the old
            // one (exit set) until they are restarted or destroyed. A thread
            // registered since the wait keeps the old core in use.
            std::lock_guard<std::mutex> guard(m_coreLock);
            if (m_core == core && core->Count() == 0) m_core = std::make_shared<ZThreadSystemCore>();
        }
    }
    if (m_mainThread.hThread) {
        CloseHandle(m_mainThread.hThread);
        m_mainThread.hThread = nullptr;
    }
    m_mainThread.hExitEvent = nullptr;
}

ZThreadData* ZThreadSystem::CreateThread(DWORD stackSize, ZThreadRoutine routine, void* arg,
                                         DWORD flags) {
    return Core()->Register(stackSize, routine, arg, flags);
}

void ZThreadSystem::KillThread(ZThreadData* data) { Core()->Unregister(data); }

void ZThreadSystem::GetCurThreadData(ZThreadData& out) {
    out.hThread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &out.hThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    out.dwThreadId = GetCurrentThreadId();
    out.hExitEvent = Core()->ExitEvent();
}

HANDLE ZThreadSystem::GetExitEvent() const { return Core()->ExitEvent(); }

HANDLE ZThreadSystem::GetAllExitedEvent() const { return Core()->AllExitedEvent(); }

uint32 ZThreadSystem::GetThreadCount() const { return Core()->Count(); }
