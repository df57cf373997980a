// ZFileImpWin32: CreateFileA and friends.
#include "Base/ZFileImpWin32.h"

#include "platform/File.h"
#include "platform/Kernel.h"

// Any handle already held is closed first, so a failed open leaves the object closed. Mode 1 opens
// an existing file for reading and lets others read it. Mode 2 creates or truncates for writing,
// and mode 3 opens or creates for both; neither shares the file.
int32 ZFileImpWin32::Open(const char* name, DWORD mode) {
    Close();
    DWORD access, share, disposition;
    switch (mode) {
    case 1:
        access = GENERIC_READ;
        share = FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
        break;
    case 2:
        access = GENERIC_WRITE;
        share = 0;
        disposition = CREATE_ALWAYS;
        break;
    case 3:
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
        disposition = OPEN_ALWAYS;
        break;
    default:
        // Set by hand so that GetLastError explains this failure as it would a failed CreateFileA.
        SetLastError(ERROR_INVALID_PARAMETER);
        return ZFAIL;
    }
    HANDLE h = CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA signals failure with INVALID_HANDLE_VALUE, not null; m_handle stays null, so
    // IsOpen reports false.
    if (h == INVALID_HANDLE_VALUE) return ZFAIL;
    m_handle = h;
    return ZOK;
}

void ZFileImpWin32::Close() {
    if (!m_handle) return;
    CloseHandle(m_handle);
    m_handle = nullptr;
}

DWORD ZFileImpWin32::Seek(LONG offset, ZFILE_SEEKFROM from) {
    if (!m_handle) return INVALID_SET_FILE_POINTER;
    DWORD method = from == ZFILE_BEGIN ? FILE_BEGIN : from == ZFILE_END ? FILE_END : FILE_CURRENT;
    return SetFilePointer(m_handle, offset, nullptr, method);
}

DWORD ZFileImpWin32::GetFilePointer() {
    if (!m_handle) return 0;
    // Moving by zero from the current place reads the position without changing it.
    DWORD pos = SetFilePointer(m_handle, 0, nullptr, FILE_CURRENT);
    return pos == INVALID_SET_FILE_POINTER ? 0 : pos;
}

DWORD ZFileImpWin32::GetSize() {
    if (!m_handle) return 0;
    DWORD size = ::GetFileSize(m_handle, nullptr);
    // An INVALID_FILE_SIZE result counts as failure only when the last error is set, and failure
    // is reported as 0.
    return size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS ? 0 : size;
}

DWORD ZFileImpWin32::Read(void* buffer, DWORD count) {
    // A failed call still reports what it moved before failing.
    DWORD done = 0;
    if (m_handle) ReadFile(m_handle, buffer, count, &done, nullptr);
    return done;
}

DWORD ZFileImpWin32::Write(const void* buffer, DWORD count) {
    DWORD done = 0;
    if (m_handle) WriteFile(m_handle, buffer, count, &done, nullptr);
    return done;
}
