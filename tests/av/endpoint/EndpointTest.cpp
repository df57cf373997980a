// The endpoint's dispatch of server and peer packets, on the scripted transport.
#include "EndpointFixture.h"

namespace dravel::test {
namespace {

TEST_F(EndpointTest, StartsOnlyOnTheRelaysHelloReply) {
    // The connection to the relay was asked for at creation.
    EXPECT_EQ(m_transport.script->TakeConnects(), (std::vector<Endpoint>{{"127.0.0.1", 9000}}));
    EXPECT_FALSE(m_mgr.IsLocalStart());

    Inject(kServer, {16});
    EXPECT_FALSE(m_mgr.IsLocalStart());
    auto sent = m_transport.script->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    Bytes hello = {'H'};
    Put32(hello, kLocalId);
    PutId(hello, m_transport.script->internal);
    hello[11] = hello[12] = 0;
    EXPECT_EQ(sent[0].bytes, hello);
    EXPECT_EQ(sent[0].to, kServer);
    EXPECT_EQ(sent[0].priority, 0);
    EXPECT_EQ(sent[0].reliability, 2);

    // A reply from anyone else, or of another length, is not the relay's.
    Inject(Loopback(9, 9000), Reply(Loopback(9, 1)));
    Bytes longer = Reply(kOwnExternal);
    longer.push_back(0);
    Inject(kServer, longer);
    EXPECT_FALSE(m_mgr.IsLocalStart());
    Inject(kServer, Reply(kOwnExternal));
    EXPECT_TRUE(m_mgr.IsLocalStart());
    EXPECT_EQ(m_local->ExternalId(), kOwnExternal);

    // A second CreateLocal gives the same window and connects nothing.
    char server[] = "127.0.0.1";
    EXPECT_EQ(m_mgr.CreateLocal(TestInstance(), m_parent, RECT{0, 0, 10, 10}, 99, server, 9000), m_localWnd);
    EXPECT_TRUE(m_transport.script->TakeConnects().empty());
}

TEST_F(EndpointTest, KeepAliveAnsweredOnlyForUsFromTheRelay) {
    Start();
    struct Case { const char* name; PlayerID from; Bytes packet; bool answered; };
    const Case cases[] = {
        {"ours", kServer, Short('P', kLocalId, 0), true},
        {"another id", kServer, Short('P', kLocalId + 1, 0), false},
        {"not the relay", Loopback(5, 9000), Short('P', kLocalId, 0), false},
        {"short", kServer, Bytes{'P', kLocalId, 0, 0, 0, 0, 0, 0}, false},
        {"long", kServer, Bytes{'P', kLocalId, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const DWORD before = GetTickCount();
        Inject(c.from, c.packet);
        const DWORD after = GetTickCount();
        auto sent = m_transport.script->TakeSent();
        ASSERT_EQ(sent.size(), c.answered ? 1u : 0u) << c.name;
        if (!c.answered) continue;
        EXPECT_EQ(sent[0].bytes.size(), 9u);
        EXPECT_EQ(sent[0].bytes[0], 'P');
        EXPECT_EQ(Read32(sent[0].bytes, 1), kLocalId);
        // The answer carries the tick count of when it was made.
        EXPECT_GE(Read32(sent[0].bytes, 5), before);
        EXPECT_LE(Read32(sent[0].bytes, 5), after);
        EXPECT_EQ(sent[0].priority, 1);
        EXPECT_EQ(sent[0].reliability, 2);
    }
}

TEST_F(EndpointTest, PortGuessingOrderMakesElevenConnects) {
    Start();
    struct Case { uint16_t port; std::vector<uint16_t> ports; };
    const Case cases[] = {
        {5000, {5000, 5001, 5003, 5006, 5010, 5015, 5021, 5028, 5036, 5045}},
        {65530, {65530, 65531, 65533, 0, 4, 9, 15, 22, 30, 39}},  // 16-bit wrap
    };
    uint32_t peer = 20;
    for (const Case& c : cases) {
        ASSERT_NE(AddPeer(peer), nullptr);
        const PlayerID internal = Loopback(3, 6000);
        Inject(kServer, Order('N', peer, Loopback(2, c.port), internal));
        std::vector<Endpoint> expected;
        for (uint16_t p : c.ports) expected.push_back({"127.0.0.2", p});
        expected.push_back({"127.0.0.3", 6000});
        EXPECT_EQ(m_transport.script->TakeConnects(), expected) << c.port;
        EXPECT_EQ(m_local->Group()->StateOf(peer), 2);
        ++peer;
    }
    // Wrong lengths, or not from the relay, order nothing.
    ASSERT_NE(AddPeer(30), nullptr);
    for (size_t length : {28u, 30u}) {
        Bytes b = Order('N', 30, Loopback(2, 5000), Loopback(3, 6000));
        b.resize(length, 0);
        Inject(kServer, b);
    }
    Inject(Loopback(2, 5000), Order('N', 30, Loopback(2, 5000), Loopback(3, 6000)));
    Inject(Loopback(2, 5000), Order('L', 30, Loopback(2, 5000), Loopback(3, 6000)));
    EXPECT_TRUE(m_transport.script->TakeConnects().empty());
    EXPECT_EQ(m_local->Group()->StateOf(30), 1);
}

TEST_F(EndpointTest, ConnectOrderTriesTheLanAddressBehindTheSameNat) {
    Start();
    ASSERT_NE(AddPeer(20), nullptr);
    ASSERT_NE(AddPeer(21), nullptr);
    // Same external address as ours: straight to the peer's internal address.
    Inject(kServer, Order('L', 20, PlayerID{kOwnExternal.binaryAddress, 40001}, Loopback(3, 6000)));
    EXPECT_EQ(m_transport.script->TakeConnects(), (std::vector<Endpoint>{{"127.0.0.3", 6000}}));
    EXPECT_TRUE(m_transport.script->TakeSent().empty());
    // Another NAT: punch both addresses and ask the relay for a connection.
    Inject(kServer, Order('L', 21, Loopback(4, 7000), Loopback(5, 7001)));
    EXPECT_TRUE(m_transport.script->TakeConnects().empty());
    auto sent = m_transport.script->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, Short('M', kLocalId, 21));
    std::lock_guard<std::mutex> g(m_transport.script->lock);
    ASSERT_EQ(m_transport.script->punches.size(), 4u);
    EXPECT_EQ(m_transport.script->punches[2].first, (Endpoint{"127.0.0.4", 7000}));
    EXPECT_EQ(m_transport.script->punches[3].first, (Endpoint{"127.0.0.5", 7001}));
    EXPECT_EQ(m_transport.script->punches[3].second, (Bytes{'R', kLocalId, 0, 0, 0}));
}

TEST_F(EndpointTest, LostConnectionResetsThePeerAndAConnectTellsTheModule) {
    Start();
    ASSERT_NE(AddPeer(20), nullptr);
    const PlayerID external = Loopback(2, 5000), internal = Loopback(3, 6000);
    Inject(kServer, Order('N', 20, external, internal));
    m_transport.script->TakeConnects();
    Inject(internal, {18});
    EXPECT_TRUE(m_mgr.IsPeerStart(20));
    EXPECT_EQ(TakeNotices(), (std::vector<UINT_PTR>{11 * 1000 + 20}));
    // A connect from an address nobody was given changes nothing.
    Inject(Loopback(9, 1), {16});
    EXPECT_TRUE(TakeNotices().empty());

    // Lost: the PlayerID at data offset 1 names the peer.
    Bytes lost = {29};
    PutId(lost, internal);
    Inject(Loopback(9, 1), lost);
    EXPECT_FALSE(m_mgr.IsPeerStart(20));
    EXPECT_EQ(m_local->Group()->StateOf(20), 1);
    // Back in state 1 with fresh counters: the next check asks directly again.
    m_local->RunConnectionCheck();
    auto sent = m_transport.script->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, Short('K', kLocalId, 20));
    EXPECT_EQ(m_transport.script->TakeConnects().size(), 2u);
}

}  // namespace
}  // namespace dravel::test
