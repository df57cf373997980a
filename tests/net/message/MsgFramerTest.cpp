// Framing of the byte stream into messages, fed in every way a socket may
// deliver it.
#include "ZNet2/MsgFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ZNet2::MsgFramer;

namespace {

// A message as it travels: head written by hand from the byte layout, body
// XORed with 0xA6.
std::vector<uint8_t> Wire(int size, uint8_t main, uint8_t assistant, uint8_t fill) {
    std::vector<uint8_t> m(size < 4 ? 4 : size_t(size));
    m[0] = uint8_t(size);
    m[1] = uint8_t(size >> 8);
    m[2] = uint8_t(main << 2);
    m[3] = assistant;
    for (size_t i = 4; i < m.size(); ++i) m[i] = uint8_t((fill + i) ^ 0xA6);
    return m;
}

struct Out {
    int len;
    uint8_t assistant;
    bool bodyOk;
    std::vector<uint8_t> head;  // the four head bytes as handed out
};

// Feeds `stream` in pieces of `step` bytes and drains after every piece.
std::vector<Out> FrameAll(const std::vector<uint8_t>& stream, size_t step, bool* tooLong) {
    MsgFramer f;
    std::vector<Out> out;
    *tooLong = false;
    for (size_t at = 0; at < stream.size() && !*tooLong; at += step) {
        size_t n = std::min(step, stream.size() - at);
        EXPECT_EQ(n, f.Feed(stream.data() + at, n));
        for (;;) {
            uint8_t* msg;
            int len;
            auto st = f.Next(&msg, &len);
            if (st == MsgFramer::Status::TooLong) {
                *tooLong = true;
                break;
            }
            if (st == MsgFramer::Status::NeedMore) break;
            bool ok = true;
            for (int i = 4; i < len; ++i) ok = ok && msg[i] == uint8_t(msg[3] + i);
            out.push_back({len, msg[3], ok, std::vector<uint8_t>(msg, msg + 4)});
        }
    }
    return out;
}

TEST(MsgFramer, MessagesComeOutWholeAndInOrderHoweverTheStreamIsCut) {
    std::vector<uint8_t> stream;
    const int sizes[] = {12, 4, 1440, 0, 3, 5, 200, 1439};
    std::vector<int> want;
    for (size_t i = 0; i < sizeof sizes / sizeof *sizes; ++i) {
        auto m = Wire(sizes[i], 1, uint8_t(i), uint8_t(i));
        stream.insert(stream.end(), m.begin(), m.end());
        want.push_back(sizes[i] <= 4 ? 4 : sizes[i]);
    }
    for (size_t step : {size_t(1), size_t(3), size_t(4), size_t(7), size_t(1440), stream.size()}) {
        SCOPED_TRACE(step);
        bool tooLong;
        auto out = FrameAll(stream, step, &tooLong);
        EXPECT_FALSE(tooLong);
        ASSERT_EQ(want.size(), out.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(want[i], out[i].len);
            EXPECT_EQ(i, out[i].assistant);
            EXPECT_TRUE(out[i].bodyOk);
            // The head comes out exactly as it travelled (it is not scrambled).
            auto wire = Wire(sizes[i], 1, uint8_t(i), uint8_t(i));
            EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 4), out[i].head);
        }
    }
}

TEST(MsgFramer, AHeadAnnouncingMoreThan1440EndsTheStream) {
    auto ok = Wire(20, 1, 0, 0);
    auto bad = Wire(1441, 1, 1, 0);
    std::vector<uint8_t> stream = ok;
    stream.insert(stream.end(), bad.begin(), bad.begin() + 4);
    bool tooLong;
    auto out = FrameAll(stream, 1, &tooLong);
    EXPECT_TRUE(tooLong);
    ASSERT_EQ(1u, out.size());  // the good one before it still came out
    EXPECT_EQ(20, out[0].len);

    // Asked again, the framer still refuses the bad head rather than handing
    // out what follows it.
    MsgFramer f;
    f.Feed(stream.data(), stream.size());
    uint8_t* msg;
    int len;
    ASSERT_EQ(MsgFramer::Status::Message, f.Next(&msg, &len));
    EXPECT_EQ(MsgFramer::Status::TooLong, f.Next(&msg, &len));
    EXPECT_EQ(MsgFramer::Status::TooLong, f.Next(&msg, &len));
}

TEST(MsgFramer, AlwaysLeavesRoomForAWholeMessage) {
    MsgFramer f(2 * 1440);
    auto m = Wire(1000, 1, 0, 0);
    std::vector<uint8_t> stream;
    for (int i = 0; i < 20; ++i) stream.insert(stream.end(), m.begin(), m.end());
    size_t at = 0;
    int got = 0;
    while (at < stream.size()) {
        ASSERT_GE(f.WriteSpace(), 1440u);
        size_t n = std::min<size_t>(f.WriteSpace(), std::min<size_t>(1300, stream.size() - at));
        std::copy(stream.begin() + long(at), stream.begin() + long(at + n), f.WritePtr());
        f.Commit(n);
        at += n;
        uint8_t* msg;
        int len;
        while (f.Next(&msg, &len) == MsgFramer::Status::Message) ++got;
    }
    EXPECT_EQ(20, got);
    EXPECT_EQ(0u, f.Buffered());
}

}  // namespace
