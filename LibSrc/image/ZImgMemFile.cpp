/*
 * Keeps an image stream in one memory block, either a caller's block or one it allocates and grows
 * itself. m_Size is the data length, m_Position the cursor and m_Edge the block's capacity. The
 * cursor may pass m_Size, and the gap is zero-filled before the next write lands. m_bFreeOnClose
 * records whether Close frees the block; Alloc moves data out of any block it does not own rather
 * than resizing it.
 */
#include "image/ZImgMemFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
constexpr DWORD kGrowStep = 4096;

}  // namespace

ZImgMemFile::ZImgMemFile(BYTE* buffer, DWORD size)
    : m_pBuffer(buffer), m_Size(0), m_bFreeOnClose(buffer == nullptr), m_Position(0), m_Edge(0) {
    if (buffer) {
        // Positions are 32-bit signed: a larger block is seen up to that limit.
        const DWORD usable = size > kMaxPosition ? static_cast<DWORD>(kMaxPosition) : size;
        m_Size = static_cast<int32_t>(usable);
        m_Edge = usable;
    }
}

ZImgMemFile::~ZImgMemFile() { Close(); }

bool ZImgMemFile::Open() {
    if (m_pBuffer) return false;
    m_Size = 0;
    m_Position = 0;
    m_Edge = 0;
    // An empty block of our own: malloc(0) may give null, so take one byte.
    m_pBuffer = static_cast<BYTE*>(malloc(1));
    m_bFreeOnClose = true;
    return m_pBuffer != nullptr;
}

BYTE* ZImgMemFile::GetBuffer(bool detach) {
    // Detaching hands the block to the caller: Close will not free it, and the next growth copies
    // the data into a new block.
    m_bFreeOnClose = !detach;
    return m_pBuffer;
}

bool ZImgMemFile::Close() {
    if (m_pBuffer && m_bFreeOnClose) free(m_pBuffer);
    m_pBuffer = nullptr;
    m_Size = 0;
    m_Position = 0;
    m_Edge = 0;
    m_bFreeOnClose = true;
    return true;
}

void ZImgMemFile::Free() { Close(); }

bool ZImgMemFile::Alloc(DWORD needed) {
    // A caller's block is written in place while the data fits within its size.
    if (needed <= m_Edge) return true;
    // Growth is in whole 4096-byte steps beyond the current edge: edge 4096 and needed 10000 give
    // 4096 + 4096 + 4096 = 12288.
    const uint64_t grown = static_cast<uint64_t>(m_Edge) +
                           ((static_cast<uint64_t>(needed) - m_Edge - 1) / kGrowStep) * kGrowStep + kGrowStep;
    if (grown > std::numeric_limits<DWORD>::max()) return false;
    const DWORD newEdge = static_cast<DWORD>(grown);
    BYTE* block;
    if (m_pBuffer && m_bFreeOnClose) {
        // Keep the old block when the resize fails.
        block = static_cast<BYTE*>(realloc(m_pBuffer, newEdge));
        if (!block) return false;
    } else {
        // A block that is not ours (the caller's, or handed out) is never
        // resized: the data moves into a new block of our own.
        block = static_cast<BYTE*>(malloc(newEdge));
        if (!block) return false;
        if (m_pBuffer && m_Size > 0) memcpy(block, m_pBuffer, static_cast<size_t>(m_Size));
    }
    m_pBuffer = block;
    m_Edge = newEdge;
    m_bFreeOnClose = true;
    return true;
}

void ZImgMemFile::FillGap(int32_t upTo) {
    // Bytes between the old end and the write position, left by a seek past the end, become zeros.
    if (upTo > m_Size) memset(m_pBuffer + m_Size, 0, static_cast<size_t>(upTo - m_Size));
}

size_t ZImgMemFile::Read(void* buffer, size_t size, size_t count) {
    if (!m_pBuffer || !buffer || size == 0 || count == 0) return 0;
    if (m_Position >= m_Size) return 0;
    const size_t available = static_cast<size_t>(m_Size - m_Position);
    // size * count may overflow: compare without multiplying.
    const size_t wanted = count > available / size ? available : size * count;
    const size_t n = wanted < available ? wanted : available;
    memcpy(buffer, m_pBuffer + m_Position, n);
    m_Position += static_cast<int32_t>(n);
    // Only whole elements are counted, though a trailing partial element is still copied and
    // consumed: size 4, count 3 with 10 bytes left copy 10 bytes and return 2.
    return n / size;
}

size_t ZImgMemFile::Write(const void* buffer, size_t size, size_t count) {
    if (!m_pBuffer || !buffer || size == 0 || count == 0) return 0;
    // A write is all or nothing: it fails unless every byte fits below the 32-bit signed limit,
    // and success returns count.
    if (count > static_cast<size_t>(kMaxPosition) / size) return 0;
    const int64_t bytes = static_cast<int64_t>(size * count);
    const int64_t end = m_Position + bytes;
    if (end > kMaxPosition) return 0;
    if (!Alloc(static_cast<DWORD>(end))) return 0;
    FillGap(m_Position);
    memcpy(m_pBuffer + m_Position, buffer, static_cast<size_t>(bytes));
    m_Position = static_cast<int32_t>(end);
    if (m_Position > m_Size) m_Size = m_Position;
    return count;
}

bool ZImgMemFile::Seek(long offset, int origin) {
    if (!m_pBuffer) return false;
    int64_t base;
    switch (origin) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = m_Position;
        break;
    case SEEK_END:
        base = m_Size;
        break;
    default:
        return false;
    }
    if (offset > kMaxPosition || offset < -kMaxPosition) return false;
    const int64_t pos = base + offset;
    // The cursor may go past m_Size without growing the block; Error then reports 1 until a write
    // closes the gap.
    if (pos < 0 || pos > kMaxPosition) return false;
    m_Position = static_cast<int32_t>(pos);
    return true;
}

long ZImgMemFile::Tell() { return m_pBuffer ? m_Position : -1; }

long ZImgMemFile::Size() { return m_pBuffer ? m_Size : -1; }

bool ZImgMemFile::Flush() { return m_pBuffer != nullptr; }

bool ZImgMemFile::Eof() { return !m_pBuffer || m_Position >= m_Size; }

long ZImgMemFile::Error() {
    if (!m_pBuffer) return -1;
    return m_Position > m_Size ? 1 : 0;
}

bool ZImgMemFile::PutC(unsigned char c) {
    if (!m_pBuffer || m_Position >= kMaxPosition) return false;
    const int32_t end = m_Position + 1;
    if (!Alloc(static_cast<DWORD>(end))) return false;
    FillGap(m_Position);
    m_pBuffer[m_Position] = c;
    m_Position = end;
    if (m_Position > m_Size) m_Size = m_Position;
    return true;
}

long ZImgMemFile::GetC() {
    if (Eof()) return -1;
    // The byte comes back as 0 to 255, leaving -1 for the end.
    return m_pBuffer[m_Position++];
}
