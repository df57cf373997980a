// The audio/video relay server's side, as a test peer on 127.0.0.1: it
// registers users by their hello ('H' -> 'I' with the address it sees),
// asks each for a keep-alive ('P'), answers 'K' with connect orders to both
// users ('L', or 'N' when told to guess ports) and 'M' with 'N' orders, forwards 'Q' to the
// targets it names, and forgets a user on 'J'. Packets are read and written
// from their byte layouts here, apart from the library's own code.
#pragma once

#include "transport/PeerInterface.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dravel::test {

struct RelayScript {
    // Answer 'K' with 'N' too.
    bool guessPorts = false;
    // Orders name addresses where nobody answers (127.0.0.2, a dead port), so
    // direct connections fail and the endpoints fall back to relaying.
    bool unreachableOrders = false;
};

class RelayPeer {
public:
    explicit RelayPeer(RelayScript script);
    ~RelayPeer();
    RelayPeer(const RelayPeer&) = delete;
    RelayPeer& operator=(const RelayPeer&) = delete;

    uint16_t Port() const { return m_port; }
    int Relayed() const { return m_relayed; }
    int KeepAliveAnswers() const { return m_keepAliveAnswers; }
    int Leaves() const { return m_leaves; }
    // Users whose connection closed or was lost.
    int Gone() const { return m_gone; }
    // Asks the relay's thread to answer once more as if every user had just
    // asked for a connection to every other: a late answer, both kinds.
    void RepeatOrders() { ++m_repeatRequests; }
    // Asks the relay's thread to send every registered user a keep-alive
    // request; returns the ticket PingsAnswered takes.
    int PingAll() { return ++m_pingRequests; }
    // The pings of `ticket` went out and every keep-alive request sent so far
    // has its answer. Each side handles its reliable packets in order, so
    // then the relay has handled all a user sent before answering, and the
    // user all the relay sent before the ping.
    bool PingsAnswered(int ticket) const { return m_pingsSent >= ticket && m_unanswered == 0; }

private:
    struct User {
        PlayerID seen;
        PlayerID internal;
    };
    void Run();
    void Handle(const PlayerID& from, const uint8_t* data, size_t length);
    void Order(uint32_t to, uint32_t about, char kind);
    void SendTo(const PlayerID& id, const std::vector<uint8_t>& bytes, int reliability);
    void Ping(uint32_t user, const PlayerID& to);

    RelayScript m_script;
    std::unique_ptr<PeerInterface> m_peer;
    uint16_t m_port = 0;
    std::map<uint32_t, User> m_users;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_relayed{0};
    std::atomic<int> m_keepAliveAnswers{0};
    std::atomic<int> m_leaves{0};
    std::atomic<int> m_gone{0};
    std::atomic<int> m_repeatRequests{0};
    std::atomic<int> m_repeatsDone{0};
    std::atomic<int> m_pingRequests{0};
    std::atomic<int> m_pingsSent{0};
    std::atomic<int> m_unanswered{0};
    std::thread m_thread;
};

}  // namespace dravel::test
