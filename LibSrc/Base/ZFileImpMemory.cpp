#include "Base/ZFileImpMemory.h"

#include <cstdint>
#include <cstring>

ZFileImpMemory::ZFileImpMemory(const void* data, size_t size)
    : m_data(static_cast<const unsigned char*>(data)),
      m_size(static_cast<DWORD>(size > UINT32_MAX ? UINT32_MAX : size)) {
    if (!m_data) m_size = 0;
}

DWORD ZFileImpMemory::Seek(LONG offset, ZFILE_SEEKFROM from) {
    if (!m_open) return 0xFFFFFFFFu;
    const int64_t base = from == ZFILE_BEGIN ? 0 : from == ZFILE_END ? m_size : m_pos;
    const int64_t target = base + offset;
    // As on a disk file, a position before the start fails and leaves the
    // position; one past the end is allowed (reads there give nothing).
    if (target < 0 || target > UINT32_MAX - 1) return 0xFFFFFFFFu;
    m_pos = static_cast<DWORD>(target);
    return m_pos;
}

DWORD ZFileImpMemory::Read(void* buffer, DWORD count) {
    if (!m_open || !buffer || m_pos >= m_size) return 0;
    const DWORD n = count < m_size - m_pos ? count : m_size - m_pos;
    memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return n;
}
