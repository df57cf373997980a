// CloseHandle and DuplicateHandle over the handle table.
#include "kernel/HandleTable.h"
#include "kernel/Fail.h"
#include "platform/Kernel.h"

using namespace platform::kernel;

BOOL CloseHandle(HANDLE h) {
    // Closing a pseudo-handle is allowed and does nothing, as on Windows.
    if (IsPseudoHandle(h)) return TRUE;
    if (!UnregisterHandle(h)) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD, BOOL, DWORD options) {
    // Only this process exists for the layer: another process's handle
    // table cannot be reached.
    if (sourceProcess != CurrentProcessPseudoHandle() || targetProcess != CurrentProcessPseudoHandle()) {
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    std::shared_ptr<KernelObject> object = ResolveHandle(source);
    // As on Windows, DUPLICATE_CLOSE_SOURCE closes the source whatever happens.
    if (options & DUPLICATE_CLOSE_SOURCE) UnregisterHandle(source);
    if (!object) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (!target) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    HANDLE h = RegisterHandle(std::move(object));
    if (!h) return FALSE;
    *target = h;
    return TRUE;
}
