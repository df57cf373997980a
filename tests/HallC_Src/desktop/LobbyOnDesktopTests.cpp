// The lobby as the program makes it (its frame with its own parts: the
// main pane, the information pop-up, the tray icon and the boss key) on a
// person's desktop, the test game's room open at the test game server and
// the person seated at a table in the in-game frame, driven through the X
// server: the server's cut notice is a box in front of the game that the
// keys answer, before the room shows that it lost the server; a frame
// minimised from maximised comes back maximised from the task bar and stays
// so through the boss key; and the person's round of minimising, the tray,
// the About box and the boss key leaves the player at the table.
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
#include "controls/CODCaptionButton.h"
#include "controls/CODWndFrame.h"
#include "support/DesktopWindows.h"
#include "support/Person.h"
#include "support/PresenterDesktop.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/classlib/Menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
// The room's logins (in any of their forms), and the player's leaving the table.
size_t RoomLogins(vpeer::LobbyServer& server) { return Got(server, {1, 94, 107}); }
size_t LeftTable(vpeer::LobbyServer& server) { return Got(server, {97}); }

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
               ::EqualRect(&shown, &work) && ::IsZoomed(window) && !::IsIconic(window) &&
               ::GetWindowRect(window, &placed) && ::EqualRect(&placed, &work);
    }
    // The window has the keyboard, on the screen and in the program.
    bool InFront(CWnd& window) const {
        const HWND focus = ::GetFocus();
        return m_x.Focus() == m_x.WindowOf(window.GetSafeHwnd()) &&
               (focus == window.GetSafeHwnd() || ::IsChild(window.GetSafeHwnd(), focus));
    }
    // Its caption button `id` clicked where the screen shows it.
    bool ClickCaptionButton(COD::CODWndFrame& frame, UINT id) {
        COD::CODCaptionButton* button = frame.GetCaptionButton(id);
        POINT at{};
        return button && m_x.ItemOnScreen(frame.GetSafeHwnd(), button->GetSafeHwnd(), &at) &&
               testsupport::XdotoolPumping(testsupport::PointerTo(at.x, at.y, {"click", "1"}));
    }
    // The frame minimised with its own button, then restored from the task
    // bar (_NET_ACTIVE_WINDOW, as wmctrl -a asks).
    bool MinimiseAndRestore(COD::CODWndFrame& frame) {
        const unsigned long x = m_x.WindowOf(frame.GetSafeHwnd());
        if (!x || !ClickCaptionButton(frame, COD::kIdCaptionMin)) return false;
        if (!testsupport::PumpUntil([&] { return m_x.WmState(x) == 3 /* IconicState */ && frame.IsIconic(); }))
            return false;
        return testsupport::XdotoolPumping({"windowactivate", std::to_string(x)});
    }
    // Whether the window is on the task bar (the window manager's list).
    bool Listed(unsigned long x) const {
        const std::vector<unsigned long> clients = m_x.Clients();
        return std::find(clients.begin(), clients.end(), x) != clients.end();
    }
    // The boss key, typed.
    static bool BossKey() { return testsupport::XdotoolPumping({"key", "alt+g"}); }
    // The lobby's icon in the tray's panel, and its middle on the screen.
    bool TrayIcon(POINT* at) const {
        for (const auto& w : TheDesktop().Windows()) {
            if (w.docked && w.viewable && w.name == program_invocation_short_name) {
                *at = POINT{w.x + w.width / 2, w.y + w.height / 2};
                return true;
            }
        }
        return false;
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


// Each frame, maximised, minimised with its own button and restored from
// the task bar, is maximised again on the screen and for the program, and
// stays so through the boss key typed twice; the lobby's maximise button
// then restores it at its first click, on the screen too, to its least
// size (it was made of an empty rectangle).
TEST_F(LobbyOnDesktop, AFrameMinimisedFromMaximisedComesBackMaximisedThroughTheBossKey) {
    // The clock stands still, so the in-game frame's countdowns do not end
    // the game however slowly the machine runs.
    platform::ScopedManualClock clock;
    WndGameFrame* game = SitDown(4);
    ASSERT_NE(nullptr, game);
    const HWND lobby = m_frame.GetSafeHwnd(), gameWindow = game->GetSafeHwnd();
    struct Row {
        const char* what;
        COD::CODWndFrame* frame;
    } const rows[] = {{"the in-game frame", game}, {"the lobby's frame", &m_frame}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const HWND window = row.frame->GetSafeHwnd();
        ASSERT_TRUE(testsupport::XdotoolPumping({"windowactivate", std::to_string(m_x.WindowOf(window))}));
        ASSERT_TRUE(testsupport::PumpUntil([&] { return Maximised(window) && InFront(*row.frame); }));
        ASSERT_TRUE(MinimiseAndRestore(*row.frame));
        EXPECT_TRUE(testsupport::PumpUntil([&] { return Maximised(window) && InFront(*row.frame); }))
            << "restored from the task bar";
        EXPECT_TRUE(testsupport::SnapshotScreen(
            Snapshot(std::string("desktop-lobby-restored-maximised-") + (window == lobby ? "lobby" : "game") + ".png")));
        for (bool shown : {false, true}) {
            ASSERT_TRUE(BossKey());
            EXPECT_TRUE(testsupport::PumpUntil([&] {
                if (!shown) return !::IsWindowVisible(lobby) && !::IsWindowVisible(gameWindow);
                return Maximised(lobby) && Maximised(gameWindow);
            })) << (shown ? "shown again" : "hidden");
        }
    }
    const unsigned long x = m_x.WindowOf(lobby);
    ASSERT_TRUE(testsupport::XdotoolPumping({"windowactivate", std::to_string(x)}));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return InFront(m_frame); }));
    ASSERT_TRUE(ClickCaptionButton(m_frame, COD::kIdCaptionMax));
    RECT shown{}, placed{};
    EXPECT_TRUE(testsupport::PumpUntil([&] {
        return !m_frame.IsZoomed() && !m_x.HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
               m_x.PlaceOf(x, &shown) && ::GetWindowRect(lobby, &placed) &&
               ::EqualRect(&shown, &placed) && placed.right - placed.left == 800 &&
               placed.bottom - placed.top == 600;
    })) << "restored at the first click";
}


// The person's round, as often as the person does it: both frames
// minimised with their buttons and restored from the task bar, the About
// box opened from the tray's menu and minimised, two double clicks on the
// tray icon, the in-game frame activated from the task bar, and the boss
// key: the lobby and the game hide, and with the key again they come back
// as they were. The player stays at the table throughout; the clock stands
// still, so the in-game frame's countdowns (the last player not ready
// leaves after 20 s, an idle one after 5 minutes) do not end the game.
TEST_F(LobbyOnDesktop, ThePersonsRoundsOfMinimisingTheTrayTheAboutBoxAndTheBossKeyLeaveThePlayerSeated) {
    platform::ScopedManualClock clock;
    WndGameFrame* game = SitDown(4);
    ASSERT_NE(nullptr, game);
    const HWND lobby = m_frame.GetSafeHwnd(), gameWindow = game->GetSafeHwnd();
    const unsigned long xLobby = m_x.WindowOf(lobby), xGame = m_x.WindowOf(gameWindow);
    POINT icon{};
    ASSERT_TRUE(testsupport::PumpUntil([&] { return TrayIcon(&icon); })) << "the lobby's icon never docked";
    auto isAbout = [](HWND window) {
        WCHAR title[32] = {};
        ::GetWindowTextW(window, title, 32);
        return std::u16string(title) == u"关于...";
    };
    auto seated = [&] { return ::IsWindow(gameWindow) && LeftTable(m_server) == 0; };
    // An item of the About box where the screen shows it.
    auto aboutItem = [&](HWND about, UINT id, POINT* at) {
        const HWND item = ::GetDlgItem(about, int(id));
        return item && m_x.ItemOnScreen(about, item, at);
    };
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (COD::CODWndFrame* frame : {static_cast<COD::CODWndFrame*>(game), static_cast<COD::CODWndFrame*>(&m_frame)}) {
            const HWND window = frame->GetSafeHwnd();
            ASSERT_TRUE(testsupport::XdotoolPumping({"windowactivate", std::to_string(m_x.WindowOf(window))}));
            ASSERT_TRUE(testsupport::PumpUntil([&] { return InFront(*frame); }));
            ASSERT_TRUE(MinimiseAndRestore(*frame));
            ASSERT_TRUE(testsupport::PumpUntil([&] { return Maximised(window) && InFront(*frame); }));
        }
        Person person;
        POINT menuItem{}, aboutMin{};
        HWND about = nullptr;
        bool lobbyIconic = false;
        {
            ModalSteps steps(
                [&](HWND modal) { return !platform::OpenMenuWindows().empty() || isAbout(modal); },
                {
                    // The tray's menu: its third line, 关于 (22 pixels a line
                    // inside the menu's 2-pixel edge). The menu's loop ends
                    // with the click, and the About box's begins.
                    [&](HWND) {
                        RECT place{};
                        const std::vector<HWND> open = platform::OpenMenuWindows();
                        if (!menuItem.y) {
                            if (open.empty() || !m_x.PlaceOf(m_x.WindowOf(open.front()), &place)) return false;
                            menuItem = POINT{(place.left + place.right) / 2, place.top + 2 + 2 * 22 + 11};
                        }
                        return person.ClicksAt(menuItem);
                    },
                    // The About box, minimised with its own button.
                    [&](HWND modal) {
                        if (!about) {
                            if (!isAbout(modal) || !m_x.Viewable(m_x.WindowOf(modal)) ||
                                !aboutItem(modal, COD::kIdCaptionMin, &aboutMin))
                                return false;
                            about = modal;
                        }
                        return person.ClicksAt(aboutMin,
                                               [&] { return ::IsIconic(about) && m_x.WmState(m_x.WindowOf(about)) == 3; });
                    },
                    // Two double clicks on the tray icon.
                    [&](HWND) {
                        return person.Does(testsupport::PointerTo(icon.x, icon.y, {"click", "--repeat", "2", "--delay", "80", "1"}));
                    },
                    [&](HWND) { return person.Does({"click", "--repeat", "2", "--delay", "80", "1"}); },
                    // The in-game frame from the task bar, then the boss key.
                    [&](HWND) { return person.Does({"windowactivate", std::to_string(xGame)}); },
                    [&](HWND) {
                        // As the frames stand now (the window manager minimises
                        // the lobby's frame with its minimised modal box).
                        lobbyIconic = ::IsIconic(lobby) != FALSE;
                        return person.Does({"key", "alt+g"}, [&] {
                            return !::IsWindowVisible(lobby) && !::IsWindowVisible(gameWindow) && !Listed(xLobby) &&
                                   !Listed(xGame);
                        });
                    },
                    [&](HWND) {
                        return person.Does({"key", "alt+g"}, [&] {
                            const bool lobbyBack = lobbyIconic ? ::IsIconic(lobby) && Listed(xLobby) && m_x.WmState(xLobby) == 3
                                                               : Maximised(lobby);
                            return lobbyBack && Maximised(gameWindow);
                        });
                    },
                    // The About box closed with its own button, the lobby and
                    // the box brought back from the task bar first.
                    [&](HWND) {
                        return person.Does({"windowactivate", std::to_string(xLobby)},
                                           [&] { return !::IsIconic(lobby) && m_x.Viewable(xLobby); });
                    },
                    [&](HWND) {
                        const unsigned long x = m_x.WindowOf(about);
                        return person.Does({"windowactivate", std::to_string(x)},
                                           [&] { return !::IsIconic(about) && m_x.Viewable(x) && m_x.WmState(x) == 1; });
                    },
                    [&](HWND) {
                        POINT at{};
                        return aboutItem(about, COD::kIdCaptionClose, &at) && person.LastClickAt(at);
                    },
                });
            ASSERT_TRUE(testsupport::XdotoolPumping(testsupport::PointerTo(icon.x, icon.y, {"click", "3"})));
            ASSERT_TRUE(testsupport::PumpUntil([&] { return steps.Done() && !::IsWindow(about); }))
                << "step " << steps.Next() << " of the round never finished";
        }
        person.Finish();
        EXPECT_TRUE(seated());
    }
}

}  // namespace
