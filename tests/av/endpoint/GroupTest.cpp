// The peer group: connection check counters, relaying, sending order and
// sender checks, on the scripted transport.
#include "EndpointFixture.h"

#include <set>

namespace dravel::test {
namespace {

// Drives the peer group through the fixture's scripted transport: injected relay orders and peer
// packets move each peer through its connection states, RunConnectionCheck advances the punching
// and port-guessing counters, and SendRound turns queued frames into direct sends or 'Q' relay
// packets, which the tests read back with TakeSent and TakeConnects. Record builds a 'T' frame
// with a chosen payload size, AddRelayed brings a list of peers to the relayed state and drains
// the traffic that took, and SentRelays parses each relayed 'Q' into its payload kind and targets.
// Every test calls Start first, and looped tests that need a fresh group close all peers between
// cases. Draining both logs before each measured step keeps earlier traffic out of the counts.
Bytes Record(uint32_t sender, size_t payload) {
    // The header is four fixed bytes followed by four 32-bit fields, and the first field counts
    // the whole record: a 300-byte payload gives a length of 320.
    Bytes r = {'T', 0, 1, 0};
    Put32(r, static_cast<uint32_t>(20 + payload));
    Put32(r, 2);
    // The sender id sits at offset 12; the fields around it are fixed values that no test varies.
    Put32(r, sender);
    Put32(r, 0);
    // The payload is one repeated byte, so only its size matters to the group.
    r.resize(20 + payload, 0x6B);
    return r;
}

class GroupTest : public EndpointTest {
protected:
    // A peer the relay ordered to a different NAT; 11 checks make it relayed.
    void AddRelayed(const std::vector<uint32_t>& ids) {
        // Each peer gets an 'L' order from the relay with external and internal loopback hosts
        // taken from its id, so no two peers share an address.
        for (uint32_t id : ids) {
            ASSERT_NE(AddPeer(id), nullptr);
            Inject(kServer, Order('L', id, Loopback(static_cast<uint8_t>(id), 5000), Loopback(static_cast<uint8_t>(id), 6000)));
        }
        // The checks run after all peers are ordered, so every listed peer advances together; the
        // counter test shows that the eleventh check is the one that marks a peer started.
        for (int i = 0; i < 11; ++i) m_local->RunConnectionCheck();
        for (uint32_t id : ids) ASSERT_TRUE(m_mgr.IsPeerStart(id)) << id;
        // Draining both logs lets callers count only the traffic caused after the peers are
        // relayed.
        m_transport.script->TakeSent();
        m_transport.script->TakeConnects();
    }
    // The targets of each 'Q' sent, grouped by the payload's kind.
    std::vector<std::pair<char, std::vector<uint32_t>>> SentRelays() {
        std::vector<std::pair<char, std::vector<uint32_t>>> out;
        // TakeSent empties the log, so every packet sent since the last drain must be a relay
        // packet or the expectations fail.
        for (const SentRecord& s : m_transport.script->TakeSent()) {
            EXPECT_EQ(s.bytes[0], 'Q');
            EXPECT_EQ(s.to, kServer);
            EXPECT_EQ(s.reliability, 1);
            EXPECT_EQ(Read32(s.bytes, 1), kLocalId);
            // The 32-bit length at offset 17 counts only the carried payload, which starts at
            // offset 21, after the 'Q', the sender and three target slots.
            EXPECT_EQ(Read32(s.bytes, 17) + 21, s.bytes.size());
            std::vector<uint32_t> targets;
            // Up to three target ids sit at offsets 5, 9 and 13; a zero slot is unused and is left
            // out.
            for (int i = 0; i < 3; ++i) {
                if (uint32_t t = Read32(s.bytes, 5 + 4 * i)) targets.push_back(t);
            }
            // The first byte of the carried payload tells a format ('S') apart from a frame.
            out.push_back({static_cast<char>(s.bytes[21]), targets});
        }
        return out;
    }
};

TEST_F(GroupTest, CountersAndPortGuessesThroughTheStates) {
    Start();
    ASSERT_NE(AddPeer(20), nullptr);
    const PlayerID external = Loopback(2, 5000), internal = Loopback(3, 6000);
    // Peer 20 is first ordered to port-guess; the loss report below then returns it to state 1, so
    // the measured rounds start their attempt counts afresh.
    Inject(kServer, Order('N', 20, external, internal));
    Bytes lost = {21};
    PutId(lost, external);
    Inject(external, lost);  // back to state 1, addresses kept
    m_transport.script->TakeConnects();
    m_transport.script->TakeSent();

    // The offsets are running sums: attempt c tries external port 5000 + c(c+1)/2, so the tenth
    // attempt of a round reaches port 5045.
    const uint16_t offsets[] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 45};
    // State 1: ten direct rounds of 'K' with 1..10 attempts, then silence.
    for (int round = 1; round <= 11; ++round) {
        m_local->RunConnectionCheck();
        auto sent = m_transport.script->TakeSent();
        auto connects = m_transport.script->TakeConnects();
        // An eleventh round sends and connects nothing at all.
        if (round == 11) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(connects.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << round;
        EXPECT_EQ(sent[0].bytes, Short('K', kLocalId, 20));
        // Round r makes r attempts, each connecting to the guessed external port and then to the
        // unchanged internal address, which gives 2r connects in that order.
        ASSERT_EQ(connects.size(), 2u * round) << round;
        for (int c = 0; c < round; ++c) {
            EXPECT_EQ(connects[2 * c], (Endpoint{"127.0.0.2", static_cast<uint16_t>(5000 + offsets[c])}));
            EXPECT_EQ(connects[2 * c + 1], (Endpoint{"127.0.0.3", 6000}));
        }
    }
    // The relay orders it (another NAT): eleven rounds of 'M' with 0..10
    // attempts, then it is relayed and the module hears it connected.
    Inject(kServer, Order('L', 20, external, internal));
    m_transport.script->TakeSent();
    TakeNotices();
    // Here the count starts at zero: the first 'M' round makes no connect attempt, and the
    // eleventh check (round 10) is the one that marks the peer started.
    for (int round = 0; round <= 11; ++round) {
        m_local->RunConnectionCheck();
        auto sent = m_transport.script->TakeSent();
        auto connects = m_transport.script->TakeConnects();
        // Once the peer is relayed, a further check sends no 'M'; connects are not checked in this
        // round.
        if (round == 11) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << round;
        EXPECT_EQ(sent[0].bytes, Short('M', kLocalId, 20));
        EXPECT_EQ(connects.size(), 2u * round) << round;
        EXPECT_EQ(m_mgr.IsPeerStart(20), round == 10) << round;
    }
    // Exactly one notice arrives over all twelve checks.
    EXPECT_EQ(TakeNotices(), (std::vector<UINT_PTR>{11 * 1000 + 20}));
}

TEST_F(GroupTest, RelayedFramesReachEveryPeerInGroupsOfThree) {
    Start();
    struct Case { std::vector<uint32_t> ids; size_t qs; };
    // qs is the number of 'Q' packets one frame needs, one per three targets rounded up: 4 peers
    // need 2, and 7 peers need 3.
    const Case cases[] = {{{21}, 1}, {{31, 32, 33}, 1}, {{41, 42, 43, 44}, 2}, {{51, 52, 53, 54, 55, 56, 57}, 3}};
    for (const Case& c : cases) {
        // Closing every peer before each case makes the group send the format again on its first
        // round.
        m_mgr.CloseAllPeer();
        AddRelayed(c.ids);
        const Bytes frame = Record(kLocalId, 300);
        // Two rounds separate the first send, which also carries the format, from later sends that
        // carry the frame alone.
        for (int round = 0; round < 2; ++round) {
            m_local->QueueFrame(frame.data(), static_cast<uint32_t>(frame.size()));
            ASSERT_TRUE(m_local->Group()->SendRound());
            auto relays = SentRelays();
            // The first round carries the format in 'Q's of its own.
            ASSERT_EQ(relays.size(), round == 0 ? 2 * c.qs : c.qs) << c.ids.size();
            std::multiset<uint32_t> formatTo, frameTo;
            for (const auto& [kind, targets] : relays) {
                EXPECT_LE(targets.size(), 3u);
                (kind == 'S' ? formatTo : frameTo).insert(targets.begin(), targets.end());
            }
            // Every peer receives the frame exactly once across the 'Q's, however the targets are
            // grouped.
            EXPECT_EQ(frameTo, std::multiset<uint32_t>(c.ids.begin(), c.ids.end()));
            // The format reaches each peer once on the first round and never again.
            EXPECT_EQ(formatTo.size(), round == 0 ? c.ids.size() : 0u);
        }
    }
    // A relayed frame too large for one 'Q' is dropped, not cut.
    const Bytes big = Record(kLocalId, 8200);
    // The 8220-byte record goes to the 7 peers still relayed from the last case, whose format was
    // already sent.
    m_local->QueueFrame(big.data(), static_cast<uint32_t>(big.size()));
    // SendRound returns true for the queued frame even though nothing leaves.
    ASSERT_TRUE(m_local->Group()->SendRound());
    EXPECT_TRUE(SentRelays().empty());
}

TEST_F(GroupTest, DirectPeerGetsTheFormatBeforeTheFirstFrame) {
    Start();
    ASSERT_NE(AddPeer(20), nullptr);
    const PlayerID external = Loopback(2, 5000), internal = Loopback(3, 6000);
    Inject(kServer, Order('N', 20, external, internal));
    // After the 'N' order, a packet arriving from the internal address leaves the peer connected
    // directly on that address.
    Inject(internal, {16});
    m_transport.script->TakeSent();
    const Bytes frame = Record(kLocalId, 100);
    for (int round = 0; round < 2; ++round) {
        m_local->QueueFrame(frame.data(), static_cast<uint32_t>(frame.size()));
        ASSERT_TRUE(m_local->Group()->SendRound());
        auto sent = m_transport.script->TakeSent();
        ASSERT_EQ(sent.size(), round == 0 ? 2u : 1u);
        if (round == 0) {
            // The format packet is 49 bytes: the 'S', a 44-byte header block, and the sender id at
            // offset 45.
            ASSERT_EQ(sent[0].bytes.size(), 49u);
            EXPECT_EQ(sent[0].bytes[0], 'S');
            EXPECT_EQ(Read32(sent[0].bytes, 1), 40u);   // BITMAPINFOHEADER size
            // Width and height are 160 by 120, and the image size at offset 21 is 160 * 120 * 3 =
            // 57600 bytes.
            EXPECT_EQ(Read32(sent[0].bytes, 5), 160u);
            EXPECT_EQ(Read32(sent[0].bytes, 9), 120u);
            EXPECT_EQ(Read32(sent[0].bytes, 21), 57600u);
            EXPECT_EQ(Read32(sent[0].bytes, 45), kLocalId);
        }
        // The frame goes out unchanged as the last packet of each round.
        EXPECT_EQ(sent.back().bytes, frame);
        for (const SentRecord& s : sent) {
            EXPECT_EQ(s.to, internal);  // it connected on its internal address
            EXPECT_EQ(s.reliability, 3);
        }
    }
    // Nothing queued: a round sends nothing.
    EXPECT_FALSE(m_local->Group()->SendRound());
    EXPECT_TRUE(m_transport.script->TakeSent().empty());
}

// Both players ask for a connection at once, or a check asks again before
// the first orders arrived: the relay's answers then reach a peer that is
// already connected. They must leave it where it is: the transport reports
// no second connect to the same address, so a peer sent back to punching
// would end up relayed although its direct connection works.
TEST_F(GroupTest, LateConnectOrderLeavesAConnectedPeerAlone) {
    Start();
    const PlayerID external = Loopback(2, 5000), internal = Loopback(3, 6000);
    const PlayerID elsewhere = Loopback(4, 7000);
    struct Case { const char* name; bool relayed; char kind; };
    const Case cases[] = {
        {"direct, plain order", false, 'L'},
        {"direct, port guessing", false, 'N'},
        {"relayed, plain order", true, 'L'},
        {"relayed, port guessing", true, 'N'},
    };
    for (const Case& c : cases) {
        m_mgr.CloseAllPeer();
        if (c.relayed) {
            // Relayed peers come from eleven checks, and direct peers from an 'L' order answered
            // by a packet from the internal address.
            AddRelayed({20});
        } else {
            ASSERT_NE(AddPeer(20), nullptr);
            Inject(kServer, Order('L', 20, external, internal));
            Inject(internal, {16});
        }
        ASSERT_TRUE(m_mgr.IsPeerStart(20)) << c.name;
        // This is the address in use before the late order, and it must still hold afterwards.
        const PlayerID address = m_local->Group()->AddressOf(20);
        m_transport.script->TakeSent();
        m_transport.script->TakeConnects();
        {
            // The punch log is shared with the transport, so it is cleared under the script's
            // lock.
            std::lock_guard<std::mutex> g(m_transport.script->lock);
            m_transport.script->punches.clear();
        }

        // The late order points at an address the peer never used, so any change of address or any
        // new attempt would show.
        Inject(kServer, Order(c.kind, 20, elsewhere, elsewhere));
        // Twelve checks are more than the eleven that turn a punching peer relayed, so a peer sent
        // back to punching would change state here.
        for (int round = 0; round < 12; ++round) m_local->RunConnectionCheck();

        EXPECT_TRUE(m_mgr.IsPeerStart(20)) << c.name;
        EXPECT_EQ(m_local->Group()->IsRelayed(20), c.relayed) << c.name;
        EXPECT_EQ(m_local->Group()->AddressOf(20), address) << c.name;
        EXPECT_TRUE(m_transport.script->TakeSent().empty()) << c.name;
        EXPECT_TRUE(m_transport.script->TakeConnects().empty()) << c.name;
        std::lock_guard<std::mutex> g(m_transport.script->lock);
        EXPECT_TRUE(m_transport.script->punches.empty()) << c.name;
    }
    // Once the connection is lost the peer takes orders again.
    m_mgr.CloseAllPeer();
    ASSERT_NE(AddPeer(20), nullptr);
    Inject(kServer, Order('L', 20, external, internal));
    Inject(internal, {16});
    Bytes lost = {29};
    PutId(lost, internal);
    // The loss report carries the internal address and arrives from a host that no peer uses, so
    // the peer is found by the address inside the packet, not by the packet's source.
    Inject(Loopback(9, 1), lost);
    ASSERT_EQ(m_local->Group()->StateOf(20), 1);
    Inject(kServer, Order('L', 20, elsewhere, elsewhere));
    // An 'L' order on a state-1 peer moves it to state 2 and adopts the ordered address.
    EXPECT_EQ(m_local->Group()->StateOf(20), 2);
    EXPECT_EQ(m_local->Group()->AddressOf(20), elsewhere);
}

TEST_F(GroupTest, FormatsCountOnlyFromTheirSender) {
    Start();
    ASSERT_NE(AddPeer(20), nullptr);
    ASSERT_NE(AddPeer(21), nullptr);
    const PlayerID at20 = Loopback(3, 6000);
    Inject(kServer, Order('N', 20, Loopback(2, 5000), at20));
    // A format packet is the 'S', a 44-byte block filled with mark, then the sender id; mark shows
    // whose block was stored.
    auto format = [](uint32_t sender, uint8_t mark) {
        Bytes s = {'S'};
        s.resize(45, mark);
        Put32(s, sender);
        return s;
    };
    // Wraps inner in a relay packet: the 'Q', the claimed sender, target 7 and two empty slots,
    // the inner length, then inner.
    auto relayed = [](uint32_t qSender, const Bytes& inner) {
        Bytes q = {'Q'};
        Put32(q, qSender);
        Put32(q, 7);
        Put32(q, 0);
        Put32(q, 0);
        Put32(q, static_cast<uint32_t>(inner.size()));
        q.insert(q.end(), inner.begin(), inner.end());
        return q;
    };
    struct Case { const char* name; PlayerID from; Bytes packet; uint32_t user; uint8_t stored; };
    const Case cases[] = {
        {"own address", at20, format(20, 1), 20, 1},
        {"claims another peer", at20, format(21, 2), 21, 0},
        {"unknown address", Loopback(9, 1), format(20, 3), 20, 1},
        {"relayed", kServer, relayed(21, format(21, 4)), 21, 4},
        {"relayed for someone else", kServer, relayed(20, format(21, 5)), 21, 4},
        {"relay packet not from the relay", at20, relayed(20, format(20, 6)), 20, 1},
    };
    // The cases run in order on one group, so each expected byte is what earlier cases left: peer
    // 21 stays 0 after the spoofed claim and keeps 4 after the foreign relayed claim, while peer
    // 20 keeps 1 throughout.
    for (const Case& c : cases) {
        Inject(c.from, c.packet);
        // The buffer is zeroed before each read, so peer 21 reads 0 whether FormatOf writes zeros
        // or leaves the buffer untouched.
        uint8_t stored[44] = {};
        ASSERT_TRUE(m_local->Group()->FormatOf(c.user, stored));
        EXPECT_EQ(stored[0], c.stored) << c.name;
    }
}

TEST_F(GroupTest, FindsAPeerByEitherBinaryAddressAndNoOtherField) {
    Start();
    // Every peer's external and internal addresses differ; 23 and 24 sit
    // behind one NAT; 25 has no addresses yet.
    struct Listed { uint32_t id; PlayerID external, internal; };
    // Peers 23 and 24 share external host 6, so a lookup by that host returns 23, the one added
    // first.
    const Listed listed[] = {
        {20, Loopback(2, 5000), Loopback(3, 6000)},
        {21, Loopback(4, 7000), Loopback(5, 8000)},
        {23, Loopback(6, 5001), Loopback(7, 6001)},
        {24, Loopback(6, 5002), Loopback(8, 6002)},
    };
    for (const Listed& l : listed) {
        ASSERT_NE(AddPeer(l.id), nullptr);
        Inject(kServer, Order('N', l.id, l.external, l.internal));
    }
    ASSERT_NE(AddPeer(25), nullptr);
    // Only binaryAddress is passed, built with port 1, which no peer uses, so a match rests on the
    // host alone.
    auto address = [](uint8_t last) { return Loopback(last, 1).binaryAddress; };
    struct Case { const char* name; uint32_t address; uint32_t user; };
    const Case cases[] = {
        {"external", address(2), 20},
        {"internal", address(3), 20},
        {"another peer's external", address(4), 21},
        {"another peer's internal", address(5), 21},
        {"shared external: the first listed", address(6), 23},
        {"internal behind the shared NAT", address(8), 24},
        {"a host no peer is at", address(9), 0},
        {"the value of an external port", 5000, 0},
        {"the value of an internal port", 6000, 0},
        {"the value of a user id", 20, 0},
        {"the unassigned address of a peer not yet ordered", UNASSIGNED_PLAYER_ID.binaryAddress, 0},
    };
    // 0 means no peer; numbers equal to a port or a user id must not match, and peer 25's
    // unassigned address finds nobody.
    for (const Case& c : cases) EXPECT_EQ(m_local->Group()->UserAtAddress(c.address), c.user) << c.name;
}

TEST_F(GroupTest, AddingAnIdAgainReplacesThePeer) {
    Start();
    HWND first = AddPeer(20);
    // Adding 20 again destroys the first window and keeps a single entry, which now holds the new
    // window.
    HWND second = AddPeer(20);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(m_local->Group()->PeerCount(), 1u);
    EXPECT_EQ(m_local->Group()->WindowOf(20), second);
    EXPECT_TRUE(m_mgr.ClosePeer(20));
    EXPECT_FALSE(IsWindow(second));
    // With a zero last argument, CreatePeer returns no window.
    EXPECT_EQ(m_mgr.CreatePeer(TestInstance(), m_parent, RECT{0, 0, 1, 1}, 0), nullptr);
}

}  // namespace
}  // namespace dravel::test
