// Cuts the lobby byte stream into messages.
//
// The receive thread reads as much as the socket holds into the framer's
// buffer (one recv for many small messages), then takes the messages out one
// by one, in order, each unscrambled in place:
//   - fewer than 4 bytes buffered: wait for more;
//   - a head announcing more than MAX_MSG_SIZE bytes: the stream is bad and
//     the connection ends;
//   - a head announcing 4 bytes or fewer: a head-only message of 4 bytes;
//   - otherwise wait until the announced size is buffered, then unscramble
//     bytes 4 and up.
// A message handed out stays valid until the next call of any member.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ZNet2 {

class OSTRELNET21_API MsgFramer {
public:
    enum class Status { NeedMore, Message, TooLong };

    // capacity: bytes buffered at most; at least 2 * MAX_MSG_SIZE. The
    // default takes a burst of small messages in few reads.
    explicit MsgFramer(size_t capacity = 65536);
    MsgFramer(const MsgFramer&) = delete;
    MsgFramer& operator=(const MsgFramer&) = delete;

    // Where the next read goes, and how much fits there. Always at least
    // MAX_MSG_SIZE bytes, so a whole message can arrive in one read.
    uint8_t* WritePtr();
    size_t WriteSpace();
    // Records n bytes just written at WritePtr (n <= WriteSpace()).
    void Commit(size_t n);
    // Copies bytes in (tests, fuzzing); returns how many fit.
    size_t Feed(const uint8_t* data, size_t n);

    // The next complete message, or why there is none. On Message, *msg and
    // *len describe it and it is consumed.
    Status Next(uint8_t** msg, int* len);
    // True when Next would answer without more bytes: a complete message, or
    // a head announcing too much, is buffered.
    bool Ready() const;

    size_t Buffered() const { return m_end - m_begin; }
    // Drops everything buffered.
    void Reset() { m_begin = m_end = 0; }

private:
    void Compact();
    // The size the buffered head announces (4 for a head-only message), or
    // 0 with fewer than 4 bytes buffered.
    int HeadSize() const;

    size_t m_capacity;
    std::unique_ptr<uint8_t[]> m_buf;
    size_t m_begin = 0;
    size_t m_end = 0;
};

}  // namespace ZNet2
