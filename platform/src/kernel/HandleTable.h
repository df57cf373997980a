// The process's table of kernel handles. A handle is an opaque value that
// maps to a shared KernelObject; values grow monotonically and are never
// handed out twice, so a stale handle can never reach another object.
//
// Use from another family (files, processes, sockets):
//   auto file = std::make_shared<FileObject>(fd);
//   HANDLE h = platform::kernel::RegisterHandle(file);     // null: failed
//   auto f = platform::kernel::ResolveHandleAs<FileObject>(h);  // null: not one
// CloseHandle(h) removes the entry; the object is destroyed when the last
// handle is closed and no resolved reference is held any more.
#pragma once

#include "platform/PlatformApi.h"

#include "kernel/KernelObject.h"
#include "platform/Types.h"

#include <memory>

namespace platform::kernel {

// Pseudo-handles, as on Windows.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
inline HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
inline bool IsPseudoHandle(HANDLE h) {
    return h == CurrentProcessPseudoHandle() || h == CurrentThreadPseudoHandle();
}

// Adds a handle for `object`. Returns null with the last error set when the
// table is full (ERROR_NOT_ENOUGH_MEMORY) or `object` is null.
// Exported for the handle tests only; not part of the layer's interface.
PLATFORM_API HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object a handle names, or null. The current-thread pseudo-handle
// resolves to the calling thread's object, the current-process one to the
// process object. Does not set the last error.
PLATFORM_API std::shared_ptr<KernelObject> ResolveHandle(HANDLE h);

template <class T>
std::shared_ptr<T> ResolveHandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(ResolveHandle(h));
}

// Removes a real handle; false when it names nothing. Runs
// OnLastHandleClosed when it was the object's last handle.
bool UnregisterHandle(HANDLE h);

// The object of the process itself (what GetCurrentProcess() names); never
// signalled while the process runs.
std::shared_ptr<KernelObject> CurrentProcessObject();

}  // namespace platform::kernel
