// CloseHandle and DuplicateHandle over the handle table.
#include "kernel/HandleTable.h"
#include "platform/Kernel.h"

using namespace platform::kernel;

BOOL CloseHandle(HANDLE h) {
    // Closing a pseudo-handle is allowed and does nothing, as on Windows.
    if (IsPseudoHandle(h)) return TRUE;
    if (!UnregisterHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD, BOOL, DWORD options) {
    // Only this process exists for the layer: another process's handle
    // table cannot be reached.
    if (sourceProcess != CurrentProcessPseudoHandle() || targetProcess != CurrentProcessPseudoHandle()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::shared_ptr<KernelObject> object = ResolveHandle(source);
    // As on Windows, DUPLICATE_CLOSE_SOURCE closes the source whatever happens.
    if (options & DUPLICATE_CLOSE_SOURCE) UnregisterHandle(source);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HANDLE h = RegisterHandle(std::move(object));
    if (!h) return FALSE;
    *target = h;
    return TRUE;
}
