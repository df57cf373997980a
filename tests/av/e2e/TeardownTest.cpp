// An endpoint's teardown says goodbye to the relay server every time: 'J'
// with the user's id reaches the relay test peer on 127.0.0.1 before the
// end of the connection does, over the real transport.
//
// The endpoint runs no threads of its own (the test pumps it) and the
// platform clock is held still, so teardown's bounded wait for the relay's
// acknowledgements never runs out: whether 'J' arrives follows from the
// order of the messages on the wire, not from the machine's speed. A relay
// that never answered would still end the wait through ENet's own
// time-out, so a fault fails the test and cannot hang it; real time serves
// only as a watchdog.
#include "AVClientMgr.h"
#include "Capture.h"
#include "Local.h"
#include "RelayPeer.h"

#include "platform/Clock.h"
#include "platform/Message.h"
#include "platform/User.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace dravel::test {
namespace {

HINSTANCE TeardownInstance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }

class TeardownTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetManualPumping(true);
        SetCaptureFactory([] { return std::unique_ptr<CaptureSource>(); });
        m_parent = testsupport::MakeTestWindow("DravelTeardownParent", DefWindowProcA, "module",
                                               WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, TeardownInstance());
        ASSERT_NE(m_parent, nullptr);
    }
    void TearDown() override {
        DestroyWindow(m_parent);
        SetCaptureFactory(nullptr);
        SetManualPumping(false);
        platform::PumpMessages();
    }

    // Pumps the endpoint until the relay's hello reply has started it.
    static bool PumpUntilStarted(CAVClientMgr& mgr) {
        const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!mgr.IsLocalStart()) {
            if (std::chrono::steady_clock::now() > watchdog) return false;
            mgr.Local()->PumpOnce();
            std::this_thread::yield();
        }
        return true;
    }

    platform::ScopedManualClock m_clock;
    HWND m_parent = nullptr;
};

TEST_F(TeardownTest, EveryTeardownsGoodbyeReachesTheRelayBeforeTheClose) {
    RelayPeer relay(RelayScript{});
    ASSERT_NE(relay.Port(), 0);
    for (uint32_t round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Every byte of the id differs, so a field read from the wrong
        // offset or in the wrong order shows.
        const uint32_t id = 0x04030201u + round * 0x10u;
        {
            CAVClientMgr mgr;
            char server[] = "127.0.0.1";
            ASSERT_NE(mgr.CreateLocal(TeardownInstance(), m_parent, RECT{0, 0, 160, 120}, id, server, relay.Port()),
                      nullptr);
            ASSERT_TRUE(PumpUntilStarted(mgr));
            mgr.CloseLocal();
        }

        // This round's arrivals: the hello with the id, then everything
        // from the same address until its connection has ended.
        std::vector<Arrival> mine;
        const bool ended = relay.WaitForArrivals([&](const std::vector<Arrival>& all) {
            mine.clear();
            for (const Arrival& a : all) {
                const bool hello = a.bytes.size() == 13 && a.bytes[0] == 'H' &&
                                   (a.bytes[1] | a.bytes[2] << 8 | a.bytes[3] << 16 |
                                    static_cast<uint32_t>(a.bytes[4]) << 24) == id;
                if (hello) mine.assign(1, a);
                else if (!mine.empty() && a.from == mine.front().from) mine.push_back(a);
            }
            return !mine.empty() && (mine.back().bytes[0] == ID_DISCONNECTION_NOTIFICATION ||
                                     mine.back().bytes[0] == ID_CONNECTION_LOST);
        });
        ASSERT_TRUE(ended) << "the relay never saw the connection end";
        ASSERT_EQ(mine.size(), 3u) << "hello, goodbye, end; the goodbye is missing when there are two";
        const std::vector<uint8_t> leave = {'J', static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                            static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
        EXPECT_EQ(mine[1].bytes, leave);
        EXPECT_EQ(mine[2].bytes.size(), 9u);
    }
    EXPECT_EQ(relay.Leaves(), 6);
}

}  // namespace
}  // namespace dravel::test
