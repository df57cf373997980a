// Files, directories and paths with the Win32 semantics the system relies on.
//
// Paths: the system writes paths with '\' and treats names case-
// insensitively, in code page 936. Every function here maps a path the same
// way (platform::MapPath): GBK to UTF-8 (the Linux spelling of names),
// '\' to '/', then a name that does not exist as written is looked up
// case-insensitively component by component. When no such entry exists
// the rest of the path stays as written, so a file created in a directory
// spelt in the wrong case lands in the existing directory. Relative paths
// are relative to the current directory, as on Windows; there are no drive
// letters. Paths handed back (GetCurrentDirectoryA, GetModuleFileNameA) use
// '\' like Windows, so system code that cuts at the last '\' keeps working;
// they map back through MapPath.
//
// Sharing: CreateFile checks the share modes of every handle open on the
// same file in this process and fails with ERROR_SHARING_VIOLATION as
// Windows does; DeleteFile and MoveFile fail the same way on a file that is
// open without FILE_SHARE_DELETE. Other processes are not checked.
//
// File handles and find handles live in the kernel handle table: CloseHandle
// closes a file, FindClose a search.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Kernel.h"
#include "platform/Types.h"

#include <string>

namespace platform {

// The host (Linux) path for a system path (8-bit GBK, '\' or '/'). Never
// fails: a name that exists in no spelling is returned as written.
PLATFORM_API std::string MapPath(const char* systemPath);
PLATFORM_API std::string MapPath(const WCHAR* systemPath);
// The system spelling of a host path: GBK (raw bytes when the name is not
// UTF-8) with '\' separators.
PLATFORM_API std::string HostPathToSystem(const std::string& hostPath);

// Tests: makes GetDiskFreeSpaceExA report `bytes` free to the caller on
// every file system (a full disk cannot be made on demand); a negative
// value restores the real figures.
PLATFORM_API void SetDiskFreeSpaceForTests(int64_t bytes);

}  // namespace platform

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

// Overlapped I/O is not offered; the argument must be null.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// ---- Opening, reading and writing ----------------------------------------
// Returns INVALID_HANDLE_VALUE on failure. CREATE_ALWAYS and OPEN_ALWAYS set
// the last error to ERROR_ALREADY_EXISTS when the file existed, else 0. A
// directory cannot be opened (ERROR_ACCESS_DENIED).
PLATFORM_API HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
PLATFORM_API HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Reads until `count` bytes or the end of the file; 0 bytes read at the end
// is success, as on Windows.
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// Without `distanceHigh` the distance is a signed 32-bit value; with it the
// two form a signed 64-bit value and the new high part is stored back. A
// position before the start fails with ERROR_NEGATIVE_SEEK and leaves the
// position. On success the last error is set to 0, so a low part equal to
// INVALID_SET_FILE_POINTER can be told apart.
PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
PLATFORM_API BOOL SetEndOfFile(HANDLE file);
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);

// What GetFileInformationByHandle reports of an open file. The volume serial
// number and the file index together name the file on disk: a file replaced
// under the same name (written anew and moved over it) has another index.
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;
// The creation time is the host's status-change time, as FindFirstFile gives.
PLATFORM_API BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);

// ---- Directory searches --------------------------------------------------
// '*' and '?' match case-insensitively; "x.*" also matches "x" and "*.*"
// matches every name, as on Windows. Directories are found too, "." and ".."
// included. The entries are read when the search starts.
PLATFORM_API HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
PLATFORM_API BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
PLATFORM_API HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
PLATFORM_API BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
PLATFORM_API BOOL FindClose(HANDLE search);

// ---- Names ---------------------------------------------------------------
PLATFORM_API BOOL DeleteFileA(LPCSTR name);
PLATFORM_API BOOL DeleteFileW(LPCWSTR name);
// Never replaces an existing target (ERROR_ALREADY_EXISTS).
PLATFORM_API BOOL MoveFileA(LPCSTR from, LPCSTR to);
PLATFORM_API BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
PLATFORM_API BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
PLATFORM_API BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
PLATFORM_API BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
PLATFORM_API BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
PLATFORM_API BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES sa);
PLATFORM_API BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES sa);
PLATFORM_API BOOL RemoveDirectoryA(LPCSTR name);
PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR name);
PLATFORM_API DWORD GetFileAttributesA(LPCSTR name);
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR name);

// The space of the file system holding the directory `name` (null: the
// current directory): free to this user, total, and free in all. Any
// out-pointer may be null.
struct ULARGE_INTEGER {
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;
PLATFORM_API BOOL GetDiskFreeSpaceExA(LPCSTR name, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);

// ---- Current directory and program path ----------------------------------
// Returns the length without the NUL, or, when the buffer is too small, the
// size needed including the NUL.
PLATFORM_API DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
PLATFORM_API DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
PLATFORM_API BOOL SetCurrentDirectoryA(LPCSTR name);
PLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR name);
// Only the running program (module null) is known. A short buffer gets the
// truncated, terminated path, the return value `size` and
// ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
