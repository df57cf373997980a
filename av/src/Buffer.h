// CBuffer: a locked ring of records, each carrying its own length as a u32
// at offset 4 (the media header's total length). A record never wraps: one
// that does not fit the tail goes to the block start, and a 0 in the tail's
// length word (when the tail has room for it) tells the reader to follow.
#pragma once

#include "DravelApi.h"  // DRAVEL_API below: exported only for the library's tests and fuzzer

#include "platform/Kernel.h"

#include <cstddef>
#include <cstdint>

namespace dravel {

// A record longer than this is consumed but not handed out.
constexpr uint32_t kMaxTakenRun = 1232895;
// The copy buffers that takes copy into.
constexpr size_t kCopyBufferSize = 1232896;

class DRAVEL_API CBuffer {
public:
    CBuffer();
    virtual ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    // Allocates and zeroes the block; false when that fails.
    bool Create(uint32_t capacity);
    // Appends a record of `length` bytes whose offset-4 word says `length`;
    // false when it is shorter than that word's 8 bytes, says another
    // length, or has no contiguous room.
    bool Put(const void* record, uint32_t length);
    // Takes the next record into `copy` (kCopyBufferSize bytes) and returns
    // its length: 0 when there is none, or when it was too long to hand out.
    // `consumed` (optional) gets the bytes the ring gave back.
    uint32_t Take(uint8_t* copy, uint32_t* consumed = nullptr);
    void Free();

    uint32_t Used();
    uint32_t Capacity() const { return m_capacity; }

private:
    CRITICAL_SECTION m_lock;
    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_used = 0;
    uint32_t m_lastTaken = 0;
};

}  // namespace dravel
