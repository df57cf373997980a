// An engine thread: one worker thread registered with a ZThreadSystem.
//
// A worker derives from ZThread and overrides Run, or passes a routine to
// CreateThread. Its body ends itself when ICanExit is true or a Sleep
// returns false, that is when the thread system's exit event or the
// thread's own exit event (ExitThread) is set; it calls CleanUp as its last
// act. The object owns two manual-reset events (its own exit event and the
// wake event) for its whole life, so ExitThread, WakeUp and
// WaitForExitThread are safe from any thread at any time, also while the
// thread is cleaning up. The object also keeps its own handle of the running
// thread and joins on it; the registry's handle is the thread's to close.
//
// Lifecycle: constructed (not started) -> CreateThread (registered, body
// runs) -> the body ends and calls CleanUp (unregistered) -> the object may
// be started again or destroyed. The destructor asks the thread to end and
// joins it. A derived class whose Run uses its own members must join in its
// own destructor (WaitForExitThread), since those members go first.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZThreadSystem.h"
#include "platform/Handles.h"
#include "Base/ZType.h"
#include "platform/Kernel.h"

#include <atomic>
#include <memory>

class OSTREL_API ZThread {
public:
    // How long WaitForExitThread waits for the thread to end (platform clock).
    static constexpr DWORD EXIT_WAIT_MS = 180000;

    ZThread();
    // Sets the own exit event and waits for the thread without a time limit
    // (logging every EXIT_WAIT_MS): freeing the object under a live thread is
    // never an option. On the thread itself it does not wait.
    virtual ~ZThread();
    ZThread(const ZThread&) = delete;
    ZThread& operator=(const ZThread&) = delete;

    // The default body: calls the routine with `arg` (when there is one),
    // then CleanUp; returns 0. Overrides call CleanUp themselves before
    // returning and must not touch the object after that unless it is joined.
    virtual int32 Run(void* arg);

    // Starts the thread: stores the routine and argument, makes sure both
    // events exist (and clears them), registers a new thread with the thread
    // system and runs Run(arg) on it. `flags` may hold CREATE_SUSPENDED: the
    // thread then waits for ::ResumeThread(GetHandle()). Returns 0, or
    // 0x80004005 (logged) when there is no thread system, an event cannot be
    // made, the thread cannot be created, or this object's previous thread
    // is still registered. A previous thread that has cleaned up is joined
    // first.
    virtual int32 CreateThread(DWORD stackSize, ZThreadRoutine routine, void* arg, DWORD flags);

    void SetThreadSystem(ZThreadSystem* system) { m_system = system; }
    ZThreadSystem* GetThreadSystem() const { return m_system; }

    // Sets the own exit event.
    void ExitThread();
    // True when the thread system's exit event or the own exit event is set;
    // does not wait.
    bool ICanExit();
    // Resets the wake event, then waits up to `ms` (platform clock) for the
    // system exit event, the own exit event or the wake event. True when the
    // time ran out (also when the wait itself failed), false when an event
    // fired. Meant for the thread's own body.
    bool Sleep(DWORD ms);
    // Resets the wake event and waits without limit for any of the three.
    void SuspendThread();
    // Both set the wake event: a Sleep or SuspendThread in progress returns.
    void WakeUp();
    void ResumeThread();

    // Sets the own exit event and waits up to EXIT_WAIT_MS (platform clock)
    // for the thread to end. True when it ended, or when no thread was
    // started; false (logged) when the wait failed or timed out, or when
    // called on the thread itself. On false the thread may still use the
    // object: the caller must keep (leak) it rather than free it.
    bool WaitForExitThread();

    // The running thread's handle (this object's own; null when never started).
    HANDLE GetHandle() const { return m_thread.get(); }
    // True from CreateThread until the thread's CleanUp.
    bool IAmRunning() const { return m_entry.load() != nullptr; }
    HANDLE GetExitEvent() const { return m_exitEvent.get(); }
    HANDLE GetWakeEvent() const { return m_wakeEvent.get(); }
    HANDLE GetThreadSystemExitEvent() const;
    void SetData(void* data) { m_data = data; }
    void* GetData() const { return m_data; }

protected:
    // Unregisters the thread from its system. Called by the thread's body as
    // its last act; the events stay (they live as long as the object).
    void CleanUp();

    // Sets the own exit event and joins the thread without a time limit
    // (logging every EXIT_WAIT_MS); on the thread itself it only unregisters.
    // Destructors of derived threads call it before their members go.
    void StopAndJoin();

    ZThreadRoutine GetRoutine() const { return m_routine; }
    void* GetArg() const { return m_arg; }

private:
    friend DWORD _zthreadfunc(void* thread);

    bool MakeEvents();
    bool IsOwnThread() const;
    // Waits until the previous thread ended and closes its handle; false
    // when it is still registered.
    bool ForgetFinishedThread();

    std::atomic<ZThreadData*> m_entry{nullptr};
    ZThreadRoutine m_routine = nullptr;
    ZThreadSystem* m_system = nullptr;
    void* m_data = nullptr;
    void* m_arg = nullptr;
    platform::UniqueHandle m_exitEvent;
    platform::UniqueHandle m_wakeEvent;

    platform::UniqueHandle m_thread;  // our own handle of the thread we started
    std::atomic<DWORD> m_threadId{0};
    std::atomic<bool> m_abortStart{false};
    // The thread system's core, held while this object may still use its
    // exit event or registry (from CreateThread until the next start or the
    // destructor).
    std::shared_ptr<ZThreadSystemCore> m_core;
};

// The entry of every engine thread: runs the ZThread's Run with its argument
// and returns the result as the thread's exit code. A null argument returns
// ZRet(0x80004005, "_zthreadfunc return fail").
OSTREL_API DWORD _zthreadfunc(void* thread);
