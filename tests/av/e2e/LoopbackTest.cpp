// Two endpoints and the relay test peer on 127.0.0.1, with synthetic
// capture: video goes from A to B directly, and through the relay when the
// relay's orders cannot be reached.
//
// The connection checks are the test's to run (no timer thread), so how
// many a peer gets follows the test's steps, not the machine's speed; every
// wait is for a state, with real time only as a watchdog for a hung run.
#include "AVClientMgr.h"
#include "Capture.h"
#include "Local.h"
#include "Psnr.h"
#include "RelayPeer.h"

#include "platform/Message.h"
#include "platform/TestHooks.h"
#include "platform/User.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

namespace dravel::test {
namespace {

HINSTANCE Instance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }

// WM_AVNOTIFY as the module's windows received it (wParam, lParam), per window.
std::map<HWND, std::vector<std::pair<WPARAM, LPARAM>>> g_notices;

LRESULT ModuleProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_AVNOTIFY) g_notices[hwnd].push_back({wParam, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeModuleWindow(const char* title) {
    return testsupport::MakeTestWindow("DravelModuleWindow", ModuleProc, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                       520, 300, Instance(), static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
}

// Pumps this thread's messages until `done` holds; real time is only a watchdog.
bool WaitFor(const std::function<bool()>& done) {
    if (!testsupport::PumpUntil(done)) return false;
    platform::PumpMessages();
    return true;
}

CVideoWnd* WindowObject(HWND hwnd) { return static_cast<CVideoWnd*>(GetPropA(hwnd, "VideoWndInstance")); }

// How closely a picture matches the best of the synthetic source's frames.
double BestMatch(const std::vector<uint8_t>& picture) {
    double best = 0;
    std::vector<uint8_t> frame(kImageSize);
    for (uint32_t n = 0; n < 2000; ++n) {
        DrawTestPattern(n, frame.data());
        best = std::max(best, Psnr(picture.data(), frame.data(), kImageSize));
    }
    return best;
}

struct Player {
    CAVClientMgr mgr;
    HWND module = nullptr;
    HWND local = nullptr;
    HWND peer = nullptr;
};

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::remove("DVL.log");
        SetCaptureFactory([] { return CreateSyntheticCapture(); });
        SetManualConnectionChecks(true);
    }
    void TearDown() override {
        SetManualConnectionChecks(false);
        SetCaptureFactory(nullptr);
    }

    static void CheckBoth(Player& a, Player& b) {
        a.mgr.Local()->RunConnectionCheck();
        b.mgr.Local()->RunConnectionCheck();
    }

    // Waits until everything either side sent has been handled: a first
    // round of pings follows every request the endpoints sent before it to
    // the relay, a second follows every order the relay sent in answer.
    static void Settle(RelayPeer& relay) {
        for (int round = 0; round < 2; ++round) {
            const int ticket = relay.PingAll();
            ASSERT_TRUE(WaitFor([&] { return relay.PingsAnswered(ticket); })) << round;
        }
    }

    void Join(Player& p, uint32_t id, uint16_t relayPort, const char* title) {
        p.module = MakeModuleWindow(title);
        ASSERT_NE(p.module, nullptr);
        char server[] = "127.0.0.1";
        p.local = p.mgr.CreateLocal(Instance(), p.module, RECT{10, 10, 170, 130}, id, server, relayPort);
        ASSERT_NE(p.local, nullptr);
    }

    // Runs A and B through the relay and returns the picture B shows of A.
    void Exchange(const RelayScript& script, const char* snapshot) {
        RelayPeer relay(script);
        ASSERT_NE(relay.Port(), 0);
        Player a, b;
        Join(a, 1, relay.Port(), "player 1");
        Join(b, 2, relay.Port(), "player 2");
        ASSERT_TRUE(WaitFor([&] { return a.mgr.IsLocalStart() && b.mgr.IsLocalStart(); }));
        a.peer = a.mgr.CreatePeer(Instance(), a.module, RECT{180, 10, 340, 130}, 2);
        b.peer = b.mgr.CreatePeer(Instance(), b.module, RECT{180, 10, 340, 130}, 1);
        ASSERT_TRUE(a.peer && b.peer);
        // One check each, most likely before either hears an answer: both
        // ask the relay, which answers each request with orders to both.
        CheckBoth(a, b);
        CGroup& ga = *a.mgr.Local()->Group();
        CGroup& gb = *b.mgr.Local()->Group();
        ASSERT_TRUE(WaitFor([&] { return ga.StateOf(2) >= 2 && gb.StateOf(1) >= 2; }));
        if (script.unreachableOrders) {
            // Ordered to addresses where nobody answers: eleven rounds of
            // failed attempts make them relayed.
            for (int i = 0; i < 11; ++i) CheckBoth(a, b);
        }
        ASSERT_TRUE(WaitFor([&] { return a.mgr.IsPeerStart(2) && b.mgr.IsPeerStart(1); }));
        // The relay's answers come late (again): with more checks than
        // relaying takes and every late order handled, a direct connection
        // stays direct and a relayed one relayed.
        relay.RepeatOrders();
        for (int i = 0; i < 12; ++i) CheckBoth(a, b);
        Settle(relay);
        for (int i = 0; i < 12; ++i) CheckBoth(a, b);
        Settle(relay);
        EXPECT_TRUE(a.mgr.IsPeerStart(2) && b.mgr.IsPeerStart(1));
        EXPECT_EQ(ga.IsRelayed(2), script.unreachableOrders);
        EXPECT_EQ(gb.IsRelayed(1), script.unreachableOrders);

        CVideoWnd* shown = WindowObject(b.peer);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(WaitFor([&] { return shown->LastFrame(nullptr) && IsWindowVisible(b.peer); }));
        std::vector<uint8_t> picture;
        ASSERT_TRUE(shown->LastFrame(&picture));
        EXPECT_GT(BestMatch(picture), 28.0);
        // Everything A sent before the pings' answers has reached the relay.
        Settle(relay);
        EXPECT_GT(relay.KeepAliveAnswers(), 0);
        if (script.unreachableOrders) EXPECT_GT(relay.Relayed(), 0);
        else EXPECT_EQ(relay.Relayed(), 0);

        // The module heard capture start and the peer connect.
        const auto& notices = g_notices[b.module];
        EXPECT_NE(std::find(notices.begin(), notices.end(), std::make_pair<WPARAM, LPARAM>(1, 0)), notices.end());
        EXPECT_NE(std::find(notices.begin(), notices.end(), std::make_pair<WPARAM, LPARAM>(11, 1)), notices.end());

        EXPECT_TRUE(platform::SnapshotWindowPng(b.module, snapshot));

        b.mgr.CloseLocal();
        a.mgr.CloseLocal();
        // The relay learns that both left: by their goodbye ('J') or, when a
        // loaded machine keeps the relay from acknowledging it within the
        // closing wait's bound, by the closed connection. That every
        // teardown's goodbye arrives first, the bound held still, is
        // TeardownTest's to check.
        EXPECT_TRUE(WaitFor([&] { return relay.Leaves() + relay.Gone() == 2; }));
        // Every thread ended on its own: one that did not would hold the
        // teardown above forever. How long ending took depends on the
        // machine's load, so the log's "still busy" notes are not checked.
        DestroyWindow(a.module);
        DestroyWindow(b.module);
    }
};

TEST_F(LoopbackTest, VideoGoesDirectlyBetweenTwoEndpoints) {
    Exchange(RelayScript{}, "dravel_direct.png");
}

TEST_F(LoopbackTest, VideoGoesThroughTheRelayWhenPeersCannotReachEachOther) {
    RelayScript script;
    script.unreachableOrders = true;
    Exchange(script, "dravel_relayed.png");
}

}  // namespace
}  // namespace dravel::test
