// The audio/video relay server's side, as a test peer on 127.0.0.1: it
// registers users by their hello ('H' -> 'I' with the address it sees),
// asks each for a keep-alive ('P'), answers 'K' with connect orders to both
// users ('L', or 'N' when told to guess ports) and 'M' with 'N' orders, forwards 'Q' to the
// targets it names, and forgets a user on 'J'. Hellos, goodbyes and ends of
// connections are kept in arrival order for tests to wait on. Packets are
// read and written from their byte layouts here, apart from the library's
// own code.
#pragma once

#include "transport/PeerInterface.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

// A message that matters to a user's coming and going, as it arrived: a
// hello, a goodbye (whatever its length), or the end of the connection
// (the transport's 9-byte notice).
struct Arrival {
    PlayerID from;
    std::vector<uint8_t> bytes;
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
    // Blocks until `done` holds over the arrivals so far, in the order the
    // relay handled them; it is asked again at each new one. False when the
    // watchdog ends first.
    bool WaitForArrivals(const std::function<bool(const std::vector<Arrival>&)>& done,
                         std::chrono::milliseconds watchdog = std::chrono::seconds(60));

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
    void Record(const PlayerID& from, const uint8_t* data, size_t length);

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
    std::mutex m_arrivalLock;
    std::condition_variable m_arrived;
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

}  // namespace dravel::test
