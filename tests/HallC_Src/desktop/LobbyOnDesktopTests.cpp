// The lobby as the program makes it (its frame with its own parts: the
// main pane, the information pop-up, the tray icon and the boss key) on a
// person's desktop, the test game's room open at the test game server and
// the person seated at a table in the in-game frame, driven through the X
// server: the server's cut notice is a box in front of the game that the
// keys answer, before the room shows that it lost the server.
#include "GameCreator.h"
#include "GameServerClient.h"
#include "GameServerScript.h"
#include "HallConfig.h"
#include "HallFrameDefaults.h"
#include "LobbyServer.h"
#include "WndGameFrame.h"
#include "WndGameHall.h"
#include "WndHallFrame.h"

#include "HallC_Src/desktop/DesktopSnapshot.h"
#include "HallC_Src/frame/FrameInstallation.h"
#include "support/DesktopWindows.h"
#include "support/Person.h"
#include "support/PresenterDesktop.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using desktopsuite::Snapshot;
using testsupport::ModalSteps;
using testsupport::Person;
using testsupport::TheDesktop;

// The lobby's own parts, but for what would reach outside the test: no
// login dialog (the room needs no lobby login here), no web pages, and the
// kit's boxes answered. The information pop-up's lines are recorded on
// their way to the real pop-up.
class DesktopParts : public HallFrameDefaults {
public:
    int RunLogin(WndHallFrame&, HallLoginRecord&, DWORD) override { return 0; }
    int RunLoginFail(WndHallFrame&, const char*, DWORD) override { return IDOK; }
    int ShowBox(const char*, const char*, DWORD, bool) override { return IDOK; }
    void ShowPopupText(const char* text) override {
        popup.push_back(text ? platform::GbkToUtf8(text) : std::string());
        HallFrameDefaults::ShowPopupText(text);
    }
    bool OpenUrl(const std::string&) override { return true; }
    void NavigateAdPane(const std::string&) override {}
    void NavigateMainWeb(const std::string&) override {}
    void ShowWebDialog(HallWebDialog, const std::string&) override {}

    std::vector<std::string> popup;  // UTF-8; empty: hidden
};

vpeer::GameOptions Server() {
    vpeer::GameOptions o;
    o.myId = 0;  // no main server logged the lobby in: the room knows me by 0
    o.companion = false;
    return o;
}

// How many messages of main id 4 with one of the assistant ids `ids` the server got.
size_t Got(vpeer::LobbyServer& server, std::initializer_list<uint8_t> ids) {
    const std::vector<vpeer::Bytes> received = server.Received();
    return static_cast<size_t>(std::count_if(received.begin(), received.end(), [&](const vpeer::Bytes& m) {
        return m.size() >= 4 && (m[2] >> 2) == 4 && std::find(ids.begin(), ids.end(), m[3]) != ids.end();
    }));
}
// The room's logins (in any of their forms).
size_t RoomLogins(vpeer::LobbyServer& server) { return Got(server, {1, 94, 107}); }

class LobbyOnDesktop : public ::testing::Test {
protected:
    LobbyOnDesktop() : m_dir("desktop_lobby", testsupport::ScratchDir::Enter::Yes), m_x(TheDesktop().display()) {}
    void SetUp() override {
        frametest::LayOutFrameInstallation(m_dir);
        ASSERT_FALSE(HasFatalFailure());

        // The lobby as the program makes it: of an empty rectangle, shown
        // maximised, in front.
        m_frame.SetCommandLineAccount("player", "secret");
        ASSERT_TRUE(m_frame.Create(GetHallConfig()->szHallDlgName, CRect(0, 0, 0, 0), nullptr, 0, 0));
        m_frame.ShowWindow(SW_SHOWMAXIMIZED);
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Maximised(m_frame.GetSafeHwnd()) && InFront(m_frame); }));
        // The test game's room at the server, logged in.
        m_room = frametest::OpenCardsRoom(m_dir, m_frame, m_server.Port());
        ASSERT_NE(nullptr, m_room);
        m_creator = m_room->GetCreator();
    }
    void TearDown() override {
        platform::SetModalHook(nullptr);
        if (m_frame.GetSafeHwnd()) m_frame.DestroyWindow();
    }

    // The person sits down at `table`: the in-game frame opens, maximised,
    // in front with the keyboard.
    WndGameFrame* SitDown(uint16 table) {
        m_room->ComeInRoom(table, 1, "");
        WndGameFrame* game = nullptr;
        const bool open = testsupport::PumpUntil([&] {
            game = m_creator->GetWndGameFrame();
            return game && game->GetSafeHwnd() && Maximised(game->GetSafeHwnd()) && InFront(*game);
        });
        return open ? game : nullptr;
    }
    // Maximised over the work area on the screen and for the program.
    bool Maximised(HWND window) const {
        RECT work{}, shown{}, placed{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const unsigned long x = m_x.WindowOf(window);
        return x && m_x.Viewable(x) && m_x.WmState(x) == 1 /* NormalState */ &&
               m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
               m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ") && m_x.PlaceOf(x, &shown) &&
               std::memcmp(&shown, &work, sizeof work) == 0 && ::IsZoomed(window) && !::IsIconic(window) &&
               ::GetWindowRect(window, &placed) && std::memcmp(&placed, &work, sizeof work) == 0;
    }
    // The window has the keyboard, on the screen and in the program.
    bool InFront(CWnd& window) const {
        const HWND focus = ::GetFocus();
        return m_x.Focus() == m_x.WindowOf(window.GetSafeHwnd()) &&
               (focus == window.GetSafeHwnd() || ::IsChild(window.GetSafeHwnd(), focus));
    }

    testsupport::ScratchDir m_dir;
    testsupport::DesktopWindows m_x;
    vpeer::LobbyServer m_server{vpeer::GameScript(Server())};
    DesktopParts m_parts;
    WndHallFrame m_frame{"WinMain\\WndMain.ini", &m_parts};
    GameCreator* m_creator = nullptr;
    WndGameHall* m_room = nullptr;
};

// The server cuts the seated player with a notice while the lobby's frame
// is not maximised. The notice's box comes in front of the game with the
// keyboard, nothing covers it, and each of the keys a system box takes
// answers it: then the in-game frame closes, the lobby's frame is maximised
// and the information pop-up says the room reconnects, which it does.
TEST_F(LobbyOnDesktop, TheCutNoticeComesInFrontOfTheGameAndTheKeysAnswerIt) {
    platform::ScopedManualClock clock;
    const std::u16string caption = u"您的网络已中断,请重新连接!";
    const std::string lost = "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)";
    uint16 table = 3;
    for (const char* key : {"Return", "Escape", "space"}) {
        SCOPED_TRACE(key);
        ++table;
        m_frame.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
        ASSERT_FALSE(m_frame.IsZoomed());
        WndGameFrame* game = SitDown(table);
        ASSERT_NE(nullptr, game) << "the in-game frame never came in front";
        const HWND gameWindow = game->GetSafeHwnd();
        platform::ClearMessageBoxLog();
        m_parts.popup.clear();
        const size_t logins = RoomLogins(m_server);
        ASSERT_EQ(m_room->GetClient()->SendChatData(("!cutmsg 1 " + platform::Utf8ToGbk("系统维护")).c_str(), 0, 0, 0), 0);

        Person person;
        auto inFront = [&](HWND box) {
            const unsigned long shown = m_x.WindowOf(box);
            if (!shown || !m_x.Viewable(shown) || m_x.Focus() != shown) return false;
            const HWND focus = ::GetFocus();
            EXPECT_TRUE(focus && ::IsChild(box, focus)) << "the program's keyboard is elsewhere";
            const std::vector<unsigned long> stacking = m_x.Stacking();
            const auto boxAt = std::find(stacking.begin(), stacking.end(), shown);
            for (HWND under : {gameWindow, m_frame.GetSafeHwnd()}) {
                const auto at = std::find(stacking.begin(), stacking.end(), m_x.WindowOf(under));
                EXPECT_TRUE(at != stacking.end() && at < boxAt) << "the box in front of the game and the lobby";
            }
            // Nothing over it: the pop-up keeps its line for after the answer.
            const HWND popup = ::FindWindowW(u"KestovaInfoWindow", nullptr);
            EXPECT_FALSE(popup && m_x.WindowOf(popup) && m_x.Viewable(m_x.WindowOf(popup)));
            EXPECT_TRUE(m_parts.popup.empty());
            EXPECT_TRUE(::IsWindow(gameWindow));
            EXPECT_TRUE(testsupport::SnapshotScreen(Snapshot(std::string("desktop-lobby-cut-") + key + ".png")));
            return true;
        };
        {
            ModalSteps steps([&](HWND modal) { return testsupport::IsMessageBox(modal, caption); },
                             {inFront, [&](HWND) { return person.LastDoes({"key", key}); }});
            ASSERT_TRUE(testsupport::PumpUntil([&] { return !platform::MessageBoxLog().empty(); }));
            EXPECT_TRUE(steps.Done());
        }
        person.Finish();
        ASSERT_EQ(platform::MessageBoxLog().size(), 1u);
        EXPECT_EQ(platform::MessageBoxLog()[0].answer, IDOK);

        // Then what the cut does, and the reconnect.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !::IsWindow(gameWindow); })) << "the in-game frame stays";
        EXPECT_TRUE(testsupport::PumpUntil([&] { return Maximised(m_frame.GetSafeHwnd()); }));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !m_parts.popup.empty() && m_parts.popup.back() == lost; }));
        clock->Advance(ROOM_RECONNECT_PERIOD_MS);
        EXPECT_TRUE(testsupport::PumpUntil([&] { return RoomLogins(m_server) > logins && !m_room->NoReconnect(); }))
            << "the room logs in again";
    }
}

}  // namespace
