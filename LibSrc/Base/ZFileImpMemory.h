// A read-only file implementation over bytes held by the caller, so that a
// reader written against ZFile can take a file that is already in memory
// (a packed resource, a test fixture) through exactly the same code.
#pragma once

#include "Base/ZFile.h"

#include <cstddef>

class ZFileImpMemory final : public ZFileImp {
public:
    // The bytes are not copied: they must outlive the open file. Sizes past
    // 4 GiB are cut, as GetSize reports 32 bits.
    ZFileImpMemory(const void* data, size_t size);

    int32 Open(const char*, DWORD) override { return ZOK; }
    void Close() override { m_open = false; }
    DWORD Seek(LONG offset, ZFILE_SEEKFROM from) override;
    DWORD GetFilePointer() override { return m_open ? m_pos : 0; }
    DWORD GetSize() override { return m_open ? m_size : 0; }
    DWORD Read(void* buffer, DWORD count) override;
    // Read-only: nothing is written.
    DWORD Write(const void*, DWORD) override { return 0; }
    bool IsOpen() override { return m_open; }

private:
    const unsigned char* m_data;
    DWORD m_size;
    DWORD m_pos = 0;
    bool m_open = true;
};
