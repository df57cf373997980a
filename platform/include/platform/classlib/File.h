// CFile over the platform's files (system paths: '\', case-insensitive,
// relative to the current directory). Failures return FALSE (or 0) and set
// the last error; nothing throws.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/File.h"
#include "platform/classlib/Object.h"
#include "platform/classlib/String.h"

class PLATFORM_API CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoTruncate = 0x1000,
        modeCreate = 0x1000 << 1,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = FILE_BEGIN, current = 1, end = FILE_END };

    CFile() = default;
    ~CFile() override { Close(); }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    BOOL Open(LPCWSTR path, UINT flags);
    BOOL Open(LPCSTR path, UINT flags);
    void Close();
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }
    // Bytes read (0 at the end or on failure).
    UINT Read(void* buffer, UINT count);
    BOOL Write(const void* buffer, UINT count);
    // The new position, or (ULONGLONG)-1 on failure.
    ULONGLONG Seek(LONGLONG offset, UINT from);
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG GetPosition() const;
    ULONGLONG GetLength() const;
    BOOL SetLength(ULONGLONG length);
    BOOL Flush();
    CString GetFilePath() const { return m_path; }

    static BOOL Rename(LPCWSTR from, LPCWSTR to) { return ::MoveFileW(from, to); }
    static BOOL Remove(LPCWSTR path) { return ::DeleteFileW(path); }

    HANDLE m_hFile = INVALID_HANDLE_VALUE;

private:
    CString m_path;
};
