// The session's frame handler: status bits, local display, queueing, and
// decoding what a connected peer sends, on the scripted transport.
#include "EndpointFixture.h"
#include "Psnr.h"
#include "Session.h"

namespace dravel::test {
namespace {

// Reads the window object from a window property; the tests assert the pointer is non-null before
// using it, since the property may be absent.
CVideoWnd* WindowObject(HWND hwnd) { return static_cast<CVideoWnd*>(GetPropA(hwnd, "VideoWndInstance")); }

class SessionTest : public EndpointTest {
protected:
    // The pattern number `n` marks which frame this is, so a later comparison against
    // `DrawTestPattern(n)` can tell it apart from earlier frames; the buffer is exactly
    // `kImageSize` bytes, the length the session accepts.
    void Frame(uint32_t n) {
        std::vector<uint8_t> f(kImageSize);
        DrawTestPattern(n, f.data());
        m_local->Session()->OnFrame(0, f.data(), kImageSize);
    }
};

// The status acts as two bits: bit 0 allows local display and bit 1 allows sending. The four cases
// cover every combination; for example, status 2 sends but shows nothing.
TEST_F(SessionTest, StatusBitsGateLocalDisplayAndSending) {
    Start();
    ASSERT_NE(AddPeer(20), nullptr);
    const PlayerID internal = Loopback(3, 6000);
    // The server's 'N' order for peer 20, followed by a packet from the peer's internal address,
    // sets up the connected peer that sent frames go to.
    Inject(kServer, Order('N', 20, Loopback(2, 5000), internal));
    Inject(internal, {18});
    // Discards the setup traffic, so the loop below sees only what each frame causes.
    m_transport.script->TakeSent();
    CVideoWnd* local = WindowObject(m_localWnd);
    ASSERT_NE(local, nullptr);
    struct Case { DWORD status; bool shown; bool sent; };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(m_mgr.SetLocalVideoStatus(c.status));
        // The frame's pattern equals the status, so a frame left over from an earlier case cannot
        // match `expected`.
        Frame(c.status);
        local->RenderOnce();
        std::vector<uint8_t> shown;
        std::vector<uint8_t> expected(kImageSize);
        DrawTestPattern(c.status, expected.data());
        EXPECT_EQ(local->LastFrame(&shown) && shown == expected, c.shown) << c.status;
        // `SendRound` returns true while there is more to send; looping drains everything before
        // the sent packets are inspected.
        while (m_local->Group()->SendRound()) {
        }
        bool sentFrame = false;
        // Video packets start with 'T', as `packet` in the next test builds them; any one of them
        // counts as a sent frame.
        for (const SentRecord& s : m_transport.script->TakeSent()) sentFrame |= s.bytes[0] == 'T';
        EXPECT_EQ(sentFrame, c.sent) << c.status;
    }
    // A frame of the wrong length is dropped.
    std::vector<uint8_t> small(kImageSize - 1);
    // The status is still 3 from the last case, so a frame of the right length would be shown and
    // sent; this one is one byte short, so nothing is queued and the first `SendRound` returns
    // false.
    m_local->Session()->OnFrame(0, small.data(), static_cast<uint32_t>(small.size()));
    EXPECT_FALSE(m_local->Group()->SendRound());
}

// A packet is decoded only if it both comes from the peer's internal address and names sender 20
// in its header.
TEST_F(SessionTest, PeerVideoIsDecodedIntoItsWindowOnlyFromItsOwnAddress) {
    Start();
    HWND peerWnd = AddPeer(20);
    ASSERT_NE(peerWnd, nullptr);
    const PlayerID internal = Loopback(3, 6000);
    Inject(kServer, Order('N', 20, Loopback(2, 5000), internal));
    Inject(internal, {18});
    CVideoWnd* window = WindowObject(peerWnd);
    ASSERT_NE(window, nullptr);
    // The peer window stays hidden until its first frame is decoded.
    EXPECT_FALSE(IsWindowVisible(peerWnd));

    // The peer's coded frame, made by a codec of its own.
    CCodec theirs;
    // A separate codec encodes the picture, so decoding is checked against an independent encoder
    // rather than the session's own state.
    ASSERT_TRUE(theirs.StartEncoder());
    std::vector<uint8_t> picture(kImageSize), coded(kImageSize);
    DrawTestPattern(3, picture.data());
    const int length = theirs.Encode(picture.data(), coded.data(), static_cast<int>(coded.size()));
    ASSERT_GT(length, 0);
    // Header layout: 'T' and three bytes, then four 32-bit fields (total length, 2, sender, 0).
    // That is 4 + 16 = 20 bytes, which is why the length field is 20 + length.
    auto packet = [&](uint32_t sender) {
        Bytes t = {'T', 0, 1, 0};
        Put32(t, static_cast<uint32_t>(20 + length));
        Put32(t, 2);
        Put32(t, sender);
        Put32(t, 0);
        t.insert(t.end(), coded.begin(), coded.begin() + length);
        return t;
    };
    // From another address, or naming another sender: nothing is drawn.
    Inject(Loopback(9, 9), packet(20));
    // The first injection has the wrong address but the right sender, and this one the right
    // address but the wrong sender; neither may reach the window.
    Inject(internal, packet(21));
    window->RenderOnce();
    EXPECT_FALSE(window->LastFrame(nullptr));

    Inject(internal, packet(20));
    window->RenderOnce();
    std::vector<uint8_t> shown;
    ASSERT_TRUE(window->LastFrame(&shown));
    // The codec is lossy, so an exact comparison would fail; a PSNR above 30 dB shows the right
    // picture came through.
    EXPECT_GT(Psnr(shown.data(), picture.data(), kImageSize), 30.0);
    // Showing the window is posted to its own thread.
    platform::PumpMessages();
    // `IsWindowVisible` turns true only after the pump, because showing the window is posted
    // rather than done during `Inject`.
    EXPECT_TRUE(IsWindowVisible(peerWnd));
}

TEST_F(SessionTest, WithoutXvidcoreLocalVideoShowsAndNothingIsSent) {
    // The existing local endpoint is closed first, so the recreated one loads its codec under the
    // changed library name.
    m_mgr.CloseLocal();
    CCodec::SetLibraryNameForTest("libxvidcore-missing.so.4");
    char server[] = "127.0.0.1";
    m_localWnd = m_mgr.CreateLocal(TestInstance(), m_parent, RECT{0, 0, 160, 120}, kLocalId, server, 9000);
    // The library name is reset right after `CreateLocal`, so only this endpoint sees the missing
    // library and later tests load the real one.
    CCodec::SetLibraryNameForTest(nullptr);
    m_local = m_mgr.Local();
    ASSERT_NE(m_localWnd, nullptr);
    Start();
    Frame(4);
    CVideoWnd* local = WindowObject(m_localWnd);
    local->RenderOnce();
    // Local display works without the encoder library, but nothing is queued, so `SendRound`
    // returns false.
    EXPECT_TRUE(local->LastFrame(nullptr));
    EXPECT_FALSE(m_local->Group()->SendRound());
}

}  // namespace
}  // namespace dravel::test
