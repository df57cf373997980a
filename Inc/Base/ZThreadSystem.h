// The process's registry of engine threads.
//
// Every worker thread of the system is a ZThread registered with the one
// ZThreadSystem the program creates at start-up. The system keeps the list
// of live threads, one exit event that tells every thread to end, and an
// all-exited event that is set while no registered thread is left, so the
// program shuts down by setting the one and waiting for the other (Release).
// Threads cooperate: they poll or wait on the exit events and end themselves;
// no thread is ever ended from outside.
//
// Lifetime: the registry, its lock and both events live in a shared core.
// Every ZThread started on the system holds that core, so the events and the
// registry stay valid for as long as any thread still uses them, even when
// Release gave up waiting or the ZThreadSystem object itself is destroyed
// first. The events are closed when the last holder lets go.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "platform/Kernel.h"

#include <memory>
#include <mutex>

// The routine of an engine thread: takes an untyped argument, returns the
// thread's exit code.
using ZThreadRoutine = DWORD (*)(void* arg);

// One registry entry: the thread's id and handle and the thread system's
// exit event. Equality compares the thread id only.
struct OSTREL_API ZThreadData {
    DWORD dwThreadId = 0;
    HANDLE hThread = nullptr;
    HANDLE hExitEvent = nullptr;

    bool operator==(const ZThreadData& other) const { return dwThreadId == other.dwThreadId; }
    bool operator!=(const ZThreadData& other) const { return dwThreadId != other.dwThreadId; }
};

class ZThreadSystemCore;

class OSTREL_API ZThreadSystem {
public:
    // Waits of Release for the registered threads to end.
    static constexpr DWORD RELEASE_WAIT_MS = 10000;

    ZThreadSystem();
    // Does not call Release. Threads still registered keep the shared core
    // (registry and events) alive until they clean up.
    ~ZThreadSystem();
    ZThreadSystem(const ZThreadSystem&) = delete;
    ZThreadSystem& operator=(const ZThreadSystem&) = delete;

    // Creates the exit event (manual-reset, not set) and the all-exited event
    // (manual-reset, set while no thread is registered) unless they exist,
    // and records the calling thread as the main thread. Calling it again
    // makes nothing new. Returns 0, or 0x80004005 when an event cannot be made.
    int32 Init();

    // Sets the exit event and waits up to RELEASE_WAIT_MS (on the platform
    // clock) for every registered thread to end. When they all ended, the
    // events are let go and a later Init starts afresh. When the wait fails,
    // the failure is logged and the events stay as they are, set for exit,
    // because threads still wait on them. Closes the main thread's handle.
    void Release();

    // Starts a thread running `routine(arg)` and registers it; returns its
    // entry, or null (logged) when the thread cannot be created or the
    // registry cannot grow. `flags` may hold CREATE_SUSPENDED: the thread
    // then waits for ResumeThread on the entry's handle. The entry stays
    // valid until KillThread; the thread itself calls KillThread(entry) as
    // its last act (ZThread does so in CleanUp).
    ZThreadData* CreateThread(DWORD stackSize, ZThreadRoutine routine, void* arg, DWORD flags);

    // Closes and clears the entry's thread handle and removes the entry from
    // the registry; the all-exited event is set when none is left.
    void KillThread(ZThreadData* data);

    // Fills `out` for the calling thread without registering it. The handle
    // is a new one the caller closes.
    void GetCurThreadData(ZThreadData& out);

    HANDLE GetExitEvent() const;
    HANDLE GetAllExitedEvent() const;
    // Number of registered threads.
    uint32 GetThreadCount() const;
    // The record of the thread that called Init.
    const ZThreadData& GetMainThreadData() const { return m_mainThread; }

private:
    friend class ZThread;
    std::shared_ptr<ZThreadSystemCore> Core() const;

    mutable std::mutex m_coreLock;  // guards the pointer, not the core
    std::shared_ptr<ZThreadSystemCore> m_core;
    ZThreadData m_mainThread;
};
