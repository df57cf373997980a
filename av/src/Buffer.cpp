/*
 * Keeps records of varying length in one fixed circular byte array, and each method holds the
 * critical section for its whole run. Each record holds its own total length in bytes 4-7. Put
 * stores a record whole and never splits it across the end: when the tail is too short, Put skips
 * it and marks the skip with a zero length word if the tail has room for one. Take recognizes the
 * same skip and counts the skipped tail as consumed. Create must be called before Put and Take.
 */
#include "Buffer.h"

#include "AVPacket.h"

#include <cstdlib>
#include <cstring>

namespace dravel {

CBuffer::CBuffer() { InitializeCriticalSection(&m_lock); }

CBuffer::~CBuffer() {
    Free();
    DeleteCriticalSection(&m_lock);
}

bool CBuffer::Create(uint32_t capacity) {
    EnterCriticalSection(&m_lock);
    std::free(m_data);
    // calloc zeroes the storage. A capacity of 0, or a failed allocation, leaves no storage, and
    // Put and Take then refuse everything.
    m_data = capacity ? static_cast<uint8_t*>(std::calloc(capacity, 1)) : nullptr;
    m_capacity = m_data ? capacity : 0;
    m_write = m_read = m_used = m_lastTaken = 0;
    const bool ok = m_data != nullptr;
    LeaveCriticalSection(&m_lock);
    return ok;
}

void CBuffer::Free() {
    EnterCriticalSection(&m_lock);
    std::free(m_data);
    m_data = nullptr;
    m_capacity = m_write = m_read = m_used = m_lastTaken = 0;
    LeaveCriticalSection(&m_lock);
}

uint32_t CBuffer::Used() {
    EnterCriticalSection(&m_lock);
    const uint32_t used = m_used;
    LeaveCriticalSection(&m_lock);
    return used;
}

bool CBuffer::Put(const void* record, uint32_t n) {
    // The reader finds each record's end from its own length word, so a
    // record that cannot say its length truthfully is refused here.
    if (!record || n < 8 || GetU32(static_cast<const uint8_t*>(record) + 4) != n) return false;
    EnterCriticalSection(&m_lock);
    bool ok = false;
    uint32_t advance = n;
    uint32_t at = m_write;
    if (m_data && m_capacity - m_used >= n) {
        // Free space runs from m_write to the end and then from 0 to m_read. Equal and non-empty
        // means full: that case goes to the else branch, where m_read - m_write is 0.
        if (m_write >= m_read && !(m_write == m_read && m_used != 0)) {
            const uint32_t tail = m_capacity - m_write;
            if (tail >= n) {
                ok = true;
            } else if (m_read >= n) {
                // A length word fits only if tail > 7; Take treats remain < 8 as a skip on its
                // own. Example: capacity 100, write 90, read 40, n 20: tail 10, marker at 94,
                // advance 30, and m_write becomes 20.
                if (tail > 7) PutU32(m_data + m_write + 4, 0);
                at = 0;
                advance = n + tail;
                ok = true;
            }
        } else if (m_read - m_write >= n) {
            ok = true;
        }
    }
    if (ok) {
        std::memcpy(m_data + at, record, n);
        m_write = static_cast<uint32_t>((uint64_t{m_write} + advance) % m_capacity);
        m_used += advance;
    }
    LeaveCriticalSection(&m_lock);
    return ok;
}

uint32_t CBuffer::Take(uint8_t* copy, uint32_t* consumedOut) {
    if (consumedOut) *consumedOut = 0;
    EnterCriticalSection(&m_lock);
    uint32_t start = 0, length = 0, consumed = 0;
    bool found = false;
    if (m_data && m_used >= 8) {
        const uint32_t remain = m_capacity - m_read;
        if (m_read < m_write) {
            start = m_read;
            found = true;
        } else if (remain < 8 || GetU32(m_data + m_read + 4) == 0) {
            // The tail was skipped by the writer: the record is at the start.
            if (m_write >= 8) {
                start = 0;
                consumed = remain;
                found = true;
            }
        } else {
            start = m_read;
            found = true;
        }
        if (found) {
            length = GetU32(m_data + start + 4);
            consumed += length;
            // Guard: every record went in through Put, so this holds unless
            // memory was overwritten; start over rather than read astray.
            if (length < 8 || start + uint64_t{length} > m_capacity || consumed > m_used) {
                m_write = m_read = m_used = 0;
                found = false;
            }
        }
    }
    uint32_t result = 0;
    if (found) {
        m_lastTaken = start;
        m_read = static_cast<uint32_t>((uint64_t{m_read} + consumed) % m_capacity);
        m_used -= consumed;
        // A run longer than kMaxTakenRun is consumed but not copied, and the call returns 0. So
        // `copy` needs room for kMaxTakenRun bytes, and consumedOut still reports the bytes
        // dropped.
        if (consumed <= kMaxTakenRun) {
            if (copy) std::memcpy(copy, m_data + start, length);
            result = length;
        }
        if (consumedOut) *consumedOut = consumed;
    }
    LeaveCriticalSection(&m_lock);
    return result;
}

}  // namespace dravel
