// The packets' byte images, written out by hand from their layouts.
#include "AVPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravel {
namespace {

using Bytes = std::vector<uint8_t>;

// 10.1.2.3:0x1234 as the transport keeps it (address in network order).
const PlayerID kId{0x0302010Au, 0x1234};

// Turns a builder's fixed-size array into a vector so it compares directly with the braced byte
// lists below.
template <size_t N>
Bytes B(const std::array<uint8_t, N>& a) { return Bytes(a.begin(), a.end()); }

// Every multi-byte field is little-endian. For "hello" the kind comes first, then 0x11223344 as 44
// 33 22 11, then the 8-byte wire id. That id is the address bytes as kept (10 1 2 3), the port
// 0x1234 as 34 12, and two zero pad bytes.
TEST(Packets, BuildersGiveTheExactBytes) {
    struct Case { const char* name; Bytes built; Bytes expected; };
    const Case cases[] = {
        {"hello", B(BuildHello(0x11223344, kId)),
         {'H', 0x44, 0x33, 0x22, 0x11, 10, 1, 2, 3, 0x34, 0x12, 0, 0}},
        {"leave", B(BuildIdOnly(AV_LEAVE, 7)), {'J', 7, 0, 0, 0}},
        {"punch", B(BuildIdOnly(AV_PUNCH, 0x01020304)), {'R', 4, 3, 2, 1}},
        {"not connected", B(BuildPair(AV_NOT_CONNECTED, 5, 0x100)), {'K', 5, 0, 0, 0, 0, 1, 0, 0}},
        {"request", B(BuildPair(AV_CONNECT_REQUEST, 5, 6)), {'M', 5, 0, 0, 0, 6, 0, 0, 0}},
        {"status", B(BuildPair(AV_VIDEO_STATUS, 9, 3)), {'O', 9, 0, 0, 0, 3, 0, 0, 0}},
        {"keep-alive", B(BuildPair(AV_KEEP_ALIVE, 9, 0xA0B0C0D0)), {'P', 9, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}},
    };
    // The case name marks which builder differs when a comparison fails.
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;

    // Each format byte gets a distinct nonzero value, so a shifted or truncated copy shows. The
    // 'S' image is the kind, 44 format bytes and a little-endian word, 49 bytes in all.
    uint8_t format[kFormatBytes];
    for (size_t i = 0; i < sizeof format; ++i) format[i] = static_cast<uint8_t>(i + 1);
    const Bytes s = B(BuildFormat(format, 0x0A0B0C0D));
    ASSERT_EQ(s.size(), 49u);
    EXPECT_EQ(s[0], 'S');
    EXPECT_EQ(Bytes(s.begin() + 1, s.begin() + 45), Bytes(format, format + 44));
    EXPECT_EQ(Bytes(s.begin() + 45, s.end()), (Bytes{0x0D, 0x0C, 0x0B, 0x0A}));
}

// The 20-byte media header: 'T', keyFrame, sequence and a zero byte. These are followed by four
// little-endian words: the total length at 4, the media kind at 8, the sender at 12 and the tick
// at 16.
TEST(Packets, MediaHeaderAndRelayHeadLayouts) {
    uint8_t h[20];
    MediaHeader m;
    m.keyFrame = 1;
    m.sequence = 0xFE;
    m.totalLength = 0x01020304;
    m.mediaKind = MEDIA_VIDEO;
    m.senderId = 0x55;
    m.tick = 0x99887766;
    WriteMediaHeader(h, m);
    EXPECT_EQ(Bytes(h, h + 20), (Bytes{'T', 1, 0xFE, 0, 4, 3, 2, 1, 2, 0, 0, 0, 0x55, 0, 0, 0, 0x66, 0x77, 0x88, 0x99}));

    // A 'Q' carrying an 'S': the embedded kind at 21, the embedded sender at 66.
    uint8_t format[kFormatBytes] = {40};
    // The relay head is 21 bytes: 'Q', the sender at 1, three targets at 5, 9 and 13, and the
    // payload length at 17. The embedded 'S' starts at 21, so its trailing word starts at 21 + 1 +
    // 44 = 66.
    const auto s = BuildFormat(format, 77);
    Bytes q(21 + s.size());
    const uint32_t targets[3] = {2, 3, 0};
    WriteRelayHead(q.data(), 77, targets, static_cast<uint32_t>(s.size()));
    std::copy(s.begin(), s.end(), q.begin() + 21);
    EXPECT_EQ(Bytes(q.begin(), q.begin() + 21),
              (Bytes{'Q', 77, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 49, 0, 0, 0}));
    EXPECT_EQ(q[21], 'S');
    EXPECT_EQ(q[66], 77);
    // Parsing reads back what WriteRelayHead wrote, and checks that 21 plus the payload length
    // equals the datagram length, here 21 + 49 = 70.
    RelayPacket r;
    ASSERT_TRUE(ParseRelay(q.data(), q.size(), &r));
    EXPECT_EQ(r.senderId, 77u);
    EXPECT_EQ(r.targets[1], 3u);
    EXPECT_EQ(r.payloadLength, 49u);
    // A 'Q' carrying a 'T': the media kind at 29.
    Bytes qt(21 + 20);
    WriteRelayHead(qt.data(), 77, targets, 20);
    m.totalLength = 20;
    // An embedded 'T' starts at 21, so its media kind word lands at 21 + 8 = 29.
    WriteMediaHeader(qt.data() + 21, m);
    EXPECT_EQ(qt[21], 'T');
    EXPECT_EQ(qt[29], MEDIA_VIDEO);
}

// A connect order is 29 bytes: the kind, the peer id, the external wire id at 5 and the internal
// one at 13. The 0xEE pad and 0xAB tail are filler the parser must ignore, and both 'L' and 'N'
// are accepted.
TEST(Packets, ParsersRefuseEveryOtherLength) {
    Bytes order = {'L', 9, 0, 0, 0, 10, 1, 2, 3, 0x34, 0x12, 0xEE, 0xEE, 127, 0, 0, 1, 0x50, 0, 0xEE, 0xEE};
    order.resize(29, 0xAB);
    ConnectOrder o;
    ASSERT_TRUE(ParseConnectOrder(order.data(), order.size(), &o));
    EXPECT_EQ(o.peerId, 9u);
    EXPECT_EQ(o.external, kId);
    EXPECT_EQ(o.internal, (PlayerID{0x0100007Fu, 0x50}));
    order[0] = 'N';
    EXPECT_TRUE(ParseConnectOrder(order.data(), order.size(), &o));

    const Bytes reply = {'I', 10, 1, 2, 3, 0x34, 0x12, 0, 0};
    const Bytes ping = {'P', 1, 0, 0, 0, 0, 0, 0, 0};
    PlayerID id;
    uint32_t v = 0, w = 0;
    EXPECT_TRUE(ParseHelloReply(reply.data(), reply.size(), &id));
    EXPECT_EQ(id, kId);
    EXPECT_TRUE(ParseKeepAlive(ping.data(), ping.size(), &v));
    // Each parser accepts only its exact length, so one byte more or one byte less must both fail.
    for (int delta : {-1, 1}) {
        Bytes r = reply, p = ping, l = order;
        r.resize(r.size() + delta, 0);
        p.resize(p.size() + delta, 0);
        l.resize(l.size() + delta, 0);
        EXPECT_FALSE(ParseHelloReply(r.data(), r.size(), &id)) << delta;
        EXPECT_FALSE(ParseKeepAlive(p.data(), p.size(), &v)) << delta;
        EXPECT_FALSE(ParseConnectOrder(l.data(), l.size(), &o)) << delta;
        Bytes status = {'O', 1, 0, 0, 0, 3, 0, 0, 0};
        status.resize(status.size() + delta, 0);
        EXPECT_FALSE(ParseVideoStatus(status.data(), status.size(), &v, &w)) << delta;
    }

    // 'T' total length must be the datagram's; 'Q' length must cover it exactly.
    Bytes t(30, 0);
    MediaHeader m;
    m.totalLength = 30;
    // The 'T' total length must equal the datagram length. A datagram of 29 bytes is refused, 19
    // is shorter than the header, and a huge total is refused as well.
    WriteMediaHeader(t.data(), m);
    MediaHeader parsed;
    EXPECT_TRUE(ParseMedia(t.data(), t.size(), &parsed));
    EXPECT_FALSE(ParseMedia(t.data(), 29, &parsed));
    EXPECT_FALSE(ParseMedia(t.data(), 19, &parsed));
    PutU32(t.data() + 4, 0xFFFFFFF0u);
    EXPECT_FALSE(ParseMedia(t.data(), t.size(), &parsed));

    // Payload 10 plus the 21-byte head gives 31, and only exactly 31 bytes parse.
    Bytes q(21 + 10, 0);
    const uint32_t none[3] = {};
    WriteRelayHead(q.data(), 1, none, 10);
    RelayPacket r;
    EXPECT_TRUE(ParseRelay(q.data(), q.size(), &r));
    EXPECT_FALSE(ParseRelay(q.data(), q.size() - 1, &r));
    EXPECT_FALSE(ParseRelay(q.data(), 20, &r));
    PutU32(q.data() + 17, 0xFFFFFFF0u);  // would wrap a 32-bit sum
    EXPECT_FALSE(ParseRelay(q.data(), q.size(), &r));

    // An 'S' is exactly 49 bytes.
    Bytes s(49, 0);
    s[0] = 'S';
    const uint8_t* f;
    EXPECT_TRUE(ParseFormat(s.data(), 49, &f, &v));
    EXPECT_FALSE(ParseFormat(s.data(), 48, &f, &v));
}

}  // namespace
}  // namespace dravel
