// Kernel objects: last error, events, waits, threads, critical sections and
// interlocked operations, with the Win32 semantics the system relies on.
// Every timed wait measures its time-out on the clock in force (Clock.h).
#pragma once

#include "platform/Clock.h"
#include "platform/Types.h"

// ---- Last error -----------------------------------------------------------
// Per thread, as on Windows. Winsock's WSAGetLastError reads the same slot.
DWORD GetLastError();
void SetLastError(DWORD code);

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define WAIT_TIMEOUT 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_IO_PENDING 997L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_TIMEOUT 1460L

// Maps an errno value to the Win32 error code it stands for.
DWORD PlatformErrnoToWin32(int err);

// ---- Handles --------------------------------------------------------------
// Every kernel handle (event, thread, file, find search, process) is closed
// with CloseHandle. Closing an unknown or already closed handle fails with
// ERROR_INVALID_HANDLE and never touches another object.
BOOL CloseHandle(HANDLE h);
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);
#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

// ---- Events and waits -----------------------------------------------------
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
#define CreateEvent CreateEventA
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// A thread handle is signalled once its thread has ended. An auto-reset
// event wakes one waiter and resets itself; a manual-reset event stays set.
DWORD WaitForSingleObject(HANDLE h, DWORD ms);
// waitAll FALSE: returns WAIT_OBJECT_0 + the lowest signalled index.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

// ---- Threads --------------------------------------------------------------
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);
#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

// The thread runs detached from its handle: it may end at any time, and its
// handle stays valid (and signalled) until closed.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Pseudo-handles, as on Windows: DuplicateHandle turns them into real ones.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();

// ---- Critical sections ----------------------------------------------------
// Recursive. LockCount keeps the classic meaning: -1 when free, otherwise
// the number of threads holding or waiting for the section, minus one.
// RecursionCount and OwningThread describe the holder (0 when free).
struct CRITICAL_SECTION {
    void* Impl;
    volatile LONG LockCount;
    LONG RecursionCount;
    DWORD OwningThread;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// ---- Interlocked operations -----------------------------------------------
// Sequentially consistent, return values as on Windows.
LONG InterlockedIncrement(volatile LONG* target);
LONG InterlockedDecrement(volatile LONG* target);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);
