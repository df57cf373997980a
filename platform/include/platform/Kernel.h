// Kernel objects: last error, events, waits, threads, critical sections and
// interlocked operations, with the Win32 semantics the system relies on.
// Every timed wait measures its time-out on the clock in force (Clock.h).
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Clock.h"
#include "platform/Types.h"

#include <string>
#include <vector>

// ---- Last error -----------------------------------------------------------
// Per thread, as on Windows. Winsock's WSAGetLastError reads the same slot.
PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD code);

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_FILE_TOO_LARGE 223L
#define ERROR_MORE_DATA 234L
#define WAIT_TIMEOUT 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_PENDING 997L
#define ERROR_IO_DEVICE 1117L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TIMEOUT 1460L
#define ERROR_CANT_RESOLVE_FILENAME 1921L

// Maps an errno value to the Win32 error code it stands for (0 gives
// ERROR_SUCCESS; a value without a counterpart gives ERROR_GEN_FAILURE).
PLATFORM_API DWORD PlatformErrnoToWin32(int err);

// ---- Handles --------------------------------------------------------------
// Every kernel handle (event, thread, file, find search, process) is closed
// with CloseHandle. Closing an unknown or already closed handle fails with
// ERROR_INVALID_HANDLE and never touches another object: handle values are
// never reused within the process. Closing a pseudo-handle succeeds and does
// nothing, as on Windows. DuplicateHandle works within this process only
// (both process arguments GetCurrentProcess()); each duplicate refers to the
// same object and must be closed on its own.
PLATFORM_API BOOL CloseHandle(HANDLE h);
PLATFORM_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

// ---- Events and waits -----------------------------------------------------
PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
PLATFORM_API BOOL SetEvent(HANDLE h);
PLATFORM_API BOOL ResetEvent(HANDLE h);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// A thread handle is signalled once its thread has ended. An auto-reset
// event wakes one waiter and resets itself; a manual-reset event stays set.
// Returns WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the last error
// set (ERROR_INVALID_HANDLE for an unknown or non-waitable handle).
PLATFORM_API DWORD WaitForSingleObject(HANDLE h, DWORD ms);
// waitAll FALSE: returns WAIT_OBJECT_0 + the lowest signalled index, and only
// that object is consumed. waitAll TRUE: returns WAIT_OBJECT_0 once all are
// signalled at the same moment, consuming every auto-reset event among them.
// count must be 1..MAXIMUM_WAIT_OBJECTS and, for waitAll, name each object
// once; otherwise WAIT_FAILED with ERROR_INVALID_PARAMETER.
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// ---- Threads --------------------------------------------------------------
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

// The thread runs detached from its handle: it may end at any time, and its
// handle stays valid (and signalled) until closed; closing the handle of a
// running thread does not stop it. A non-zero stackSize is honoured, rounded
// up to at least 64 KiB and to whole pages. CREATE_SUSPENDED holds the thread
// before its routine until ResumeThread; threadId is written before return.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
// Returns the previous suspend count, or (DWORD)-1 on failure.
PLATFORM_API DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its routine returned.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
PLATFORM_API DWORD GetThreadId(HANDLE thread);
// The kernel thread id (gettid), as 32 bits.
PLATFORM_API DWORD GetCurrentThreadId();
PLATFORM_API DWORD GetCurrentProcessId();
// Pseudo-handles, as on Windows: DuplicateHandle turns them into real ones.
PLATFORM_API HANDLE GetCurrentThread();
PLATFORM_API HANDLE GetCurrentProcess();

// ---- Critical sections ----------------------------------------------------
// Recursive. LockCount is encoded as on current Windows, because the engine
// reads it: -1 when free; bit 0 is cleared while a thread holds the section
// and every thread waiting for it subtracts 4, so (~LockCount) >> 2 is the
// number of waiting threads (0 when free or held without waiters).
// RecursionCount and OwningThread describe the holder (0 when free).
// A section is neither copied nor moved while initialised.
struct CRITICAL_SECTION {
    void* Impl;
    volatile LONG LockCount;
    LONG RecursionCount;
    DWORD OwningThread;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// ---- Interlocked operations -----------------------------------------------
// Sequentially consistent, return values as on Windows.
PLATFORM_API LONG InterlockedIncrement(volatile LONG* target);
PLATFORM_API LONG InterlockedDecrement(volatile LONG* target);
PLATFORM_API LONG InterlockedExchange(volatile LONG* target, LONG value);
PLATFORM_API LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);
PLATFORM_API LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
PLATFORM_API PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PLATFORM_API PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);

// ---- System version and debugger output -----------------------------------
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276, "OSVERSIONINFOW is 276 bytes");
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
// Reports an NT-family system (5.1, platform id 2). Fails with
// ERROR_INVALID_PARAMETER unless dwOSVersionInfoSize is 276.
PLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW info);
// Writes the text to standard error and keeps it in a log tests read.
PLATFORM_API void OutputDebugStringA(LPCSTR text);

namespace platform {
// The texts given to OutputDebugStringA so far (oldest first, the last
// 1,000 kept), and forgetting them.
PLATFORM_API std::vector<std::string> DebugOutputLog();
PLATFORM_API void ClearDebugOutputLog();
}  // namespace platform
