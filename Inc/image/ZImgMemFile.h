// An image stream over a memory block: either a caller's block of a given
// size (read, or written in place and grown into an owned copy when a write
// needs more room) or a block of its own that grows in 4 KiB steps.
//
// Positions and sizes are signed 32-bit. Seeking past the data is allowed;
// the gap is zero-filled when a later write extends the data over it.
// A write that would overflow the 32-bit size or whose growth fails writes
// nothing and returns 0 (PutC: false); the old block stays intact.
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImgFile.h"

#include <cstdint>

class OSTREL_API ZImgMemFile : public ZImgFile {
public:
    // With a buffer: a stream over the caller's `size` bytes, not owned.
    // Without: no buffer until Open().
    explicit ZImgMemFile(BYTE* buffer = nullptr, DWORD size = 0);
    ~ZImgMemFile() override;

    // Starts an empty owned block; false when a buffer is already set or
    // the allocation fails.
    bool Open();
    // The block. detach: the caller takes it over and releases it with
    // free(); otherwise the stream owns it from now on.
    BYTE* GetBuffer(bool detach = true);

    bool Close() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;
    bool PutC(unsigned char c) override;
    long GetC() override;

    // Bytes allocated for the block (at least the data size).
    DWORD Capacity() const { return m_Edge; }

protected:
    // Makes room for `needed` bytes: the capacity grows to the smallest
    // capacity + k * 4096 that holds it. False when that fails.
    bool Alloc(DWORD needed);
    void Free();

private:
    // Zero-fills from the data end up to `upTo` (a gap left by a seek).
    void FillGap(int32_t upTo);

    BYTE* m_pBuffer;
    int32_t m_Size;
    bool m_bFreeOnClose;
    int32_t m_Position;
    DWORD m_Edge;
};
