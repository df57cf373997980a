#include "GameFixture.h"

#include "HallConfig.h"
#include "HallResources.h"
#include "HallMessages.h"
#include "WndGameFrame.h"

#include "platform/Browser.h"

#include <arpa/inet.h>

#include <cstring>
#include <filesystem>

namespace gametest {

namespace {

// The event on which the relay opens the frame, as the room does when the server seats the user.
constexpr WPARAM kEventSeated = 0x40040005;

}  // namespace

void Snapshot(HWND window, const std::string& name) {
    std::filesystem::create_directories(HALL_SNAPSHOT_DIR);
    EXPECT_TRUE(platform::SnapshotWindowPng(window, std::string(HALL_SNAPSHOT_DIR) + "/" + name)) << name;
}

bool RoomRelay::Saw(WPARAM event) const { return events.Find(WM_ROOM_CLIENTMSG, event) != nullptr; }

LRESULT RoomRelay::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages the log declines go to default handling; recorded ones end here.
    if (!events.Record(message, wParam, lParam)) return CWnd::WindowProc(message, wParam, lParam);
    // After Release or TearDown the events are still logged but nothing is forwarded.
    if (!creator) return 0;
    WndGameFrame* frame = creator->GetWndGameFrame();
    // A frame whose window still exists is reused, so a repeated seated event makes no second
    // frame; openFrame false leaves the opening to the test.
    if (wParam == kEventSeated && openFrame && !(frame && frame->GetSafeHwnd())) {
        frame = creator->CreateWndGameFrame();
        if (frame && frame->Create("Cards", CRect(0, 0, 1024, 768), nullptr, 0, GetHallConfig()->dwThemeColor))
            frame->ShowWindow(SW_SHOWMAXIMIZED);
    }
    // Posted, not sent, so the frame handles it after this handler returns.
    if (frame && frame->GetSafeHwnd()) frame->PostMessage(WM_GAME_CLIENTMSG, wParam, lParam);
    return 0;
}

void GameTest::SetUp() {
    platform::SetVirtualScreen(1024, 768);
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    m_dir = std::make_unique<testsupport::ScratchDir>("game", testsupport::ScratchDir::Enter::Yes);
    for (const char* part : {"Reslist.ini", "WinMain", "common", "res", "Hall", "cards", "chat", "images"})
        if (std::filesystem::exists(std::filesystem::path(HALL_INSTALL_DIR) / part)) Install(part);
    ASSERT_EQ(GetHallConfig()->Load("Reslist.ini"), 1);
    // The menus and bitmaps the program registers at start (the user list's).
    RegisterHallResources();
    ASSERT_EQ(0, m_threads.Init());
}

void GameTest::TearDown() {
    // The test's creator is gone: events still queued find no frame.
    if (m_relay) m_relay->creator = nullptr;
    // Queued events are delivered first, with the creator already null; the second pump flushes
    // what DestroyWindow queued, before the threads and the scratch folder go.
    platform::PumpMessages();
    if (m_relay && m_relay->GetSafeHwnd()) m_relay->DestroyWindow();
    m_relay.reset();
    platform::PumpMessages();
    m_threads.Release();
    m_dir.reset();
}

void GameTest::Install(const std::string& relative) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(HALL_INSTALL_DIR) / relative;
    std::error_code ec;
    fs::copy(from, fs::path(m_dir->Path()) / relative, fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << "cannot copy " << from << ": " << ec.message();
}

GameCreator::_Param GameTest::Param() const {
    GameCreator::_Param param;
    // Zeroed so the two-byte nick copied at offset 16 is terminated and unused bytes are fixed.
    std::memset(&param.userData, 0, sizeof param.userData);
    const uint32_t id = kMe;
    std::memcpy(param.userData.data, &id, 4);
    std::memcpy(param.userData.data + 16, "Me", 2);
    std::strcpy(param.szConfigPath, "cards\\config.txt");
    std::strcpy(param.szGameName, "Cards");
    std::strcpy(param.szRoomName, "Room 1");
    std::memcpy(param.szMoneyName, "Gold", 4);
    std::memcpy(param.szMoneyUnit, "g", 1);
    param.dwGameID = 12;
    // Param is const, but the creator takes a mutable thread system.
    param.pThreadSystem = const_cast<ZThreadSystem*>(&m_threads);
    param.dwServerIP = INADDR_LOOPBACK;
    return param;
}

vpeer::GameOptions GameTest::Options() {
    vpeer::GameOptions o;
    o.myId = kMe;
    o.serials = vpeer::SerialBook::Holding(kMe, kSerial);
    vpeer::UserRec seven;
    seven.id = 7;
    seven.nick = "seven";
    seven.b50 = 1;
    seven.w52 = 3;
    vpeer::UserRec eight;
    eight.id = 8;
    eight.nick = "eight";
    eight.w52 = 2;
    eight.room = 3;
    eight.seat = 3;
    o.users = {seven, eight};
    return o;
}

bool GameTest::Connect(GameCreator& creator, vpeer::LobbyServer& server) {
    m_relay = std::make_unique<RoomRelay>();
    if (!m_relay->CreateEx(0, AfxRegisterWndClass(0), u"room", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0))
        return false;
    m_relay->creator = &creator;
    NetCore2::GameServerClient* client =
        creator.CreateClient(m_relay->GetSafeHwnd(), WM_ROOM_CLIENTMSG, creator.GetParam().userData);
    if (!client) return false;
    creator.SetGameServerClient(client);
    sockaddr_in addr = server.Addr();
    if (client->Init(&m_threads, addr, ZNet2::TCPClient_Socks5::SOCKS_NONE, nullptr, nullptr, nullptr) != 0)
        return false;
    if (client->LoginEx29("player", kSerial.data(), 0) != ZOK) return false;
    // False when my game data does not arrive before PumpUntil gives up.
    return PumpUntil([&] { return m_relay->Saw(NetCore2::EV_GS_MYGAMEDATA); });
}

bool GameTest::SitDown(GameCreator& creator, bool companion) {
    if (creator.GetGameServerClient()->ComeInRoom(3, 1) != ZOK) return false;
    return PumpUntil([&] {
        WndGameFrame* frame = creator.GetWndGameFrame();
        // With companion, the server's seating of "seven" beside me must also have been seen.
        return frame && frame->GetSafeHwnd() && (!companion || m_relay->Saw(NetCore2::EV_GS_USER_ENTERED_MYROOM));
    });
}

void GameTest::Release(GameCreator& creator) {
    if (m_relay) m_relay->creator = nullptr;
    creator.Release();
}

}  // namespace gametest
