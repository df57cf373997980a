// One statement for a failure at the Windows boundary: sets the calling
// thread's last error and returns the value the call fails with, so a
// failure path reads
//
//     if (!window) return Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
//
// The value is evaluated before the error is set, so it must not itself
// set the last error.
#pragma once

#include "platform/Kernel.h"

template <typename T>
inline T Fail(DWORD code, T value) {
    SetLastError(code);
    return value;
}
