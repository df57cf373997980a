// The room's top view and dialogs, driven as a user: the seat search, the
// preferences reaching the own record and the wire, the password and queue
// dialogs, the buttons' commands and the refusals of match and queue rooms.
#include "GridFixture.h"

#include "../login/DialogTestSupport.h"

#include "DlgComeInRoomPsw.h"
#include "DlgConfig.h"
#include "DlgFindTable.h"
#include "DlgQuene.h"
#include "UserTableLock.h"
#include "WndGameHall.h"
#include "WndGameHallView.h"

#include "controls/CODBBMsg.h"
#include "controls/CODWndFrame.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "support/MessageRecorder.h"
#include "support/Scratch.h"

#include <functional>

namespace gridtest {
namespace {

using halltest::ClickChild;
using halltest::EndModal;
using halltest::ItemText;
using halltest::SetItemText;
using halltest::Snapshot;
using Posted = testsupport::RecordedMessage;

// The room window of the tests: records the lobby messages that reach it
// instead of acting on them.
class RecordingRoom : public WndGameHall {
public:
    using WndGameHall::WndGameHall;
    testsupport::MessageLog posted;

protected:
    // A message that `Record` accepts is answered with 0 and never reaches any handler of the room
    // window, so the lobby does nothing on it. Every other message goes to `CWnd::WindowProc`.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // `posted` keeps the message with its wParam and lParam. Cases clear it first and then
        // compare `All()` with the triples they expect.
        if (posted.Record(message, wParam, lParam)) return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A creator whose room window is a `RecordingRoom`, so `Room()` may cast what `GetWndHall`
// returns.
class RoomCreator : public TestCreator {
public:
    using TestCreator::TestCreator;
    WndGameHall* CreateWndHall() override {
        // The window is made on the first call only. Later calls return the same object, so the
        // window made here is the one the lobby code posts to.
        if (!m_pWndHall) m_pWndHall = new RecordingRoom(this);
        return m_pWndHall;
    }
};

// Runs `steps` one per idle turn of whatever modal loop is open, then ends
// a loop still open with -5.
void DriveModals(std::vector<std::function<void(HWND)>> steps, const std::function<void()>& action) {
    // `next` counts the steps already run. `idle` counts the turns after the last step and is
    // never reset.
    size_t next = 0;
    int idle = 0;
    // The hook captures the locals by reference, so it must be cleared before this function
    // returns.
    platform::SetModalHook([&](HWND modal) {
        if (next < steps.size()) {
            steps[next++](modal);
        } else if (++idle > 50) {
            EndModal(modal, -5);
        }
    });
    action();
    // Falls short when a dialog the steps wait for never opened, for example when a refusal box
    // appeared instead of a form.
    EXPECT_EQ(next, steps.size());
    // Later code then runs modal loops with no hook.
    platform::SetModalHook(nullptr);
}

// The text of the message box open in `modal`, which is then closed.
std::string TakeMessage(HWND modal) {
    // `dynamic_cast` gives null when the open modal is not a `CODBBMsg`. The placeholder text then
    // fails the caller's comparison and leaves that window open.
    auto* box = dynamic_cast<COD::CODBBMsg*>(CWnd::FromHandlePermanent(modal));
    if (!box) return "(no message box)";
    // The box holds code-page text. It is turned into UTF-8 to match the cases' literals.
    std::string text = platform::GbkToUtf8(box->FormatText());
    // Closing with IDOK lets the loop that showed the box return.
    EndModal(modal, IDOK);
    return text;
}

class RoomViewTest : public RoomTest {
protected:
    void TearDown() override {
        // The view was built with the creator's pointer. It is destroyed and released before the
        // base teardown runs.
        if (m_top && m_top->GetSafeHwnd()) m_top->DestroyWindow();
        m_top.reset();
        RoomTest::TearDown();
    }
    void MakeRecordingRoom(int tables, int seats = 4, bool money = true, bool match = false, uint16_t flags = 0) {
        // Builds the room and its client as usual; the creator is then replaced.
        MakeRoom(tables, seats, money, match, flags);
        // The same room with a creator whose room window records.
        GameCreator::_Param param = m_creator->GetParam();
        // The old creator is left without the client before the move-assignment below destroys it.
        // Only the new creator holds `m_client`.
        m_creator->SetGameServerClient(nullptr);
        auto creator = std::make_unique<RoomCreator>(param);
        // `Init` must answer 1 for the level table, or the room is not built.
        ASSERT_EQ(creator->levels.Init("grid\\level.txt", 0), 1);
        creator->SetGameServerClient(m_client);
        m_creator = std::move(creator);
        WndGameHall* room = m_creator->CreateWndHall();
        // A 10×10 popup gives the recording room a window handle, so lobby messages posted to it
        // are queued and recorded.
        ASSERT_TRUE(room->CreateEx(0, AfxRegisterWndClass(0), u"room", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    }
    // Valid only after `MakeRecordingRoom`. After plain `MakeRoom` the room window is not a
    // `RecordingRoom`.
    RecordingRoom* Room() { return static_cast<RecordingRoom*>(m_creator->GetWndHall()); }
    // The 820×460 default is the size the layout case measures against.
    WndGameHallView* OpenTop(int w = 820, int h = 460) {
        CWnd* host = Host(w, h);
        m_top = std::make_unique<WndGameHallView>(m_creator.get());
        // Answers null when creation fails, so callers can `ASSERT_NE`.
        if (!m_top->Create(nullptr, u"WndGameHallView", WS_CHILD | WS_VISIBLE, CRect(0, 0, w, h), host, 1)) return nullptr;
        // The table count is recomputed for the new size. Posted messages are then pumped, so the
        // layout is settled before any check.
        m_top->RecaluTableNumber();
        platform::PumpMessages();
        return m_top.get();
    }
    void Press(UINT id) {
        // Sent like a real click, with the button's handle as lParam. `SendMessage` runs the
        // command synchronously, so any dialog it opens runs its modal loop inside this call. That
        // is why presses that open dialogs go through `DriveModals`.
        m_top->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(m_top->GetButton(id).GetSafeHwnd()));
    }
    std::vector<Posted> HostPosts() {
        // Commands are posted, so they reach the host only once the queue is pumped.
        platform::PumpMessages();
        return static_cast<panetest::NotifyHost*>(m_host.get())->All();
    }

    std::unique_ptr<WndGameHallView> m_top;
};

TEST_F(RoomViewTest, FindTableTakesTheFirstFittingSeat) {
    MakeRoom(6);
    // 1: three users, seat 2 free; 2: in play with one free seat; 3: locked
    // with one free seat; 4: empty; 5: one user; 6: empty.
    AddUsers({User(1, 1, 1), User(2, 1, 3), User(3, 1, 4), User(4, 2, 1), User(5, 2, 2), User(6, 2, 3),
              User(7, 3, 1), User(8, 3, 2), User(9, 3, 3), User(10, 5, 2)});
    // Tables 2 and 3 each keep exactly one free seat, seat 4. The expected results never name
    // them, so tables in play or locked are passed over.
    m_client->GetRoomData(2)->GameBegin();
    m_client->GetRoomData(3)->MarkLocked();
    // `FindTable` is called on a view that was never created as a window.
    WndGameHallView top(m_creator.get());
    const struct {
        __FINDTABLE_OPTION_ option;
        int found;
        unsigned short table;
        unsigned char seat;
    } cases[] = {{FINDTABLE_ONE, 1, 1, 2},
                 {FINDTABLE_TWO, 0, 0, 0},
                 {FINDTABLE_NOTEMPTY, 1, 1, 2},
                 {FINDTABLE_EMPTY, 1, 4, 1},
                 {static_cast<__FINDTABLE_OPTION_>(7), 0, 0, 0}};
    // With FINDTABLE_ONE and FINDTABLE_NOTEMPTY the first answer is table 1, seat 2, its only gap.
    // FINDTABLE_EMPTY skips tables 1–3 and answers table 4, seat 1. FINDTABLE_TWO and the
    // out-of-range value 7 find nothing, and the outputs stay at 0.
    for (const auto& c : cases) {
        unsigned short table = 0;
        unsigned char seat = 0;
        EXPECT_EQ(top.FindTable(c.option, table, seat), c.found) << c.option;
        EXPECT_EQ(table, c.table) << c.option;
        EXPECT_EQ(seat, c.seat) << c.option;
    }
}

TEST_F(RoomViewTest, FindTableNeverProposesASeatPastEight) {
    // The search still counts eight seats per table.
    MakeRoom(2, 12);  // the server says twelve seats
    AddUsers({User(1, 1, 1), User(2, 1, 2), User(3, 1, 3), User(4, 1, 4), User(5, 1, 5), User(6, 1, 6), User(7, 1, 7)});
    WndGameHallView top(m_creator.get());
    unsigned short table = 0;
    unsigned char seat = 0;
    // Tables have eight seats at most: seven users leave exactly one free.
    for (__FINDTABLE_OPTION_ option : {FINDTABLE_ONE, FINDTABLE_NOTEMPTY}) {
        table = 0;
        seat = 0;
        EXPECT_EQ(top.FindTable(option, table, seat), 1) << option;
        EXPECT_EQ(table, 1) << option;
        // Seat 8 is the answer, never seats 9 to 12.
        EXPECT_EQ(seat, 8) << option;
    }
    AddUsers({User(8, 1, 8)});
    // Only `table` is reset; `seat` still holds 8 from the loop.
    table = 0;
    // Table 2 is empty, so it does not qualify for FINDTABLE_NOTEMPTY.
    EXPECT_EQ(top.FindTable(FINDTABLE_NOTEMPTY, table, seat), 0);  // a full table of eight
}

TEST_F(RoomViewTest, PreferencesReachMyRecordAndTheServer) {
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, std::string>> texts;
        std::vector<UINT> clicks;
        int prefix;
        uint8_t setByte1, setByte2;
        uint32_t setValue;
        uint16_t setWord;
        // Only these three bits are compared. In the table's cases, prefix choice 1 stores 0x10
        // and choice 0 stores 0x04. Unchecking the IP box stores neither bit. Clicking the
        // invitation box adds 0x01.
        uint8_t flagBits;  // of 0x01, 0x04, 0x10
        uint8_t privateChat;
        const char* password;
    } cases[] = {
        {"IP rule of four parts", {}, {}, 1, 0, 0, 0, 0, 0x10, 0, ""},
        {"IP rule of three parts, invitations refused", {}, {DlgConfig::kIdChkInvite}, 0, 0, 0, 0, 0, 0x04 | 0x01, 0, ""},
        {"no IP rule, private chat accepted",
         {},
         {DlgConfig::kIdChkIpLimit, DlgConfig::kIdChkPrivateChat},
         0, 0, 0, 0, 0, 0, 1, ""},
        {"limits, capped", {{DlgConfig::kIdRunAway, "150"}, {DlgConfig::kIdCutRate, "30"}, {DlgConfig::kIdScoreLimit, "2000"}, {DlgConfig::kIdDifScore, "99999"}},
         {DlgConfig::kIdChkRunAway, DlgConfig::kIdChkCutRate, DlgConfig::kIdChkScoreLimit, DlgConfig::kIdChkDifScore},
         0, 100, 30, 2000, 65535, 0x04, 0, ""},
        {"an unchecked limit stores 0", {{DlgConfig::kIdRunAway, "40"}}, {}, 0, 0, 0, 0, 0, 0x04, 0, ""},
        {"a long password is cut to 15 bytes", {{DlgConfig::kIdPassword, "abcdefghijklmnopqrst"}}, {}, 0, 0, 0, 0, 0, 0x04, 0,
         "abcdefghijklmno"},
        {"a password never splits a character", {{DlgConfig::kIdPassword, "abcdefghijklmn\xe5\xaf\x86"}}, {}, 0, 0, 0, 0, 0,
         0x04, 0, "abcdefghijklmn"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh room, view and host, which the end of the loop destroys.
        MakeRoom(4);
        ASSERT_NE(OpenTop(), nullptr) << c.what;
        // Emptied so that only the message sent on OK is counted.
        m_conn.sent.clear();
        DriveModals({[&](HWND d) {
                         // Boxes are clicked before any text is typed. For a case with typed text
                         // but no click, the limit stays unchecked and is stored as 0.
                         for (UINT id : c.clicks) ClickChild(d, int(id));
                         for (const auto& t : c.texts) SetItemText(d, int(t.first), platform::Utf8ToGbk(t.second));
                         SendMessageW(GetDlgItem(d, DlgConfig::kIdIpPrefix), CB_SETCURSEL, WPARAM(c.prefix), 0);
                         // Only the first case has prefix 1, so the dialog picture is taken once.
                         if (c.prefix == 1) {
                             EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("room_dlg_config.png")));
                         }
                     },
                     [&](HWND d) { ClickChild(d, DlgConfig::kIdOk); }},
                    [&] { Press(WndGameHallView::kIdConfig); });
        const NetCore2::GS_MyData me = [&] {
            // Read under the client's table lock. The record is returned by value, so the lock is
            // released as the lambda ends.
            UserTableLock lock(m_client);
            return m_client->GetMyData();
        }();
        EXPECT_EQ(me.bySetByte1, c.setByte1) << c.what;
        EXPECT_EQ(me.bySetByte2, c.setByte2) << c.what;
        EXPECT_EQ(me.dwSetValue, c.setValue) << c.what;
        EXPECT_EQ(me.wSetWord, c.setWord) << c.what;
        EXPECT_EQ(me.byFlags & 0x15, c.flagBits) << c.what;
        EXPECT_EQ(me.bySetFlags & 1, c.privateChat) << c.what;
        EXPECT_STREQ(me.szTablePassword, c.password) << c.what;
        // Sent with the 2.9 settings request, then reported to the room window.
        ASSERT_EQ(m_conn.sent.size(), 1u) << c.what;
        // Exactly one message goes out. Its byte 3 must be 18.
        EXPECT_EQ(m_conn.sent[0].msg[3], 18) << c.what;
        EXPECT_EQ(HostPosts(), (std::vector<Posted>{{WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_CONFIG, 0}})) << c.what;
        // The next dialog starts from what was stored.
        EXPECT_EQ(m_top->GetConfigParam()->dwRunAway, c.setByte1) << c.what;
        m_top->DestroyWindow();
        m_host->DestroyWindow();
        // Reset so that `Host` builds a new host for the next case.
        m_host.reset();
    }
}

TEST_F(RoomViewTest, ThePreferencesDialogStartsFromTheStoredValues) {
    DlgConfig dialog(nullptr, 0);
    DlgConfig::_PARAM_CONFIG param = DlgConfig::Defaults();
    param.dwCutRate = 20;
    param.dwIpLimit = 1;
    param.dwIpPrefix = 1;
    // Seven bytes copy the terminator too.
    std::memcpy(param.szPassword, "secret", 7);
    dialog.SetParam(param);
    halltest::RunSteps(dialog,
                       {[](HWND d) {
                           EXPECT_EQ(ItemText(d, DlgConfig::kIdCutRate), "20");
                           EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, DlgConfig::kIdCutRate)));
                           // Run-away keeps its default, and its edit starts disabled while
                           // cut-rate's is enabled.
                           EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, DlgConfig::kIdRunAway)));
                           EXPECT_EQ(SendMessageW(GetDlgItem(d, DlgConfig::kIdIpPrefix), CB_GETCURSEL, 0, 0), 1);
                           EXPECT_EQ(ItemText(d, DlgConfig::kIdPassword), "secret");
                           // Unchecking a limit's box disables its edit.
                           ClickChild(d, DlgConfig::kIdChkCutRate);
                       },
                        [](HWND d) {
                            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, DlgConfig::kIdCutRate)));
                            ClickChild(d, DlgConfig::kIdCancel);
                        }},
                       IDCANCEL);
    // The box was unchecked, but cancel keeps the parameters given to `SetParam`.
    EXPECT_EQ(dialog.GetParam().dwCutRate, 20u);  // cancelled: unchanged
}

TEST_F(RoomViewTest, SeatSearchAsAUser) {
    MakeRoom(4);
    // One user on table 2, seat 1. Table 1 is empty.
    AddUsers({User(1, 2, 1)});
    ASSERT_NE(OpenTop(), nullptr);
    struct Case {
        const char* what;
        std::vector<UINT> toggles;  // box 37 starts checked
        std::vector<Posted> posts;
        const char* message;
    } cases[] = {
        {"a table with users", {}, {{WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (2 << 16) | 2}}, nullptr},
        {"an empty table", {DlgFindTable::kIdNotEmpty, DlgFindTable::kIdEmpty}, {{WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (1 << 16) | 1}}, nullptr},
        {"one free seat: none", {DlgFindTable::kIdOne}, {}, "抱歉，没能找到合适的座位！"},
        {"no box checked searches nothing", {DlgFindTable::kIdNotEmpty}, {}, nullptr},
    };
    for (const Case& c : cases) {
        // Each case compares only its own posts.
        static_cast<panetest::NotifyHost*>(m_host.get())->Clear();
        std::string message;
        std::vector<std::function<void(HWND)>> steps = {[&](HWND d) {
                                                            for (UINT id : c.toggles) ClickChild(d, int(id));
                                                            if (c.toggles.empty()) {
                                                                EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("room_dlg_findtable.png")));
                                                            }
                                                        },
                                                        [](HWND d) { ClickChild(d, DlgFindTable::kIdSearch); }};
        // A third step is added only when a box is expected. Otherwise `DriveModals` would count a
        // step that never ran.
        if (c.message) steps.push_back([&](HWND d) { message = TakeMessage(d); });
        DriveModals(steps, [&] { Press(WndGameHallView::kIdFindTable); });
        EXPECT_EQ(HostPosts(), c.posts) << c.what;
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.what;
        }
    }
}

TEST_F(RoomViewTest, MatchAndQueueRoomsRefuse) {
    struct Case {
        bool match;
        uint16_t flags;
        UINT button;
        const char* text;
    } cases[] = {
        {true, 0, WndGameHallView::kIdConfig, "抱歉，比赛服务器不开放设置功能！"},
        {false, 0x10, WndGameHallView::kIdConfig, "抱歉，排队服务器不开放设置功能！"},
        {true, 0, WndGameHallView::kIdFindTable, "抱歉，比赛服务器不开放找座位功能！"},
        {false, 0x10, WndGameHallView::kIdFindTable, "抱歉，排队服务器不开放找座位功能！"},
    };
    for (const Case& c : cases) {
        // The game files are rewritten with the case's match flag before the room is built.
        WriteGame(GameFiles{4, "4", {"mnormal\tgrid\\mtable.bmp"}, c.match});
        MakeRoom(3, 4, true, c.match, c.flags);
        ASSERT_NE(OpenTop(), nullptr);
        std::string message;
        // The refusal box is the only modal loop; no form opens.
        DriveModals({[&](HWND d) { message = TakeMessage(d); }}, [&] { Press(c.button); });
        EXPECT_EQ(message, c.text);
        // A refused command posts nothing to the host.
        EXPECT_TRUE(HostPosts().empty());
        m_top->DestroyWindow();
        m_host->DestroyWindow();
        m_host.reset();
    }
}

TEST_F(RoomViewTest, ButtonsAndGridCommandsGoToTheRoomWindow) {
    // Flag 0x10 is what makes the queue button visible. The room built without it, in the drawing
    // case, hides it.
    MakeRoom(8, 4, true, false, 0x10);  // a queue room shows the queue button
    ASSERT_NE(OpenTop(), nullptr);
    EXPECT_TRUE(m_top->GetButton(WndGameHallView::kIdQueue).IsWindowVisible());
    // The exit button's right edge 6 from the right, bottom at 21; the
    // others 4 apart to its left.
    CRect exit, config;
    m_top->GetButton(WndGameHallView::kIdExit).GetWindowRect(&exit);
    m_top->GetButton(WndGameHallView::kIdConfig).GetWindowRect(&config);
    m_top->ScreenToClient(&exit);
    m_top->ScreenToClient(&config);
    EXPECT_EQ(exit.right, 820 - 6);
    EXPECT_EQ(exit.bottom, 21);
    EXPECT_EQ(config.right, exit.left - 4);
    CRect grid;
    m_top->GetHallView().GetWindowRect(&grid);
    m_top->ScreenToClient(&grid);
    // The grid spans from (12, 21) to (814, 454): the top edge follows the buttons' bottom, and 6
    // is left at the right and at the bottom.
    EXPECT_EQ(grid, CRect(12, 21, 820 - 6, 460 - 6));
    // Each button but `kIdGame` adds one entry to the host's log.
    for (UINT id : {WndGameHallView::kIdExit, WndGameHallView::kIdStrongBox, WndGameHallView::kIdExchange,
                    WndGameHallView::kIdQueue, WndGameHallView::kIdGame})
        Press(id);
    // A grid command passes through unchanged.
    m_top->GetHallView().GetParent()->PostMessage(WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (3 << 16) | 2);
    const std::vector<Posted> expected = {
        {WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_LEAVE, 0},    {WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_STRONGBOX, 0},
        {WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_EXCHANGE, 0}, {WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_QUEUE, 0},
        {WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (3 << 16) | 2}};
    // Order matters: the buttons in pressing order, then the grid command.
    EXPECT_EQ(HostPosts(), expected);
}

TEST_F(RoomViewTest, TopViewAsDrawnAndTheWalletRoom) {
    MakeRoom(12);
    AddUsers({User(1, 1, 1, 50, "Alice"), User(2, 1, 2, 700, "Bob"), User(3, 2, 4, 150, "Carol"), User(4, 5, 3, 20, "Dan")});
    ASSERT_NE(OpenTop(), nullptr);
    EXPECT_FALSE(m_top->GetButton(WndGameHallView::kIdQueue).IsWindowVisible());
    const std::string plain = Snapshot("room_top_view.png");
    ASSERT_TRUE(platform::SnapshotWindowPng(m_host->GetSafeHwnd(), plain));
    const std::string boxPlain = Snapshot("room_btn_strongbox.png");
    ASSERT_TRUE(platform::SnapshotWindowPng(m_top->GetButton(WndGameHallView::kIdStrongBox).GetSafeHwnd(), boxPlain));
    m_top->DestroyWindow();
    m_host->DestroyWindow();
    m_host.reset();

    // Flag 0x0400 draws the strongbox button differently. The two pictures are compared by their
    // file bytes.
    MakeRoom(12, 4, true, false, 0x0400);
    ASSERT_NE(OpenTop(), nullptr);
    const std::string boxWallet = Snapshot("room_btn_wallet.png");
    ASSERT_TRUE(platform::SnapshotWindowPng(m_top->GetButton(WndGameHallView::kIdStrongBox).GetSafeHwnd(), boxWallet));
    EXPECT_NE(testsupport::ReadFile(boxPlain), testsupport::ReadFile(boxWallet));
}

TEST_F(RoomViewTest, PasswordLengthsInCodePageBytes) {
    const std::string cjk31 = [] {
        std::string s;
        // The case names count each such character as two code-page bytes. 31 of them make 62, one
        // short of the 63 accepted.
        for (int i = 0; i < 31; ++i) s += "密";
        return s;
    }();
    struct Case {
        const char* what;
        std::string text;  // UTF-8
        // IDOK when the dialog closes on OK. -5 when it stays open.
        INT_PTR answer;
    } cases[] = {
        {"empty stays open", "", -5},
        {"one byte", "a", IDOK},
        {"63 bytes", std::string(63, 'b'), IDOK},
        {"64 bytes stay open", std::string(64, 'c'), -5},
        {"65 bytes stay open", std::string(65, 'd'), -5},
        {"31 CJK characters and one byte: 63", cjk31 + "e", IDOK},
        {"32 CJK characters: 64", cjk31 + "密", -5},
    };
    for (const Case& c : cases) {
        DlgComeInRoomPsw dialog(nullptr, 0);
        halltest::RunSteps(dialog,
                           {[&](HWND d) {
                                // The password edit holds the focus when the dialog opens.
                                EXPECT_EQ(GetFocus(), GetDlgItem(d, DlgComeInRoomPsw::kIdPassword));
                                // Typed in the code page, so the limit applies to code-page bytes,
                                // not UTF-8 bytes.
                                SetItemText(d, DlgComeInRoomPsw::kIdPassword, platform::Utf8ToGbk(c.text));
                                if (c.text == "a") {
                                    EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("room_dlg_password.png")));
                                }
                            },
                            [](HWND d) { ClickChild(d, DlgComeInRoomPsw::kIdOk); }},
                           c.answer);
        if (c.answer == IDOK) {
            EXPECT_EQ(dialog.GetRoomPassword(), platform::Utf8ToGbk(c.text)) << c.what;
        }
        // A dialog that stayed open keeps no password.
        if (c.answer != IDOK) {
            EXPECT_STREQ(dialog.GetRoomPassword(), "") << c.what;
        }
    }
}

TEST_F(RoomViewTest, QueueBoxPostsToTheRoomWindow) {
    // A queue room whose room window only records, so the box's posts can be read back.
    MakeRecordingRoom(3, 4, true, false, 0x10);
    struct Case {
        UINT button;
        WPARAM code;
    } cases[] = {{DlgQuene::kIdLeaveQueue, 50}, {DlgQuene::kIdLeaveRoom, 51}, {COD::kIdCaptionClose, 50}};
    for (const Case& c : cases) {
        Room()->posted.Clear();
        DlgQuene dialog(m_creator.get(), nullptr, 0);
        halltest::RunSteps(dialog,
                           {[&](HWND d) {
                                RECT r{};
                                GetWindowRect(d, &r);
                                // The box is 390 by 148 in every case.
                                EXPECT_EQ(r.right - r.left, 390);
                                EXPECT_EQ(r.bottom - r.top, 148);
                                if (c.code == 51) {
                                    EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("room_dlg_queue.png")));
                                }
                                ClickChild(d, int(c.button));
                            },
                            // The box stays: the room window closes it.
                            [](HWND d) {
                                // Pumped first, so any closing that the click posted would already
                                // have happened.
                                platform::PumpMessages();
                                EXPECT_TRUE(IsWindowVisible(d));
                                EndModal(d, IDCANCEL);
                            }},
                           IDCANCEL);
        // The box's message is posted; it reaches the recording room only on this pump.
        platform::PumpMessages();
        // Exactly one message per button, with lParam 0.
        EXPECT_EQ(Room()->posted.All(), (std::vector<Posted>{{WM_USER + 225, c.code, 0}})) << c.button;
    }
}

}  // namespace
}  // namespace gridtest
