// CFile on CreateFile and friends.
#include "platform/classlib/File.h"
#include <algorithm>

BOOL CFile::Open(LPCWSTR path, UINT flags) {
    // The previous file is closed first, so a failed open leaves the object closed.
    Close();
    if (!path) return FALSE;
    // Read-write wins over write-only, and no mode flag means read-only.
    DWORD access = (flags & modeReadWrite) ? (GENERIC_READ | GENERIC_WRITE)
                                           : ((flags & modeWrite) ? GENERIC_WRITE : GENERIC_READ);
    DWORD share;
    // The masked share bits pick one mode; any other value lets others both read and write.
    switch (flags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    default: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    }
    DWORD disposition = OPEN_EXISTING;
    // Without modeCreate the file must exist. modeNoTruncate keeps existing content, while
    // modeCreate alone empties or creates the file.
    if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    HANDLE h = ::CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    m_hFile = h;
    m_path = path;
    return TRUE;
}

BOOL CFile::Open(LPCSTR path, UINT flags) { return path ? Open(CString(path).GetString(), flags) : FALSE; }

void CFile::Close() {
    if (m_hFile != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    DWORD read = 0;
    // Returns 0 on failure and also at end of file.
    if (!IsOpen() || !::ReadFile(m_hFile, buffer, count, &read, nullptr)) return 0;
    return read;
}

BOOL CFile::Write(const void* buffer, UINT count) {
    DWORD written = 0;
    if (!IsOpen() || !::WriteFile(m_hFile, buffer, count, &written, nullptr)) return FALSE;
    // Succeeds only if every byte was written.
    return written == count;
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (!IsOpen()) return static_cast<ULONGLONG>(-1);
    LONG high = static_cast<LONG>(offset >> 32);
    ::SetLastError(0);
    DWORD low = ::SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &high, from);
    if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != 0) return static_cast<ULONGLONG>(-1);
    return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetPosition() const { return const_cast<CFile*>(this)->Seek(0, current); }

ULONGLONG CFile::GetLength() const {
    if (!IsOpen()) return 0;
    DWORD high = 0;
    DWORD low = ::GetFileSize(m_hFile, &high);
    return (static_cast<ULONGLONG>(high) << 32) | low;
}

BOOL CFile::SetLength(ULONGLONG length) {
    ULONGLONG at = GetPosition();
    if (Seek(static_cast<LONGLONG>(length), begin) == static_cast<ULONGLONG>(-1)) return FALSE;
    BOOL ok = ::SetEndOfFile(m_hFile);
    // The old position is restored but clamped to the new length. For example, position 100 with
    // length 40 ends at 40.
    Seek(static_cast<LONGLONG>(std::min(at, length)), begin);
    return ok;
}

BOOL CFile::Flush() { return IsOpen() && ::FlushFileBuffers(m_hFile); }
