// The room on a person's desktop, against the test game server on
// loopback: the server's cut notice is a box on the X screen that the
// person clicks away, and the room reconnects behind it; the room as the
// lobby builds it shares the clipboard with the person's other programs,
// a player's name copied from its menu and a line pasted into the game's
// chat.
#include "RoomSessionFixtures.h"

#include "GameHallView.h"
#include "WndGameHallView.h"
#include "WebChatWndForGame.h"
#include "WndGameFrame.h"
#include "WndGameRightFrame.h"

#include "HallC_Src/desktop/DesktopSnapshot.h"
#include "support/DesktopWindows.h"
#include "support/Person.h"
#include "support/PresenterDesktop.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/classlib/Menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace roomtest {
namespace {

using desktopsuite::Snapshot;
using testsupport::ModalSteps;
using testsupport::Person;
using testsupport::TheDesktop;

std::string WindowText(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return platform::Utf16ToUtf8(text);
}

// The zero-ended text of a message from byte `at` on.
std::string TextAt(const Bytes& m, size_t at) {
    if (m.size() <= at) return {};
    const auto begin = m.begin() + static_cast<long>(at);
    return std::string(begin, std::find(begin, m.end(), 0));
}

class RoomOnDesktop : public RoomServerFixture {
protected:
    RoomOnDesktop() : RoomServerFixture("desktop_room"), m_x(TheDesktop().display()) {}

    testsupport::DesktopWindows m_x;
};

// The notice waits in a system box of no window: a window the window
// manager manages, in front of the lobby's frame with the keyboard and
// the box's title, which the person answers with a click on its OK where
// the screen shows it. Then the room shows that it lost the server, and
// logs in again once the server is back.
TEST_F(RoomOnDesktop, TheServersCutNoticeIsABoxThePersonClicksAwayAndTheRoomReconnects) {
    platform::ScopedManualClock clock;
    platform::ClearMessageBoxLog();
    auto first = std::make_unique<vpeer::LobbyServer>(vpeer::GameScript(RoomOptions()));
    WndGameHall* room = MakeRoom(first->Port());
    ASSERT_TRUE(CreateRoom(room));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !room->NoReconnect() && parts.Called("money Gold"); }));
    // The lobby's frame, maximised as the lobby shows it.
    frame.ShowWindow(SW_SHOWMAXIMIZED);
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        const unsigned long shown = m_x.WindowOf(frame.GetSafeHwnd());
        return shown && m_x.Viewable(shown) && m_x.HasAtom(shown, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
               m_x.Focus() == shown;
    }));
    NetCore2::GameServerClient* client = room->GetClient();
    const std::string notice = "系统维护，请稍后再来";
    ASSERT_EQ(client->SendChatData(("!cutmsg 1 " + Gbk(notice.c_str())).c_str(), 0, 0, 0), 0);
    ASSERT_TRUE(WaitForCut(*client));

    const std::u16string caption = u"您的网络已中断,请重新连接!";
    std::string title;  // as the X server has it
    // In front of the lobby's frame, with the keyboard.
    auto shownInFront = [&](HWND box) {
        const unsigned long shown = m_x.WindowOf(box);
        const unsigned long behind = m_x.WindowOf(frame.GetSafeHwnd());
        if (!shown || !m_x.Viewable(shown) || m_x.Focus() != shown) return false;
        const std::vector<unsigned long> stacking = m_x.Stacking();
        const auto boxAt = std::find(stacking.begin(), stacking.end(), shown);
        const auto roomAt = std::find(stacking.begin(), stacking.end(), behind);
        EXPECT_TRUE(boxAt != stacking.end() && roomAt != stacking.end() && boxAt > roomAt)
            << "the box in front of the room";
        EXPECT_FALSE(m_x.OverrideRedirect(shown)) << "the window manager's to manage";
        EXPECT_EQ(m_x.TransientFor(shown), 0u) << "a box of no window";
        title = m_x.Text(shown, "_NET_WM_NAME");
        EXPECT_EQ(WindowText(GetDlgItem(box, 0xFFFF)), notice);
        EXPECT_TRUE(testsupport::SnapshotScreen(Snapshot("desktop-cut-notice.png")));
        EXPECT_TRUE(platform::SnapshotWindowPng(box, Snapshot("desktop-cut-notice-box.png")));
        return true;
    };
    Person person;
    auto clickOk = [&](HWND box) {
        POINT ok{};
        const HWND button = GetDlgItem(box, IDOK);
        return button && m_x.ItemOnScreen(box, button, &ok) && person.LastClickAt(ok);
    };
    {
        ModalSteps steps([&](HWND modal) { return testsupport::IsMessageBox(modal, caption); },
                         {shownInFront, clickOk});
        ASSERT_TRUE(testsupport::PumpUntil([&] { return !platform::MessageBoxLog().empty(); }));
        EXPECT_TRUE(steps.Done());
    }
    person.Finish();
    const std::vector<platform::MessageBoxRecord> boxes = platform::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, caption);
    EXPECT_EQ(title, platform::Utf16ToUtf8(boxes[0].caption));
    EXPECT_EQ(platform::Utf16ToUtf8(boxes[0].text), notice);
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, UINT(MB_OK));
    EXPECT_EQ(boxes[0].answer, IDOK);

    const std::string lost = "您与游戏服务器断开连接，系统正试图为您重新连接...(1 / 3)";
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !parts.infos.empty() && parts.infos.back() == lost; }));
    const std::unique_ptr<vpeer::LobbyServer> back = ServerBack(std::move(first), room, *clock);
    EXPECT_TRUE(ServerGot(*back, 4, 94)) << "the room logs in again";
    creator.reset();
}

// The room as the lobby builds it (its own parts: the table view, the
// user list, the in-game frame) in a window of the desktop.
class LobbyRoomOnDesktop : public RoomPaneFixture {
protected:
    LobbyRoomOnDesktop() : RoomPaneFixture(Screen::Desktop), m_x(TheDesktop().display()) {}
    void TearDown() override {
        platform::SetModalHook(nullptr);
        RoomPaneFixture::TearDown();
    }

    // Where the X screen shows the middle of `seat` at `table` of the room's table view.
    bool SeatOnScreen(GameHallView& view, int table, int seat, POINT* out) {
        const CPoint origin = view.GetGrid().CellOrigin(table);
        const CRect& b = view.GetSeatLayout().button[seat - 1];
        POINT at{origin.x + (b.left + b.right) / 2, origin.y - view.GetScrollPosition() + (b.top + b.bottom) / 2};
        ClientToScreen(view.GetSafeHwnd(), &at);
        return m_x.PointOnScreen(m_host->GetSafeHwnd(), at, out);
    }
    // What the X server's clipboard holds as UTF-8 text, asked as another
    // program asks it.
    static std::string Pasted() {
        const auto pasted = TheDesktop().Tool({"xclip", "-o", "-selection", "clipboard"});
        EXPECT_EQ(pasted.status, 0);
        return pasted.out;
    }

    testsupport::DesktopWindows m_x;
    Person m_person;
};

// The person copies a player's name from the table view's menu (a right
// click on the player, a click on the menu's "单击复制" line) and another
// program pastes it; another program copies a line, and the person sits
// down, clicks into the game's chat, types Ctrl+V and Return: the line in
// the input is the copied one, and the server gets it.
TEST_F(LobbyRoomOnDesktop, TheClipboardIsSharedWithThePersonsOtherPrograms) {
    const std::string player = "玩家甲", line = "你好，大厅";
    vpeer::GameOptions o = RoomOptions();
    UserRec seated;
    seated.id = 61;
    seated.nick = Gbk(player.c_str());
    seated.room = 1;
    seated.seat = 1;
    o.users.push_back(seated);
    vpeer::LobbyServer server(vpeer::GameScript(o));
    std::copy(kRoomSerial.begin(), kRoomSerial.end(), login.loginReply);
    creator.reset(new TestCreator(GridParam(server.Port())));
    WndGameHall* room = creator->CreateWndHall();
    ASSERT_TRUE(room->Create(nullptr, u"room", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), Host(1000, 700), 300));
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        NetCore2::GameServerClient* client = room->GetClient();
        NetCore2::GSC_RoomData* table = client ? client->GetRoomData(1) : nullptr;
        return !room->NoReconnect() && table && table->GetUserCount() == 1;
    }));
    auto* top = dynamic_cast<WndGameHallView*>(room->GetParts().GetHallViewWnd());
    ASSERT_NE(top, nullptr);
    GameHallView* view = &top->GetHallView();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return view->GetGrid().tables > 0; }));

    // The menu of the player's seat, and its first line clicked.
    POINT at{};
    ASSERT_TRUE(testsupport::PumpUntil([&] { return SeatOnScreen(*view, 1, 1, &at); })) << "the room is not shown";
    const unsigned long ownerBefore = TheDesktop().SelectionOwner("CLIPBOARD");
    auto menuShown = [&](HWND) {
        const unsigned long shown = m_x.WindowOf(platform::OpenMenuWindows().front());
        if (!shown || !m_x.Viewable(shown)) return false;
        EXPECT_TRUE(testsupport::SnapshotScreen(Snapshot("desktop-room-menu.png")));
        return true;
    };
    auto clickFirstLine = [&](HWND) {
        // The first line: 22 pixels high inside the menu's 2-pixel edge.
        RECT place{};
        return m_x.PlaceOf(m_x.WindowOf(platform::OpenMenuWindows().front()), &place) &&
               m_person.LastClickAt(POINT{(place.left + place.right) / 2, place.top + 13});
    };
    {
        ModalSteps steps([](HWND) { return !platform::OpenMenuWindows().empty(); }, {menuShown, clickFirstLine});
        ASSERT_TRUE(testsupport::XdotoolPumping(testsupport::PointerTo(at.x, at.y, {"click", "3"})));
        EXPECT_TRUE(steps.Done());
    }
    m_person.Finish();
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        const unsigned long owner = TheDesktop().SelectionOwner("CLIPBOARD");
        return owner && owner != ownerBefore;
    })) << "nothing copied";
    EXPECT_EQ(Pasted(), player);

    // Another program copies; the person sits down at the next table.
    const pid_t other = TheDesktop().CopyElsewhere(line);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(SeatOnScreen(*view, 2, 1, &at));
    ASSERT_TRUE(testsupport::XdotoolPumping(testsupport::PointerTo(at.x, at.y, {"click", "1"})));
    WndGameFrame* game = nullptr;
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        game = creator->GetWndGameFrame();
        return game && game->GetSafeHwnd() && creator->GetWndGRFrame() && creator->GetWndGRFrame()->GetGameChat() &&
               m_x.WindowOf(game->GetSafeHwnd()) && m_x.Viewable(m_x.WindowOf(game->GetSafeHwnd()));
    })) << "the game's frame never opened";
    CWnd& input = creator->GetWndGRFrame()->GetGameChat()->GetInput();
    auto inInput = [&] {
        const HWND focus = GetFocus();
        return focus && (focus == input.GetSafeHwnd() || IsChild(input.GetSafeHwnd(), focus));
    };
    ASSERT_TRUE(
        testsupport::PumpUntil([&] { return m_x.ItemOnScreen(game->GetSafeHwnd(), input.GetSafeHwnd(), &at); }));
    ASSERT_TRUE(testsupport::XdotoolPumping(testsupport::PointerTo(at.x, at.y, {"click", "1"})));
    ASSERT_TRUE(testsupport::PumpUntil(inInput)) << "the chat's input never had the keyboard";
    ASSERT_TRUE(testsupport::XdotoolPumping({"key", "ctrl+v"}));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return WindowText(input.GetSafeHwnd()) == line; }))
        << WindowText(input.GetSafeHwnd());
    EXPECT_TRUE(testsupport::SnapshotScreen(Snapshot("desktop-game-pasted.png")));
    EXPECT_TRUE(platform::SnapshotWindowPng(game->GetSafeHwnd(), Snapshot("desktop-game-pasted-window.png")));

    ASSERT_TRUE(testsupport::XdotoolPumping({"key", "Return"}));
    const std::string sent = Gbk(line.c_str());
    ASSERT_TRUE(testsupport::PumpUntil([&] {
        for (const Bytes& m : server.Received())
            if ((m[2] >> 2) == 4 && m[3] == 98 && TextAt(m, 7) == sent) return true;
        return false;
    })) << "the line never reached the server";
    TheDesktop().Stop(other);
}

}  // namespace
}  // namespace roomtest
