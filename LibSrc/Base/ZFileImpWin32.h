// The file implementation on a platform file handle.
#pragma once

#include "Base/ZFile.h"

// Owns at most one handle; copying is deleted so two objects never close the same handle.
class ZFileImpWin32 final : public ZFileImp {
public:
    ZFileImpWin32() = default;
    // Closing on destruction means a file dropped while open still releases its handle.
    ~ZFileImpWin32() override { Close(); }
    ZFileImpWin32(const ZFileImpWin32&) = delete;
    ZFileImpWin32& operator=(const ZFileImpWin32&) = delete;

    int32 Open(const char* name, DWORD mode) override;
    void Close() override;
    DWORD Seek(LONG offset, ZFILE_SEEKFROM from) override;
    DWORD GetFilePointer() override;
    DWORD GetSize() override;
    DWORD Read(void* buffer, DWORD count) override;
    DWORD Write(const void* buffer, DWORD count) override;
    bool IsOpen() override { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;  // null when closed
};
