// The ENet transport between two hosts on 127.0.0.1.
#include "transport/PeerInterface.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace dravel {
namespace {

struct Got {
    PlayerID from;
    std::vector<uint8_t> bytes;
};

class Host {
public:
    explicit Host(unsigned int attemptTimeoutMs = 0) : peer(CreateEnetPeer(attemptTimeoutMs)) {
        peer->SetMTUSize(1200);
        EXPECT_TRUE(peer->Initialize(9, 0, 5));
        peer->SetMaximumIncomingConnections(9);
        id = peer->GetInternalID(PlayerID{0x0100007Fu, 9});
    }
    void Drain() {
        while (Packet* p = peer->Receive()) {
            got.push_back({p->playerId, std::vector<uint8_t>(p->data, p->data + p->length)});
            peer->DeallocatePacket(p);
        }
    }
    int Count(uint8_t first) const {
        int n = 0;
        for (const Got& g : got) n += !g.bytes.empty() && g.bytes[0] == first;
        return n;
    }
    std::unique_ptr<PeerInterface> peer;
    PlayerID id;
    std::vector<Got> got;
};

// Services both hosts until `done` holds; the deadline is only a watchdog,
// longer than ENet's own 30 s time-out, so a loss reported only through it
// still counts.
bool PumpUntil(Host& a, Host& b, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        a.Drain();
        b.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(EnetPeer, ConnectSendLargeReliablePunchAndLoss) {
    Host a, b;
    ASSERT_EQ(b.id.binaryAddress, 0x0100007Fu);
    ASSERT_NE(b.id.port, 0);
    ASSERT_TRUE(a.peer->Connect("127.0.0.1", b.id.port));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.Count(ID_CONNECTION_REQUEST_ACCEPTED) && b.Count(ID_NEW_INCOMING_CONNECTION); }));
    EXPECT_EQ(a.got.front().from, b.id);

    // A key frame is several KB: well above the MTU, so ENet fragments it.
    std::vector<uint8_t> big(9000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    big[0] = 'T';
    ASSERT_TRUE(a.peer->Send(big.data(), static_cast<int>(big.size()), 1, RELIABLE_ORDERED, 0, b.id, false));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return b.Count('T') == 1; }));
    for (const Got& g : b.got) {
        if (g.bytes[0] == 'T') {
            EXPECT_EQ(g.bytes, big);
        }
    }
    // Not connected: nothing to send to.
    EXPECT_FALSE(a.peer->Send(big.data(), 10, 1, RELIABLE, 0, PlayerID{0x0100007Fu, 1}, false));

    const uint8_t punch[5] = {'R', 1, 0, 0, 0};
    ASSERT_TRUE(b.peer->AdvertiseSystem("127.0.0.1", a.id.port, punch, sizeof punch));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.Count(ID_ADVERTISE_SYSTEM) == 1; }));
    for (const Got& g : a.got) {
        if (g.bytes[0] != ID_ADVERTISE_SYSTEM) continue;
        EXPECT_EQ(g.bytes, (std::vector<uint8_t>{ID_ADVERTISE_SYSTEM, 'R', 1, 0, 0, 0}));
        EXPECT_EQ(g.from, b.id);
    }

    // B leaves: A hears it with B's PlayerID at offset 1.
    b.peer->Disconnect(50);
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.Count(ID_CONNECTION_LOST) + a.Count(ID_DISCONNECTION_NOTIFICATION) == 1; }));
    const Got& lost = a.got.back();
    ASSERT_EQ(lost.bytes.size(), 9u);
    const std::vector<uint8_t> where = {127, 0, 0, 1, static_cast<uint8_t>(b.id.port), static_cast<uint8_t>(b.id.port >> 8)};
    EXPECT_EQ(std::vector<uint8_t>(lost.bytes.begin() + 1, lost.bytes.begin() + 7), where);
}

// What was queued before a blocking disconnect still goes out, in order and
// before the disconnect: far more than ENet's send window holds is queued
// (so most of it is still waiting when Disconnect is called), and the other
// side is serviced meanwhile so it can acknowledge.
TEST(EnetPeer, BlockingDisconnectDeliversWhatWasQueuedFirst) {
    Host a, b;
    ASSERT_TRUE(a.peer->Connect("127.0.0.1", b.id.port));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.Count(ID_CONNECTION_REQUEST_ACCEPTED) && b.Count(ID_NEW_INCOMING_CONNECTION); }));
    constexpr int kPackets = 400;
    std::vector<uint8_t> bytes(1000);
    for (int i = 0; i < kPackets; ++i) {
        bytes[0] = 'S';
        bytes[1] = static_cast<uint8_t>(i);
        bytes[2] = static_cast<uint8_t>(i >> 8);
        ASSERT_TRUE(a.peer->Send(bytes.data(), static_cast<int>(bytes.size()), 1, RELIABLE_ORDERED, 0, b.id, false));
    }
    const uint8_t leave[5] = {'J', 1, 0, 0, 0};
    ASSERT_TRUE(a.peer->Send(leave, sizeof leave, 1, RELIABLE, 0, b.id, false));

    // B keeps servicing until A's Disconnect returns (its final acknowledgement
    // may need a resend); the watchdog only bounds a failure.
    std::atomic<bool> closed{false};
    std::thread closing([&] {
        a.peer->Disconnect(60 * 1000);
        closed = true;
    });
    const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!closed && std::chrono::steady_clock::now() < watchdog) {
        b.Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closing.join();

    std::vector<int> order;
    size_t lostAt = b.got.size();
    for (size_t i = 0; i < b.got.size(); ++i) {
        const std::vector<uint8_t>& g = b.got[i].bytes;
        if (g[0] == 'S') order.push_back(g[1] | g[2] << 8);
        if (g[0] == 'J') order.push_back(-1);
        if (g[0] == ID_CONNECTION_LOST && lostAt == b.got.size()) lostAt = i;
    }
    ASSERT_LT(lostAt, b.got.size()) << "the disconnect never arrived";
    ASSERT_EQ(order.size(), static_cast<size_t>(kPackets + 1));
    for (int i = 0; i < kPackets; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(order.back(), -1);
    EXPECT_EQ(b.got.back().bytes[0], ID_CONNECTION_LOST);
    EXPECT_EQ(b.Count(ID_CONNECTION_LOST), 1);
}

TEST(EnetPeer, CrossingConnectsGiveOneConnectionEachSide) {
    Host a, b;
    ASSERT_TRUE(a.peer->Connect("127.0.0.1", b.id.port));
    ASSERT_TRUE(b.peer->Connect("127.0.0.1", a.id.port));
    // A second attempt to an address already being tried starts nothing new.
    ASSERT_TRUE(a.peer->Connect("127.0.0.1", b.id.port));
    auto events = [](const Host& h) { return h.Count(ID_CONNECTION_REQUEST_ACCEPTED) + h.Count(ID_NEW_INCOMING_CONNECTION); };
    ASSERT_TRUE(PumpUntil(a, b, [&] { return events(a) >= 1 && events(b) >= 1; }));
    // Let both crossing handshakes finish, then check nothing more was reported.
    const uint8_t ping[1] = {'P'};
    ASSERT_TRUE(a.peer->Send(ping, 1, 1, RELIABLE_ORDERED, 0, b.id, false));
    ASSERT_TRUE(b.peer->Send(ping, 1, 1, RELIABLE_ORDERED, 0, a.id, false));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.Count('P') >= 1 && b.Count('P') >= 1; }));
    EXPECT_EQ(events(a), 1);
    EXPECT_EQ(events(b), 1);
}

TEST(EnetPeer, EstablishedConnectionsAreCappedButAttemptsAreNot) {
    Host server;
    server.peer->SetMaximumIncomingConnections(2);
    std::vector<std::unique_ptr<Host>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Host>());
        ASSERT_TRUE(clients.back()->peer->Connect("127.0.0.1", server.id.port));
    }
    Host& last = *clients.back();
    auto accepted = [&] {
        int n = 0;
        for (auto& c : clients) n += c->Count(ID_CONNECTION_REQUEST_ACCEPTED);
        return n;
    };
    auto lost = [&] {
        int n = 0;
        for (auto& c : clients) n += c->Count(ID_CONNECTION_LOST);
        return n;
    };
    ASSERT_TRUE(PumpUntil(server, last, [&] {
        for (auto& c : clients) c->Drain();
        return server.Count(ID_NEW_INCOMING_CONNECTION) == 2 && accepted() == 3 && lost() == 1;
    }));
    EXPECT_EQ(server.Count(ID_NEW_INCOMING_CONNECTION), 2);
}

// A UDP port on 127.0.0.1 that is held but never answers: an attempt to
// connect there can only fail.
class DeadPort {
public:
    DeadPort() {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port = ntohs(a.sin_port);
        }
    }
    ~DeadPort() {
        if (fd >= 0) ::close(fd);
    }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    int fd = -1;
    unsigned short port = 0;
};

// Port guessing fires many attempts that mostly fail. A failed attempt must
// not be reported as a lost connection (the endpoint would reset the peer
// and start guessing over), must free its pending slot, and must not
// disturb an established connection's traffic.
TEST(EnetPeer, FailedAttemptsAreNotLossesAndLoseNothing) {
    Host a(200), b;
    // B connects to A, so the only attempts of A's (which fail fast) are
    // the ones meant to fail.
    ASSERT_TRUE(b.peer->Connect("127.0.0.1", a.id.port));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return a.Count(ID_NEW_INCOMING_CONNECTION) && b.Count(ID_CONNECTION_REQUEST_ACCEPTED); }));

    // Fill every pending slot (40) with attempts that cannot succeed.
    std::vector<std::unique_ptr<DeadPort>> first, second;
    for (int i = 0; i < 80; ++i) {
        (i < 40 ? first : second).push_back(std::make_unique<DeadPort>());
        ASSERT_NE((i < 40 ? first : second).back()->port, 0);
    }
    for (auto& dead : first) ASSERT_TRUE(a.peer->Connect("127.0.0.1", dead->port));
    EXPECT_FALSE(a.peer->Connect("127.0.0.1", second.front()->port)) << "the pending attempts are capped";

    // While they run out, B sends a stream of reliable messages. Each slot a
    // failed attempt frees takes one attempt of a second batch, so once the
    // whole second batch has started, every attempt of the first has ended.
    const int kMessages = 50;
    for (int i = 0; i < kMessages; ++i) {
        const uint8_t message[4] = {'T', static_cast<uint8_t>(i), 0, 0};
        ASSERT_TRUE(b.peer->Send(message, sizeof message, 1, RELIABLE_ORDERED, 0, a.id, false));
    }
    size_t started = 0;
    ASSERT_TRUE(PumpUntil(a, b, [&] {
        while (started < second.size() && a.peer->Connect("127.0.0.1", second[started]->port)) ++started;
        return started == second.size() && a.Count('T') == kMessages;
    })) << started << " attempts of the second batch started, " << a.Count('T') << " messages arrived";

    // Nothing was reported lost, and the stream arrived whole and in order.
    EXPECT_EQ(a.Count(ID_CONNECTION_LOST), 0);
    EXPECT_EQ(a.Count(ID_DISCONNECTION_NOTIFICATION), 0);
    std::vector<int> order;
    for (const Got& g : a.got) {
        if (g.bytes.size() == 4 && g.bytes[0] == 'T') order.push_back(g.bytes[1]);
    }
    std::vector<int> expected(kMessages);
    for (int i = 0; i < kMessages; ++i) expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(order, expected);

    // The established connection is still up both ways.
    const uint8_t back[2] = {'O', 1};
    ASSERT_TRUE(a.peer->Send(back, sizeof back, 0, RELIABLE, 0, b.id, false));
    ASSERT_TRUE(PumpUntil(a, b, [&] { return b.Count('O') == 1; }));
    EXPECT_EQ(b.Count(ID_CONNECTION_LOST), 0);
}

}  // namespace
}  // namespace dravel
