// The 4-byte head, the message records and the body scrambling.
#include "ZNet2/ZNetMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ZNet2;

namespace {

// One case: SetHead inputs, the four bytes expected, and the readback values, where wantSize and
// wantMain differ from the inputs when a value does not fit its field.
struct HeadCase {
    uint16_t size;
    uint8_t main, assistant;
    bool request, respond, ordinal;
    uint8_t bytes[4];
    int wantSize;
    uint8_t wantMain;
};

const HeadCase kHeads[] = {
    {12, 3, 5, false, false, true, {0x0C, 0x80, 0x0C, 0x05}, 12, 3},
    {12, 3, 5, true, false, false, {0x0C, 0x00, 0x0D, 0x05}, 12, 3},
    {12, 3, 5, false, true, false, {0x0C, 0x00, 0x0E, 0x05}, 12, 3},
    {1440, 63, 255, true, true, true, {0xA0, 0x85, 0xFF, 0xFF}, 1440, 63},
    {4, 64, 0, false, false, false, {0x04, 0x00, 0x00, 0x00}, 4, 0},   // main 64 falls off
    {0x7FFF, 1, 1, false, false, true, {0xFF, 0xFF, 0x04, 0x01}, 0x7FFF, 1},
    {0xFFFF, 1, 1, false, false, false, {0xFF, 0x7F, 0x04, 0x01}, 0x7FFF, 1},  // bit 15 of size ignored
};

TEST(MsgHead, SetHeadWritesTheWireBytesAndGettersReadThemBack) {
    for (const HeadCase& c : kHeads) {
        ZNetMsgHead h;
        // Clear runs before SetHead so the byte compare does not depend on what the head held
        // before.
        h.Clear();
        h.SetHead(c.size, c.main, c.assistant, c.request, c.respond, c.ordinal);
        SCOPED_TRACE(c.size);
        EXPECT_EQ(0, std::memcmp(h.Bytes(), c.bytes, 4));
        EXPECT_EQ(c.wantSize, h.GetSize());
        EXPECT_EQ(c.wantMain, h.GetMainID());
        EXPECT_EQ(c.assistant, h.GetAssistantID());
        EXPECT_EQ(c.request, h.IsRequestMsg());
        EXPECT_EQ(c.respond, h.IsRespondMsg());
        EXPECT_EQ(c.ordinal, h.IsOrdinal());
        // A main ID of 0 reads as end-connect whatever the flags are, which includes the case
        // whose main ID of 64 does not fit.
        EXPECT_EQ(c.wantMain == 0, h.IsEndConnect());
    }
}

TEST(MsgHead, SettersTouchOnlyTheirOwnBits) {
    ZNetMsgHead h;
    h.SetHead(100, 7, 9, true, true, true);
    // The largest 15-bit size must leave the ordinal flag set.
    h.SetSize(0x7FFF);
    EXPECT_TRUE(h.IsOrdinal());
    EXPECT_EQ(0x7FFF, h.GetSize());
    // 0xFF keeps only its low 6 bits, giving 63, and the request and respond flags must survive.
    h.SetMainID(0xFF);  // low 6 bits only
    EXPECT_EQ(63, h.GetMainID());
    EXPECT_TRUE(h.IsRequestMsg());
    EXPECT_TRUE(h.IsRespondMsg());
    h.SetAssistantID(1);
    EXPECT_EQ(1, h.GetAssistantID());
    EXPECT_EQ(63, h.GetMainID());

    ZNetMsgHead g;
    g.Clear();
    // Setting flags one by one on a cleared head leaves size 0 and main ID 0, so it reads as
    // end-connect.
    g.Request();
    g.Respond();
    g.Ordinal();
    EXPECT_TRUE(g.IsRequestMsg() && g.IsRespondMsg() && g.IsOrdinal());
    EXPECT_EQ(0, g.GetSize());
    EXPECT_TRUE(g.IsEndConnect());
}

#pragma pack(push, 1)
// Packed to 4 + 1 + 2 = 7 bytes, so after the 4-byte head ZNetMsg is 11 bytes.
struct _TEST_Record {
    uint32_t a;
    uint8_t b;
    uint16_t c;
};
#pragma pack(pop)

TEST(MsgHead, RecordsFollowTheHeadWithoutPadding) {
    static_assert(sizeof(ZNetMsg<_TEST_Record>) == 11, "head + 7 packed bytes");
    ZNetMsg<_TEST_Record> m;
    m.SetHead(sizeof m, 2, 3, false, false, true);
    m.data.a = 0x11223344;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&m);
    // The first byte after the head is the low byte of a (0x44 of 0x11223344), so the record
    // starts at offset 4, little-endian.
    EXPECT_EQ(0x44, p[4]);
    EXPECT_EQ(11, m.GetSize());

    EndConnectMsg end;
    // EndConnectMsg is a bare 4-byte head that reads as end-connect.
    EXPECT_EQ(4, end.GetSize());
    EXPECT_TRUE(end.IsEndConnect());
}

TEST(MsgHead, ScramblingTwiceRestoresTheBody) {
    std::vector<uint8_t> body(300);
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 7);
    std::vector<uint8_t> copy = body;
    uint8_t key = MSG_KEY;
    // With MSG_KEY each byte is XORed with 0xA6, which is checked at the first and last byte.
    Encode(body.data(), int(body.size()), key);
    EXPECT_EQ(uint8_t(copy[0] ^ 0xA6), body[0]);
    EXPECT_EQ(uint8_t(copy[299] ^ 0xA6), body[299]);
    Decode(body.data(), int(body.size()), key);
    EXPECT_EQ(copy, body);
    // A zero or negative length leaves the body as it is.
    Encode(body.data(), 0, key);
    Encode(body.data(), -5, key);
    EXPECT_EQ(copy, body);
}

TEST(VarietyMsg, AllocResizeAndBoundedSetData) {
    // A 10-byte body plus the 4-byte head makes a 14-byte block.
    ZNetVarietyMsg m(10);
    EXPECT_EQ(14, m.GetBuffSize());
    ASSERT_NE(nullptr, m.GetData());
    // Shrinking keeps the 14-byte block, while the data size (6) and the message size (10) follow
    // the new body.
    ASSERT_TRUE(m.Resize(6));  // shrinking keeps the block
    EXPECT_EQ(14, m.GetBuffSize());
    EXPECT_EQ(6, m.GetDataSize());
    EXPECT_EQ(10, m.GetMsgSize());

    const char text[] = "0123456789";
    EXPECT_TRUE(m.SetData(0, text, 10));
    // SetData is bounded by the 10 body bytes the block holds, not by the data size of 6: 0 + 10
    // fits, 1 + 10 = 11 does not.
    EXPECT_FALSE(m.SetData(1, text, 10));   // one byte past the body
    EXPECT_FALSE(m.SetData(-1, text, 2));
    EXPECT_EQ(0, std::memcmp(m.GetData(), text, 10));

    // Growing to 100 gives a new block of 104 bytes, and writes at 90..99 fit.
    ASSERT_TRUE(m.Resize(100));  // growing allocates anew
    EXPECT_EQ(104, m.GetBuffSize());
    EXPECT_EQ(100, m.GetDataSize());
    EXPECT_TRUE(m.SetData(90, text, 10));
    m.SetHead(uint16_t(m.GetMsgSize()), 5, 6, false, false, true);
    EXPECT_EQ(104, m.GetHead()->GetSize());

    // A zero-length message has no body block and a 4-byte head, so any SetData fails.
    ZNetVarietyMsg empty(0);
    EXPECT_EQ(nullptr, empty.GetData());
    EXPECT_EQ(4, empty.GetBuffSize());
    EXPECT_FALSE(empty.SetData(0, text, 1));
    // Size_Data2Msg adds the 4-byte head: 4 becomes 8.
    EXPECT_EQ(8, ZNetVarietyMsg::Size_Data2Msg(4));
}

TEST(VarietyMsg, MovingHandsOverTheBlockOnce) {
    ZNetVarietyMsg a(20);
    uint8_t* block = a.GetData();
    // The move hands b the same block and leaves a with null.
    ZNetVarietyMsg b(std::move(a));
    EXPECT_EQ(block, b.GetData());
    EXPECT_EQ(nullptr, a.GetData());
    ZNetVarietyMsg c(5);
    c = std::move(b);
    EXPECT_EQ(block, c.GetData());
    // Release frees the block and nulls the pointer, so a second call finds nothing to free.
    c.Release();
    EXPECT_EQ(nullptr, c.GetData());
    c.Release();  // twice is harmless
}

TEST(VarietyMsg, WrappedBufferIsNeverFreedAndStaysInBounds) {
    uint8_t buf[16] = {};
    {
        // Wraps the caller's 16 bytes, with the head at the start and 12 bytes of body room;
        // SetData is bounded by that room.
        ZNetVarietyMsg w(buf, sizeof buf);
        EXPECT_EQ(reinterpret_cast<ZNetMsgHead*>(buf), w.GetHead());
        EXPECT_TRUE(w.SetData(0, "abcdefghijkl", 12));
        EXPECT_FALSE(w.SetData(1, "abcdefghijkl", 12));
    }
    // The body written through the wrapper is still in buf after the wrapper is gone, starting at
    // byte 4.
    EXPECT_EQ('a', buf[4]);
}

}  // namespace
