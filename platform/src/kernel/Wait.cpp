// WaitForSingleObject and WaitForMultipleObjects over waitable kernel
// objects, timed on the clock in force.
#include "kernel/HandleTable.h"
#include "kernel/Fail.h"
#include "platform/ClockWait.h"
#include "platform/Kernel.h"

#include <memory>

using namespace platform::kernel;

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }
    // Each handle is resolved once (a lookup in the shared handle table).
    std::shared_ptr<KernelObject> first = ResolveHandle(handles[0]);
    if (!first || !first->IsWaitable()) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    // A poll of one object that is plainly not signalled (a thread looking
    // at its exit event between reads) needs neither the lock, nor a clock,
    // nor a table of 64 references.
    if (ms == 0 && count == 1 && first->UnsignalledNow()) return WAIT_TIMEOUT;
    std::shared_ptr<KernelObject> objects[MAXIMUM_WAIT_OBJECTS];
    objects[0] = std::move(first);
    for (DWORD i = 1; i < count; ++i) {
        objects[i] = ResolveHandle(handles[i]);
        if (!objects[i] || !objects[i]->IsWaitable()) return Fail(ERROR_INVALID_HANDLE, WAIT_FAILED);
    }
    if (waitAll) {
        // One object twice would be consumed twice by a single wait.
        for (DWORD i = 0; i < count; ++i)
            for (DWORD j = i + 1; j < count; ++j)
                if (objects[i] == objects[j]) return Fail(ERROR_INVALID_PARAMETER, WAIT_FAILED);
    }

    DWORD result = WAIT_TIMEOUT;
    // Checks and consumes in one step under the wait lock, so an auto-reset
    // event is taken only by the wait that returns it.
    auto satisfied = [&]() {
        if (waitAll) {
            for (DWORD i = 0; i < count; ++i)
                if (!objects[i]->IsSignalledLocked()) return false;
            for (DWORD i = 0; i < count; ++i) objects[i]->ConsumeLocked();
            result = WAIT_OBJECT_0;
            return true;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (objects[i]->IsSignalledLocked()) {
                objects[i]->ConsumeLocked();
                result = WAIT_OBJECT_0 + i;
                return true;
            }
        }
        return false;
    };

    if (ms == 0) {
        auto lock = LockWaits();
        return satisfied() ? result : WAIT_TIMEOUT;
    }
    const uint64_t deadline = platform::DeadlineAfter(ms);
    Waiter waiter;  // made only for a wait that may block (it allocates)
    auto lock = LockWaits();
    if (satisfied()) return result;
    for (DWORD i = 0; i < count; ++i) objects[i]->AddWaiterLocked(&waiter);
    bool ok = platform::WaitUntil(waiter.cv, lock, deadline, satisfied);
    for (DWORD i = 0; i < count; ++i) objects[i]->RemoveWaiterLocked(&waiter);
    return ok ? result : WAIT_TIMEOUT;
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForMultipleObjects(1, &h, FALSE, ms); }
