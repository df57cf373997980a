// A game server floods arrivals faster than the room window drains them,
// over the real connection to a real window: the window's queue fills and
// the client's ordinary events are refused there. The cut that follows must
// still reach the window, after every event it had accepted, and the loss
// is told in the log once, not per event. Behind the flood, the events of
// my own session and the chat lines must reach the window too, and a
// server that floods my own events cannot take the room of the cut.
#include "GameWire.h"
#include "LobbyServer.h"
#include "TestDir.h"

#include "Base/ZThreadSystem.h"
#include "GameServerClient.h"
#include "PropClient.h"
#include "UserTableLock.h"
#include "ZNet2/MsgWorker.h"
#include "platform/Message.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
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
    // As a game module's client: four seats a table.
    void FourSeats() { SetServerInfo(4, 0, 8, true); }
    void MsgThreadEnd(void* kernel) override {
        GameServerClient::MsgThreadEnd(kernel);
        ended.set_value();
    }
    std::promise<void> ended;
};

// On the room login: LOGIN_OK, the server information, the flood of
// arrivals, then what `after` sends, then the server cuts the connection.
LobbyServer::Script FloodThenCut(std::function<void(PeerConn&)> after = nullptr) {
    return [sent = false, after](PeerConn& conn, const Bytes&) mutable {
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
        if (after) after(conn);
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

    // Connects a client (with `fourSeats`, as a game module's: four seats a
    // table) to `server`, logs in and waits, the window's queue not drained
    // (its thread busy elsewhere), until the connection ended; then the
    // window takes everything.
    void RunUndrained(LobbyServer& server, bool fourSeats = true) {
        BaseUserData me{};
        std::memcpy(me.data, &kMyId, 4);
        m_client = std::make_unique<WatchedClient>(m_window, kRoomMsg, me);
        if (fourSeats) m_client->FourSeats();
        sockaddr_in addr = server.Addr();
        ASSERT_EQ(0, m_client->Init(&m_threads, addr, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr));
        ASSERT_EQ(ZOK, m_client->Login());
        auto ended = m_client->ended.get_future();
        ASSERT_EQ(std::future_status::ready, ended.wait_for(std::chrono::seconds(60)));
        m_client->Wait_Release();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // The events the window got past the first `from`, by code.
    static size_t CountFrom(size_t from, WPARAM code) {
        size_t n = 0;
        for (size_t i = from; i < g_events.size(); ++i) n += g_events[i].first == code;
        return n;
    }

    static constexpr uint32_t kMyId = 1000;
    ZThreadSystem m_threads;
    HWND m_window = nullptr;
    std::unique_ptr<WatchedClient> m_client;
};

TEST_F(WindowQueueFlood, TheCutReachesTheWindowAfterEveryAcceptedEventAndTheLossIsLoggedOnce) {
    LobbyServer server(FloodThenCut());
    // Nothing is drained while the flood comes in.
    RunUndrained(server, false);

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
    {
        UserTableLock users(m_client.get());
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
    }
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

TEST_F(WindowQueueFlood, MyOwnEventsAndEveryChatLineReachTheWindowBehindTheFlood) {
    // Behind the flood: I am seated and ready, my table's game begins and
    // ends, a burst of hall chat, a private line, a table line, two
    // loudspeaker lines, and the notice of the cut.
    const std::vector<std::string> hall = {"first", "second", "last of the burst"};
    const std::vector<std::string> loud = {"hear this", "and this"};
    LobbyServer server(FloodThenCut([&hall, &loud](PeerConn& c) {
        c.Send(Msg(4, 21, Body().u32(kMyId).u16(3).u8(2)));
        c.Send(Msg(4, 23, Body().u32(kMyId)));
        c.Send(Msg(4, 58, Body().u16(3)));
        c.Send(Msg(4, 28, Body().u16(3)));
        for (const std::string& line : hall) c.Send(Msg(4, 25, HallChatBody(7, 1, 2, 3, line)));
        c.Send(Msg(4, 128, PrivateChatBody(7, kMyId, 4, 5, 6, "just you")));
        c.Send(Msg(4, 112, HallChatBody(7, 7, 8, 9, "at the table")));
        for (const std::string& line : loud) c.Send(Msg(8, 11, Body().u32(7).u16(3).u8(1).u8(2).u8(3).z(line)));
        c.Send(Msg(4, 57, Body().z("maintenance")));
    }));
    RunUndrained(server);
    ASSERT_GT(g_events.size(), platform::kPostedMessageLimit);

    // Past the limit of the queue, in the order they came: my seat, my
    // ready, my game's begin and end, one mark per chat list and one for
    // the loudspeaker, the notice, the cut, the end.
    const std::vector<std::pair<WPARAM, LPARAM>> tail(g_events.begin() + long(platform::kPostedMessageLimit),
                                                      g_events.end());
    std::vector<WPARAM> codes;
    for (const auto& e : tail) codes.push_back(e.first);
    EXPECT_EQ(codes, (std::vector<WPARAM>{EV_GS_I_ENTERED_ROOM, EV_GS_I_READY, EV_GS_GAMEBEGIN, EV_GS_GAMEEND,
                                          EV_GS_HALLCHAT, EV_GS_PRIVATECHAT, EV_GS_ROOMCHAT,
                                          PropCore::EV_PROP_LITTLESPEAKER, EV_GS_CUTMSG, EV_GS_CUT,
                                          ZNet2::TRANSPORT_THREADEND}));

    // Each mark finds every line of its list, the burst's last one too.
    std::vector<std::string> lines;
    _GS_Hall_UserChat line;
    while (m_client->GetChatData(line) == 0) lines.push_back(line.szText);
    EXPECT_EQ(lines, hall);
    _GS_Private_Chat priv;
    ASSERT_EQ(0, m_client->GetPrivateChatData(priv));
    EXPECT_STREQ("just you", priv.szText);
    std::vector<std::string> heard;
    PropCore::_Prop_Use_LittleSpeaker speaker;
    while (m_client->GetPropClientLP()->ReadLittleSpeaker(speaker) == 0) {
        heard.push_back(speaker.szText);
        m_client->GetPropClientLP()->DelHeadLittleSpeaker();
    }
    EXPECT_EQ(heard, loud);
    char notice[64];
    m_client->GetCutMsg(notice, sizeof notice);
    EXPECT_STREQ("maintenance", notice);
}

TEST_F(WindowQueueFlood, ChatLinesAfterTheMarkWasTakenGetAMarkOfTheirOwn) {
    // Two bursts, the window drained between them: the second burst needs a
    // second mark, since the first was spent on the first burst.
    LobbyServer server(FloodThenCut([](PeerConn& c) { c.Send(Msg(4, 25, HallChatBody(7, 1, 2, 3, "one"))); }));
    RunUndrained(server);
    EXPECT_EQ(1u, CountFrom(platform::kPostedMessageLimit, EV_GS_HALLCHAT));
    _GS_Hall_UserChat line;
    ASSERT_EQ(0, m_client->GetChatData(line));
    EXPECT_NE(0, m_client->GetChatData(line));  // the fetch loop's end: the mark is free again

    // The client, fed straight on this thread behind a full queue.
    g_events.clear();
    for (size_t i = 0; i < platform::kPostedMessageLimit; ++i) ASSERT_TRUE(PostMessageA(m_window, WM_NULL, 0, 0));
    for (const char* text : {"two", "three"}) {
        const Bytes m = Msg(4, 25, HallChatBody(7, 1, 2, 3, text));
        ASSERT_EQ(0, m_client->HandleMessage(const_cast<uint8_t*>(m.data()), int(m.size()), nullptr, nullptr));
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(1u, CountFrom(0, EV_GS_HALLCHAT));
    std::vector<std::string> lines;
    while (m_client->GetChatData(line) == 0) lines.push_back(line.szText);
    EXPECT_EQ(lines, (std::vector<std::string>{"two", "three"}));
}

TEST_F(WindowQueueFlood, AServerFloodingMyOwnEventsLeavesRoomForTheCut) {
    // Thousands of "you left your table" behind the flood: more than the
    // reserved room holds. My own events take only their allowance of it.
    LobbyServer server(FloodThenCut([](PeerConn& c) {
        for (size_t i = 0; i < platform::kReservedPostRoom + 500; ++i)
            if (!c.Send(Msg(4, 34))) return;
    }));
    RunUndrained(server);
    EXPECT_EQ(size_t(ClientWorker::OWN_RESERVED_PER_BURST),
              CountFrom(platform::kPostedMessageLimit, EV_GS_I_LEFT_ROOM));
    ASSERT_GE(g_events.size(), 2u);
    EXPECT_EQ(WPARAM(EV_GS_CUT), g_events[g_events.size() - 2].first);
    EXPECT_EQ(WPARAM(ZNet2::TRANSPORT_THREADEND), g_events.back().first);
}

}  // namespace
