// The 16-byte serial block a lobby's main server hands the user with his
// data (the 2.9 form of the user data), as one book shared by the main and
// the game server of that lobby: the main server writes a new block at
// every login, and the game server takes a room login that carries a block
// only with the one last handed to that user. The servers answer on their
// own threads, so the book locks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace vpeer {

using Serial = std::array<uint8_t, 16>;

class SerialBook {
public:
    // A block of this login's own for `userId` (never all zero, never one
    // handed out before), which becomes his current one.
    Serial Issue(uint32_t userId);
    // Makes `serial` the user's current block, as a main server would have:
    // for a test that stands in for the main server.
    void Set(uint32_t userId, const Serial& serial);
    // The user's current block; all zero when none was handed out (his data
    // came in a form without one).
    Serial Current(uint32_t userId) const;

    // A book in which `userId` already holds `serial`.
    static std::shared_ptr<SerialBook> Holding(uint32_t userId, const Serial& serial);

private:
    mutable std::mutex m_lock;
    std::map<uint32_t, Serial> m_current;
    uint32_t m_logins = 0;
};

}  // namespace vpeer
