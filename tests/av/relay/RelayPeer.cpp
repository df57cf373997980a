/*
 * Stands in for the relay server on a background thread that polls the transport about once a
 * millisecond. Run first carries out the RepeatOrders and PingAll requests counted in atomics,
 * then hands each received packet to Handle. Handle registers users from hellos and answers
 * connect requests with orders built by Order. It forwards 'Q' packets to their named targets and
 * records comings and goings for WaitForArrivals. The user map is touched only on this thread; the
 * test thread sees only the atomic counters and the arrival list, which is guarded by
 * m_arrivalLock.
 */
#include "RelayPeer.h"

#include <chrono>

namespace dravel::test {

namespace {

// The top byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more does not
// shift into an int's sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Add32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Writes the 8-byte wire id: the address bytes as held in memory, the port low byte first, and two
// zero pad bytes.
void AddId(std::vector<uint8_t>& b, const PlayerID& id) {
    const auto* a = reinterpret_cast<const uint8_t*>(&id.binaryAddress);
    b.insert(b.end(), a, a + 4);
    b.push_back(static_cast<uint8_t>(id.port));
    b.push_back(static_cast<uint8_t>(id.port >> 8));
    b.push_back(0);
    b.push_back(0);
}
// Reads the address and port from AddId's layout and ignores the two pad bytes.
PlayerID WireId(const uint8_t* p) {
    PlayerID id;
    id.binaryAddress = static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
    id.port = static_cast<uint16_t>(p[4] | p[5] << 8);
    return id;
}

}  // namespace

// If Initialize fails, m_port stays 0. Otherwise it is the port the peer bound, taken from its own
// id, so endpoints can be pointed at it.
RelayPeer::RelayPeer(RelayScript script) : m_script(script), m_peer(CreateEnetPeer()) {
    m_peer->SetMTUSize(1200);
    if (m_peer->Initialize(32, 0, 5)) {
        m_peer->SetMaximumIncomingConnections(32);
        m_port = m_peer->GetInternalID(UNASSIGNED_PLAYER_ID).port;
    }
    // The thread starts only after the peer is set up, because Run uses it at once.
    m_thread = std::thread([this] { Run(); });
}

// Joining before Disconnect keeps Run from using the peer while it is being disconnected.
RelayPeer::~RelayPeer() {
    m_stop = true;
    m_thread.join();
    m_peer->Disconnect(0);
}

void RelayPeer::Run() {
    while (!m_stop) {
        // Several RepeatOrders calls between passes collapse into one round. Each ordered pair of
        // distinct users gets both an 'L' and an 'N'.
        if (const int requested = m_repeatRequests; requested > m_repeatsDone) {
            for (const auto& [user, u] : m_users) {
                for (const auto& [about, v] : m_users) {
                    if (user == about) continue;
                    Order(user, about, 'L');
                    Order(user, about, 'N');
                }
            }
            m_repeatsDone = requested;
        }
        // m_pingsSent is raised only after the pings are sent, and each Ping bumps m_unanswered
        // before it sends. PingsAnswered therefore cannot see zero outstanding before the round is
        // out.
        if (const int requested = m_pingRequests; requested > m_pingsSent) {
            for (const auto& [id, user] : m_users) Ping(id, user.seen);
            m_pingsSent = requested;
        }
        while (Packet* p = m_peer->Receive()) {
            Handle(p->playerId, p->data, p->length);
            m_peer->DeallocatePacket(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Appends under the lock and then wakes waiters, which re-check their condition over the whole
// list.
void RelayPeer::Record(const PlayerID& from, const uint8_t* data, size_t length) {
    {
        std::lock_guard<std::mutex> guard(m_arrivalLock);
        m_arrivals.push_back({from, std::vector<uint8_t>(data, data + length)});
    }
    m_arrived.notify_all();
}

// Returns the condition's final value, so it is false only when the watchdog expires first.
bool RelayPeer::WaitForArrivals(const std::function<bool(const std::vector<Arrival>&)>& done,
                                std::chrono::milliseconds watchdog) {
    std::unique_lock<std::mutex> guard(m_arrivalLock);
    return m_arrived.wait_for(guard, watchdog, [&] { return done(m_arrivals); });
}

void RelayPeer::SendTo(const PlayerID& id, const std::vector<uint8_t>& bytes, int reliability) {
    m_peer->Send(bytes.data(), static_cast<int>(bytes.size()), 1, reliability, 0, id, false);
}

// The ping is 'P', the user id and a zero word, 9 bytes, matching the length Handle counts as an
// answer.
void RelayPeer::Ping(uint32_t user, const PlayerID& to) {
    std::vector<uint8_t> ping = {'P'};
    Add32(ping, user);
    Add32(ping, 0);
    ++m_unanswered;
    SendTo(to, ping, RELIABLE);
}

// The order layout is the kind, the `about` id, then that user's seen and internal wire ids (1 + 4
// + 8 + 8 = 21 bytes), zero-padded to 29.
void RelayPeer::Order(uint32_t to, uint32_t about, char kind) {
    const User& target = m_users[to];
    const User& other = m_users[about];
    std::vector<uint8_t> b = {static_cast<uint8_t>(kind)};
    Add32(b, about);
    if (m_script.unreachableOrders) {
        const PlayerID nowhere{0x0200007Fu, 9};  // 127.0.0.2, discard port: nobody answers
        AddId(b, nowhere);
        AddId(b, nowhere);
    } else {
        AddId(b, other.seen);
        AddId(b, other.internal);
    }
    b.resize(29, 0);
    SendTo(target.seen, b, RELIABLE);
}

// Hellos, goodbyes and connection ends are recorded before any length check, so a malformed one
// still shows up in the arrivals.
void RelayPeer::Handle(const PlayerID& from, const uint8_t* d, size_t n) {
    if (n == 0) return;
    if (d[0] == 'H' || d[0] == 'J' || d[0] == ID_DISCONNECTION_NOTIFICATION || d[0] == ID_CONNECTION_LOST)
        Record(from, d, n);
    switch (d[0]) {
    case 'H':
        // A 13-byte hello is 'H', the user id and the user's internal wire id. A repeated id
        // replaces the entry. The reply is 'I' with the address the relay sees, followed by a
        // keep-alive request.
        if (n == 13) {
            m_users[Le32(d + 1)] = User{from, WireId(d + 5)};
            std::vector<uint8_t> reply = {'I'};
            AddId(reply, from);
            SendTo(from, reply, RELIABLE);
            Ping(Le32(d + 1), from);
        }
        break;
    case 'P':
        // Each 9-byte 'P' counts as the answer to one outstanding request.
        if (n == 9) {
            ++m_keepAliveAnswers;
            --m_unanswered;
        }
        break;
    case 'K':
    case 'M':
        if (n == 9) {
            const uint32_t user = Le32(d + 1), peer = Le32(d + 5);
            // A failed direct attempt ('K') gets plain orders; a request
            // after those ('M') gets orders with port guessing.
            const char kind = d[0] == 'M' || m_script.guessPorts ? 'N' : 'L';
            // Orders go out only when both ids are registered, one to each user about the other.
            if (m_users.count(user) && m_users.count(peer)) {
                Order(user, peer, kind);
                Order(peer, user, kind);
            }
        }
        break;
    case 'Q':
        // Example: a 49-byte payload arrives in 70 bytes. Each target word that is nonzero and
        // registered gets a copy, and each copy is counted.
        if (n >= 21 && Le32(d + 17) + 21 == n) {
            std::vector<uint8_t> copy(d, d + n);
            for (int i = 0; i < 3; ++i) {
                auto it = m_users.find(Le32(d + 5 + 4 * i));
                if (Le32(d + 5 + 4 * i) != 0 && it != m_users.end()) {
                    SendTo(it->second.seen, copy, UNRELIABLE_SEQUENCED);
                    ++m_relayed;
                }
            }
        }
        break;
    case ID_DISCONNECTION_NOTIFICATION:
    case ID_CONNECTION_LOST:
        // Only the first user whose seen address matches is removed; the loop breaks at once
        // because erase invalidates the iterator.
        for (auto it = m_users.begin(); it != m_users.end(); ++it) {
            if (it->second.seen == from) {
                m_users.erase(it);
                ++m_gone;
                break;
            }
        }
        break;
    case 'J':
        // A 5-byte 'J' drops the named id and is counted even when that id was not registered.
        if (n == 5) {
            m_users.erase(Le32(d + 1));
            ++m_leaves;
        }
        break;
    default: break;
    }
}

}  // namespace dravel::test
