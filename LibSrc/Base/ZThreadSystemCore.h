// The shared state of a ZThreadSystem: the registry, its lock and the two
// events. Held by the ZThreadSystem and by every ZThread started on it, so
// none of it goes away while a thread may still use it; the events are
// closed when the last holder lets go.
#pragma once

#include "Base/ZLink.h"
#include "Base/ZLock.h"
#include "Base/ZThreadSystem.h"

class ZThreadSystemCore {
public:
    ZThreadSystemCore() = default;
    ~ZThreadSystemCore();
    ZThreadSystemCore(const ZThreadSystemCore&) = delete;
    ZThreadSystemCore& operator=(const ZThreadSystemCore&) = delete;

    // Creates the thread (always suspended at first, so its entry is
    // complete before it runs), registers it and resumes it unless `flags`
    // asks for a suspended start. Null (logged) on failure, with nothing
    // registered and no thread left behind.
    ZThreadData* Register(DWORD stackSize, ZThreadRoutine routine, void* arg, DWORD flags);
    // Closes the entry's handle and removes it; sets the all-exited event
    // when none is left.
    void Unregister(ZThreadData* data);
    uint32 Count();

    // Creates the events that do not exist yet; false (logged) on failure.
    bool MakeEvents();
    HANDLE ExitEvent();
    HANDLE AllExitedEvent();

private:
    ZCriticalSection m_lock;
    ZLink<ZThreadData, 16, 4> m_registry;
    HANDLE m_exitEvent = nullptr;
    HANDLE m_allExitedEvent = nullptr;
};
