// A game server that floods the room when the benchmark says so. The test
// peers' game personality (vpeer::GameScript) answers the room's login,
// then the room's other users arrive one by one (a user list message
// holds a few dozen at most); from then on the server's thread carries out the benchmark's orders one
// at a time: users arriving and then leaving, or room chat lines, each at
// its rate, paced on the real clock in 10 ms slices (a slice's messages
// go out in one write, as a busy server's would). Every order ends with
// one more arrival, the order's marker user, which stays: once the
// client's table holds it, the client has taken in every message of the
// order before it.
//
// The messages are written from their byte layouts by the test peers'
// wire helpers, never with the client's encoders.
#pragma once

#include "GameServerScript.h"
#include "LobbyServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class FloodPeer {
public:
    using Clock = std::chrono::steady_clock;

    // `options.users` come with the login, `roomUsers` right after it.
    FloodPeer(const vpeer::GameOptions& options, std::vector<vpeer::UserRec> roomUsers);
    // Ends the order loop, then the server.
    ~FloodPeer();
    FloodPeer(const FloodPeer&) = delete;
    FloodPeer& operator=(const FloodPeer&) = delete;

    uint16_t Port() const { return m_server ? m_server->Port() : 0; }

    // `count` users (ids from `firstId`) arrive at `perSecond`, each
    // leaving `staySeconds` after it came (so the room holds at most
    // perSecond x staySeconds of them: the client's table has a cap);
    // then the marker user `marker` arrives.
    void UserFlood(uint32_t firstId, int count, int perSecond, double staySeconds, uint32_t marker);
    // `count` room chat lines at `perSecond`, spoken in turn by `speakers`
    // (users the room knows); then the marker user arrives.
    void ChatFlood(const std::vector<uint32_t>& speakers, int count, int perSecond, uint32_t marker);

    // Whether the last order is over, and when its last write ended (or
    // failed). False while an order runs or waits.
    bool Sent(Clock::time_point* at = nullptr);
    // Whether every message of the last order was written (false when the
    // client ended the connection).
    bool SentWhole();
    // How long the last order's writing took, in seconds.
    double SendingSeconds();

private:
    // A flood: its messages (plain) with their times in seconds from its
    // start, in order of time.
    struct Order {
        std::vector<std::pair<double, vpeer::Bytes>> messages;
        uint32_t marker = 0;
    };
    void Add(Order order);

    void OnMessage(vpeer::PeerConn& conn, const vpeer::Bytes& msg);
    void RunOrders(vpeer::PeerConn& conn);
    bool Paced(vpeer::PeerConn& conn, const Order& order);

    vpeer::LobbyServer::Script m_game;
    const std::vector<vpeer::UserRec> m_roomUsers;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Order> m_orders;
    bool m_quit = false;
    bool m_sent = false;
    bool m_whole = false;
    Clock::time_point m_sentAt;
    double m_sendingSeconds = 0;
    std::unique_ptr<vpeer::LobbyServer> m_server;
};
