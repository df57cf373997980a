// A game server floods arrivals faster than the room window drains them,
// over the real connection to a real window: the window's queue fills and
// the client's ordinary events are refused there. The cut that follows must
// still reach the window, after every event it had accepted, and the loss
// is told in the log once, not per event.
#include "GameWire.h"
#include "LobbyServer.h"
#include "TestDir.h"

#include "Base/ZThreadSystem.h"
#include "GameServerClient.h"
#include "ZNet2/MsgWorker.h"
#include "platform/Message.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace NetCore2;
using namespace vpeer;

namespace {

constexpr UINT kRoomMsg = WM_USER + 206;
// Well past what the window's queue takes, so that the flood overflows it.
constexpr uint32_t kArrivals = uint32_t(platform::kPostedMessageLimit) + 500;

std::vector<std::pair<WPARAM, LPARAM>> g_events;

LRESULT RoomProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kRoomMsg) {
        g_events.emplace_back(w, l);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// Tells the test when the receive thread has done its last call into the
// client; the transport's own end event follows it on that thread.
class WatchedClient : public GameServerClient {
public:
    using GameServerClient::GameServerClient;
    void MsgThreadEnd(void* kernel) override {
        GameServerClient::MsgThreadEnd(kernel);
        ended.set_value();
    }
    std::promise<void> ended;
};

// On the room login: LOGIN_OK, the server information, the flood of
// arrivals, then the server cuts the connection.
LobbyServer::Script FloodThenCut() {
    return [sent = false](PeerConn& conn, const Bytes&) mutable {
        if (sent) return;
        sent = true;
        conn.Send(Msg(4, 16, Bytes{}));
        ServerInfoBody info;
        info.rooms = 10;
        conn.Send(Msg(4, 106, info.Pack(true)));
        for (uint32_t id = 1; id <= kArrivals; ++id) {
            UserRec u;
            u.id = id;
            u.nick = "n";
            if (!conn.Send(Msg(4, 77, u.Pack(true)))) return;
        }
        conn.Close();
    };
}

class WindowQueueFlood : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        g_events.clear();
        ASSERT_EQ(0, m_threads.Init());
        m_window = testsupport::MakeTestWindow("VarnickFloodRoom", RoomProc, "", 0, 0, 0, 1, 1);
        ASSERT_NE(nullptr, m_window);
    }
    void TearDown() override {
        m_client.reset();
        DestroyWindow(m_window);
        m_threads.Release();
        InTempDir::TearDown();
    }

    ZThreadSystem m_threads;
    HWND m_window = nullptr;
    std::unique_ptr<WatchedClient> m_client;
};

TEST_F(WindowQueueFlood, TheCutReachesTheWindowAfterEveryAcceptedEventAndTheLossIsLoggedOnce) {
    LobbyServer server(FloodThenCut());
    BaseUserData me{};
    const uint32_t myId = 1000;
    std::memcpy(me.data, &myId, 4);
    m_client = std::make_unique<WatchedClient>(m_window, kRoomMsg, me);
    sockaddr_in addr = server.Addr();
    ASSERT_EQ(0, m_client->Init(&m_threads, addr, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
    ASSERT_EQ(ZOK, m_client->Login());

    // The window thread is busy elsewhere until the connection has ended:
    // nothing is drained while the flood comes in.
    auto ended = m_client->ended.get_future();
    ASSERT_EQ(std::future_status::ready, ended.wait_for(std::chrono::seconds(60)));
    m_client->Wait_Release();

    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    // Every slot of the queue went to an event, in order; the cut and the
    // thread's end come last, past the limit.
    ASSERT_EQ(platform::kPostedMessageLimit + 2, g_events.size());
    std::vector<WPARAM> opening{g_events[0].first, g_events[1].first};
    std::sort(opening.begin(), opening.end());  // connected and begun come in either order
    EXPECT_EQ((std::vector<WPARAM>{ZNet2::TRANSPORT_CONNECTED, ZNet2::TRANSPORT_THREADBEGIN}), opening);
    EXPECT_EQ(WPARAM(EV_GS_LOGIN_OK), g_events[2].first);
    EXPECT_EQ(WPARAM(EV_GS_SERVERINFO), g_events[3].first);
    // The arrivals in order, and the mark of changed users once, behind the
    // first: the window took no changes, so the mark is not raised again.
    const size_t firstArrival = 4, cut = g_events.size() - 2;
    size_t arrivals = 0, marks = 0;
    m_client->LockUserList();
    for (size_t i = firstArrival; i < cut; ++i) {
        if (g_events[i].first == WPARAM(EV_GS_USERS_CHANGED)) {
            ASSERT_EQ(i, firstArrival + 1);
            ++marks;
            continue;
        }
        ASSERT_EQ(WPARAM(EV_GS_USERCOMEIN), g_events[i].first) << "at " << i;
        const auto* user = reinterpret_cast<const GS_UserData*>(g_events[i].second);
        ASSERT_NE(nullptr, user);
        ASSERT_EQ(uint32_t(++arrivals), user->dwUserID) << "at " << i;
    }
    EXPECT_EQ(1u, marks);
    // The client's table kept every arrival; only events were refused.
    EXPECT_NE(nullptr, m_client->FindUser(kArrivals));
    m_client->UnlockUserList();
    EXPECT_EQ(WPARAM(EV_GS_CUT), g_events[cut].first);
    EXPECT_EQ(WPARAM(ZNet2::TRANSPORT_THREADEND), g_events[cut + 1].first);

    const size_t lost = kArrivals - arrivals;
    const std::string log = Log();
    auto count = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1u, count("refused event 0x40040002")) << log;
    EXPECT_EQ(1u, count("posts go through again; " + std::to_string(lost) + " events were lost")) << log;
}

}  // namespace
