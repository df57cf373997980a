// The room window's session against the fake game server on loopback: the
// first connect and login, a first connect that fails, and the reconnect
// rounds after a cut (timer 3 on the manual clock), each attempt a real
// connect that the server refuses or takes.
#include "RoomRig.h"
#include "RoomSessionFixtures.h"

#include "CAuthDlg.h"

#include "GameServerScript.h"
#include "LobbyServer.h"

#include "Base/ZThreadSystem.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/User.h"
#include "platform/classlib/Dialog.h"
#include "support/Proxies.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace roomtest {
namespace {

using namespace vpeer;

// Pumps the room's thread until `done` holds (a watchdog of one minute for
// a failing run only).
bool PumpUntil(const std::function<bool()>& done) {
    if (!testsupport::PumpUntil(done)) return false;
    platform::PumpMessages();
    return true;
}

class RoomSessionTest : public RoomServerFixture {
protected:
    RoomSessionTest() : RoomServerFixture("roomsession") {}

    // A port nobody listens on.
    static uint16_t ClosedPort() {
        LobbyServer gone([](PeerConn&, const Bytes&) {});
        return gone.Port();
    }
};

TEST_F(RoomSessionTest, TheFirstConnectAndLogin) {
    LobbyServer server(GameScript(RoomOptions()));
    WndGameHall* room = MakeRoom(server.Port());
    ASSERT_TRUE(CreateRoom(room));
    ASSERT_TRUE(PumpUntil([&] { return parts.Called("money Gold"); }));
    EXPECT_FALSE(room->NoReconnect());
    // The first login carries the account's password (and the login
    // record's block, or the server would have refused it).
    bool login29 = false;
    for (const Bytes& m : server.Received())
        if ((m[2] >> 2) == 4 && m[3] == 107) login29 = std::string(m.begin(), m.end()).find("secret") != std::string::npos;
    EXPECT_TRUE(login29);
    EXPECT_FALSE(ServerGot(server, 4, 94));
    // The login's last step puts up "获取用户列表......"; once the room has
    // handled it, the room is entered and the pop-up goes.
    ASSERT_TRUE(PumpUntil([&] { return parts.infos.size() >= 6; }));
    EXPECT_EQ(parts.infos, (std::vector<std::string>{"正在连接游戏服务器......", "正在从游戏服务器验证用户信息......", "",
                                                      "获取游戏服务器信息......", "获取用户列表......", ""}));
    EXPECT_TRUE(parts.Called("panes"));
    EXPECT_TRUE(parts.Called("refill"));
    EXPECT_STREQ(creator->GetParam().szMoneyName, "Gold");
    // The level record went to the frame.
    ASSERT_FALSE(frame.Empty());
    EXPECT_EQ(frame.All().back().wParam, ROOM_TO_FRAME_LEVEL);
    EXPECT_EQ(creator->created, 1);
    // The panes are laid out: the right frame at the right edge.
    CRect right;
    parts.right.GetWindowRect(&right);
    room->ScreenToClient(&right);
    EXPECT_EQ(right, CRect(800, 0, 1000, 700));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    const std::string folder = std::string(HALL_INSTALL_DIR) + "/../snapshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(platform::SnapshotWindowPng(room->GetSafeHwnd(), folder + "/hall_room.png"));
}

TEST_F(RoomSessionTest, ARoomThatCannotConnectIsNeverShown) {
    struct Case {
        const char* name;
        bool clientMade;
    };
    for (const Case c : {Case{"refused", true}, Case{"no client from the module", false}}) {
        SCOPED_TRACE(c.name);
        frame.Clear();
        parts.infos.clear();
        WndGameHall* room = MakeRoom(ClosedPort(), c.clientMade);
        EXPECT_FALSE(CreateRoom(room));
        platform::PumpMessages();
        ASSERT_EQ(frame.Codes(), std::vector<WPARAM>{ROOM_TO_FRAME_NOCONNECT});
        EXPECT_EQ(reinterpret_cast<GameCreator*>(frame.All()[0].lParam), creator.get());
        EXPECT_EQ(parts.infos, (std::vector<std::string>{"正在连接游戏服务器......", ""}));
        EXPECT_FALSE(parts.Called("panes"));
    }
}

// The log's lines that refuse a room without parts.
size_t RefusalLines() {
    const std::string log = testsupport::ReadFile("debug.log");
    const std::string line = "the room has no parts";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}

// A room made where the lobby handed no parts down (a program that links
// the room without the lobby's maker) is refused when its window is made,
// the lobby's room and a module's own room alike, with a line in the log;
// nothing reaches the parts it lacks and no client is made.
TEST_F(RoomSessionTest, ARoomWithoutPartsIsRefusedWithALogLine) {
    LobbyServer server(GameScript(RoomOptions()));
    for (bool moduleRoom : {false, true}) {
        SCOPED_TRACE(moduleRoom ? "a module's room" : "the lobby's room");
        creator.reset(new TestCreator(RoomParam(server.Port(), threads, login)));
        const size_t linesBefore = RefusalLines();
        RoomPartsMaker* lobby = HandDownRoomPartsMaker(nullptr);
        ASSERT_NE(nullptr, lobby);
        WndGameHall* room = moduleRoom ? new FedRoom(creator.get()) : creator->CreateWndHall();
        HandDownRoomPartsMaker(lobby);
        EXPECT_FALSE(CreateRoom(room));
        EXPECT_EQ(nullptr, room->GetSafeHwnd());
        EXPECT_EQ(0, creator->created);
        EXPECT_EQ(linesBefore + 1, RefusalLines());
        if (moduleRoom) delete room;  // the module's own room is the module's to free
    }
    EXPECT_TRUE(server.Received().empty());
}

TEST_F(RoomSessionTest, ALostConnectionKeepsItsLineWhenTheRoomWasAboutToBeEntered) {
    platform::ScopedManualClock clock;
    LobbyServer server(GameScript(RoomOptions()));
    WndGameHall* room = MakeRoom(server.Port());
    ASSERT_TRUE(CreateRoom(room));
    ASSERT_TRUE(PumpUntil([&] { return parts.infos.size() >= 6; }));
    parts.infos.clear();
    // My game data again, and the connection ends before the room took
    // the line down: the reconnect line stays up.
    room->SendMessage(WM_ROOM_CLIENTMSG, 0x4004001D, 0);
    room->SendMessage(WM_ROOM_CLIENTMSG, 3, 0);
    platform::PumpMessages();
    EXPECT_EQ(parts.infos, (std::vector<std::string>{"获取用户列表......", "",
                                                      "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)"}));
}

TEST_F(RoomSessionTest, ReconnectRoundsAfterACut) {
    // k: the attempt at which the server is back (0: never).
    for (int k : {0, 1, 3}) {
        SCOPED_TRACE(k);
        platform::ScopedManualClock clock;
        parts.infos.clear();
        frame.Clear();
        auto first = std::make_unique<LobbyServer>(GameScript(RoomOptions()));
        const uint16_t port = first->Port();
        WndGameHall* room = MakeRoom(port);
        ASSERT_TRUE(CreateRoom(room));
        ASSERT_TRUE(PumpUntil([&] { return !room->NoReconnect() && parts.Called("money Gold"); }));
        parts.infos.clear();

        // The server cuts the connection after the login and goes away.
        ASSERT_EQ(room->GetClient()->SendChatData("!cut", 0, 0, 0), 0);
        const std::string lost = "您与游戏服务器断开连接，系统正试图为您重新连接...";
        ASSERT_TRUE(PumpUntil([&] { return !parts.infos.empty() && parts.infos.back() == lost + "(1 / 3)"; }));
        first.reset();
        EXPECT_TRUE(frame.Codes().empty() || frame.Codes().back() != ROOM_TO_FRAME_LOST);

        std::unique_ptr<LobbyServer> back;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(attempt);
            if (attempt == k) {
                back.reset(new LobbyServer(GameScript(RoomOptions()), port));
                ASSERT_EQ(back->Port(), port);
            }
            clock->Advance(5999);
            platform::PumpMessages();
            EXPECT_EQ(room->ReconnectAttempts(), attempt - 1);  // not yet
            clock->Advance(1);
            platform::PumpMessages();
            if (attempt == k) {
                // State 134: the re-login goes out on the new connection.
                ASSERT_TRUE(PumpUntil([&] { return ServerGot(*back, 4, 94); }));
                ASSERT_TRUE(PumpUntil([&] { return !room->NoReconnect(); }));
                clock->Advance(60000);  // the timer is stopped
                platform::PumpMessages();
                EXPECT_EQ(room->ReconnectAttempts(), attempt - 1);
                EXPECT_TRUE(frame.Codes().empty() || frame.Codes().back() != ROOM_TO_FRAME_LOST);
                break;
            }
            EXPECT_EQ(room->ReconnectAttempts(), attempt);
            if (attempt < 3) {
                EXPECT_EQ(parts.infos.back(), lost + "(" + std::to_string(attempt + 1) + " / 3)");
            } else {
                ASSERT_FALSE(frame.Empty());
                EXPECT_EQ(frame.All().back().wParam, ROOM_TO_FRAME_LOST);
                EXPECT_EQ(reinterpret_cast<GameCreator*>(frame.All().back().lParam), creator.get());
            }
        }
        creator.reset();
        back.reset();
    }
}

// The server cuts the connection with a notice (once, or twice): the room
// shows its text once, in a system box of no window, from the window's
// thread (none while the window is not pumped, though the receive thread
// has handled the notice and the cut), then the reconnect goes on as after
// any cut. The new connection's own notice gets a box of its own.
TEST_F(RoomSessionTest, TheServersCutNoticeIsShownOnceAndTheRoomReconnects) {
    const std::u16string caption = u"您的网络已中断,请重新连接!";
    for (int notices : {1, 2}) {
        SCOPED_TRACE(notices);
        platform::ScopedManualClock clock;
        platform::ClearMessageBoxLog();
        platform::SetMessageBoxAnswers({IDOK, IDOK});
        parts.boxes.clear();
        auto first = std::make_unique<LobbyServer>(GameScript(RoomOptions()));
        const uint16_t port = first->Port();
        WndGameHall* room = MakeRoom(port);
        ASSERT_TRUE(CreateRoom(room));
        ASSERT_TRUE(PumpUntil([&] { return !room->NoReconnect() && parts.Called("money Gold"); }));
        parts.infos.clear();

        NetCore2::GameServerClient* client = room->GetClient();
        const std::string cut = "!cutmsg " + std::to_string(notices) + " " + Gbk("系统维护，请稍后再来");
        ASSERT_EQ(client->SendChatData(cut.c_str(), 0, 0, 0), 0);
        ASSERT_TRUE(WaitForCut(*client));
        EXPECT_TRUE(platform::MessageBoxLog().empty()) << "a box before the window ran";

        const std::string lost = "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)";
        ASSERT_TRUE(PumpUntil([&] { return !parts.infos.empty() && parts.infos.back() == lost; }));
        std::vector<platform::MessageBoxRecord> boxes = platform::MessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(platform::Utf16ToUtf8(boxes[0].text), "系统维护，请稍后再来");
        EXPECT_EQ(boxes[0].type & MB_TYPEMASK, UINT(MB_OK));
        EXPECT_TRUE(parts.boxes.empty());  // not the kit's box of the main frame

        // The reconnect, as after any cut; the new connection's notice.
        const std::unique_ptr<LobbyServer> back = ServerBack(std::move(first), room, *clock);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(PumpUntil([&] { return room->GetClient()->IsSendEnabled(); }));
        ASSERT_EQ(room->GetClient()->SendChatData(("!cutmsg 1 " + Gbk("再见")).c_str(), 0, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return platform::MessageBoxLog().size() >= 2; }));
        boxes = platform::MessageBoxLog();
        EXPECT_EQ(platform::Utf16ToUtf8(boxes.back().text), "再见");
        creator.reset();
    }
}

// The same notice answered as a user answers it: the box, of no window,
// waits on the room's thread until its OK is clicked; the cut's rounds go
// on as after any cut.
TEST_F(RoomSessionTest, TheCutNoticeWaitsForTheUsersClickOnItsOk) {
    struct HookReset {
        ~HookReset() { platform::SetModalHook(nullptr); }
    } hookReset;
    platform::ScopedManualClock clock;
    platform::ClearMessageBoxLog();
    auto first = std::make_unique<LobbyServer>(GameScript(RoomOptions()));
    const uint16_t port = first->Port();
    WndGameHall* room = MakeRoom(port);
    ASSERT_TRUE(CreateRoom(room));
    ASSERT_TRUE(PumpUntil([&] { return !room->NoReconnect() && parts.Called("money Gold"); }));
    NetCore2::GameServerClient* client = room->GetClient();
    ASSERT_EQ(client->SendChatData(("!cutmsg 1 " + Gbk("系统维护，请稍后再来")).c_str(), 0, 0, 0), 0);
    ASSERT_TRUE(WaitForCut(*client));

    const std::string lost = "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)";
    int waited = 0;
    platform::SetModalHook([&](HWND box) {
        ++waited;
        EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
        WCHAR title[64] = {};
        GetWindowTextW(box, title, 64);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title)), u"您的网络已中断,请重新连接!");
        HWND ok = FindWindowExW(box, nullptr, u"Button", nullptr);  // its one button
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(GetWindowLongPtrW(ok, GWLP_ID), IDOK);
        platform::InjectClick(testsupport::CenterOf(ok));
    });
    ASSERT_TRUE(PumpUntil([&] { return !platform::MessageBoxLog().empty(); }));
    platform::SetModalHook(nullptr);
    EXPECT_EQ(waited, 1);
    const std::vector<platform::MessageBoxRecord> boxes = platform::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(platform::Utf16ToUtf8(boxes[0].text), "系统维护，请稍后再来");
    EXPECT_EQ(boxes[0].answer, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return !parts.infos.empty() && parts.infos.back() == lost; }));
    ServerBack(std::move(first), room, *clock);
    creator.reset();
}

// Through squid with its NTLM login (scripts/proxies.sh) and no proxy user
// given, every connect of the room asks for the proxy login in the lobby's
// credentials dialog, which runs on this (the room's) thread inside the
// connect. After the server's cut the reconnect's dialog stays open for
// 20 s of the clock, through three ticks of the reconnect timer, before it
// is answered: the ticks must not connect the room again under it. One
// dialog, one new tunnel at the proxy, one login again.
TEST_F(RoomSessionTest, AReconnectThatAsksForTheProxyLoginConnectsOnce) {
    platform::ScopedManualClock clock;
    ASSERT_EQ(0, chmod(dir.Path().c_str(), 0711));
    const std::string work = dir.Path("proxy");
    testsupport::ScopedProxy proxy("ntlm", work);
    ASSERT_NE(0, proxy.Port()) << "squid did not start";
    LobbyServer server(GameScript(RoomOptions()));
    login.useProxy = 1;
    login.socksType = 3;
    login.proxyIp = INADDR_LOOPBACK;
    login.proxyPort = static_cast<uint32_t>(proxy.Port());
    CAuthDlg::InstallPrompt(frame.GetSafeHwnd());
    platform::ClearMessageBoxLog();
    platform::SetMessageBoxAnswers({IDOK});

    // Each dialog is filled in and confirmed; the reconnect's (the second)
    // only after 20 s, advanced a second at a time so that the timer's
    // ticks come inside its loop. A dialog beyond it (a connect started
    // under the open one) is cancelled at once, so a fault ends.
    constexpr uint64_t kLeftOpenMs = 20000;
    testsupport::DialogSteps dialog(u"认证提示");
    uint64_t open = 0;  // how long the reconnect's dialog has been open
    platform::SetModalHook([&](HWND modal) {
        if (!dialog.See(modal)) return;
        auto click = [&](int id) { platform::InjectClick(testsupport::CenterOf(GetDlgItem(modal, id))); };
        if (dialog.dialogs > 2) return click(IDCANCEL);
        if (dialog.dialogs == 2 && open < kLeftOpenMs) {
            clock->Advance(1000);
            open += 1000;
            return;
        }
        if (dialog.dialogs == 2 && dialog.step == 0) {
            std::filesystem::create_directories(HALL_SNAPSHOT_DIR);
            EXPECT_TRUE(platform::SnapshotWindowPng(modal, std::string(HALL_SNAPSHOT_DIR) + "/room_reconnect_proxy_login.png"));
        }
        switch (dialog.step++) {
        case 0: platform::InjectText(u"lobbyuser"); break;  // the user edit has the focus
        case 1: click(CAuthDlg::IDC_AUTH_PASSWORD); break;
        case 2: platform::InjectText(u"proxy-Pass-20"); break;
        case 3: click(IDOK); break;
        default: break;
        }
    });
    struct Unhook {
        ~Unhook() { platform::SetModalHook(nullptr); }
    } unhook;

    WndGameHall* room = MakeRoom(server.Port());
    ASSERT_TRUE(CreateRoom(room));
    ASSERT_TRUE(PumpUntil([&] { return !room->NoReconnect() && parts.Called("money Gold"); }));
    EXPECT_EQ(1, dialog.dialogs);

    NetCore2::GameServerClient* client = room->GetClient();
    ASSERT_EQ(client->SendChatData(("!cutmsg 1 " + Gbk("系统维护，请稍后再来")).c_str(), 0, 0, 0), 0);
    ASSERT_TRUE(WaitForCut(*client));
    const std::string lost = "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)";
    ASSERT_TRUE(PumpUntil([&] { return !parts.infos.empty() && parts.infos.back() == lost; }));

    clock->Advance(ROOM_RECONNECT_PERIOD_MS);  // the first attempt: its dialog stays open 20 s
    // Until the room is logged in again, or an attempt has failed.
    auto lostForGood = [&] { return !frame.Codes().empty() && frame.Codes().back() == ROOM_TO_FRAME_LOST; };
    ASSERT_TRUE(PumpUntil([&] {
        return (ServerGot(server, 4, 94) && !room->NoReconnect()) || room->ReconnectAttempts() > 0 || lostForGood();
    }));
    EXPECT_EQ(2, dialog.dialogs);
    EXPECT_EQ(0, room->ReconnectAttempts());
    EXPECT_FALSE(lostForGood());
    const std::vector<Bytes> received = server.Received();
    EXPECT_EQ(1, std::count_if(received.begin(), received.end(),
                               [](const Bytes& m) { return (m[2] >> 2) == 4 && m[3] == 94; }));
    clock->Advance(60000);  // the timer is stopped
    platform::PumpMessages();
    EXPECT_EQ(2, dialog.dialogs);

    // Squid logs a tunnel when it ends: the first connect's and the reconnect's.
    creator.reset();
    proxy.Stop();
    const std::string access = testsupport::ReadFile(work + "/access.log");
    size_t tunnels = 0;
    for (size_t at = access.find("TCP_TUNNEL/200"); at != std::string::npos; at = access.find("TCP_TUNNEL/200", at + 1))
        ++tunnels;
    EXPECT_EQ(2u, tunnels) << access;
}

TEST_F(RoomSessionTest, ALossBeforeTheLoginEndsTheRoomAtOnce) {
    platform::ScopedManualClock clock;
    struct Case {
        const char* name;
        bool loggedIn;
        bool kicked;  // the service removed the user from the room
        bool reconnects;
    };
    const Case cases[] = {
        {"before the login", false, false, false},
        {"after the login", true, false, true},
        {"after the service's kick", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomRig rig(RoomRig::GameServerInfo_MoneyGame(), true, 10, c.loggedIn);
        rig.OpenGameFrame();
        if (c.kicked) rig.Feed(Msg(4, 60, Body().z(Gbk("客服将你踢出游戏房间！"))));
        rig.frame.Clear();
        rig.parts.infos.clear();
        rig.Event(3, 0);
        if (c.reconnects) {
            EXPECT_TRUE(rig.frame.Empty());
            EXPECT_EQ(rig.parts.infos.back(), "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)");
            EXPECT_EQ(rig.gameFrame.GetSafeHwnd(), nullptr);  // the game frame is gone
        } else {
            ASSERT_EQ(rig.frame.Codes(), std::vector<WPARAM>{ROOM_TO_FRAME_LOST});
            EXPECT_NE(rig.gameFrame.GetSafeHwnd(), nullptr);
        }
    }
}

TEST_F(RoomSessionTest, AModuleConnectsOnTheWorkerAndTheRoomLogsIn) {
    LobbyServer server(GameScript(RoomOptions()));
    GameCreator::_Param param;
    param.userData = MyBase();
    param.dwServerIP = INADDR_LOOPBACK;
    param.wServerPort = server.Port();
    param.pThreadSystem = &threads;
    param.pLoginInfo = &login;
    creator.reset(new TestCreator(param));
    FedRoom* room = new FedRoom(creator.get());  // made by the module: no connect at creation
    room->SetParts(&parts);
    ASSERT_TRUE(room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &frame, 300));
    room->ConnectGSClient();
    ASSERT_TRUE(PumpUntil([&] { return ServerGot(server, 4, 94); }));
    ASSERT_TRUE(PumpUntil([&] { return !room->NoReconnect(); }));
    EXPECT_EQ(creator->created, 1);
    room->DestroyWindow();
    delete room;
}

}  // namespace
}  // namespace roomtest
