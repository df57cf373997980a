// The table grid: its geometry and hit test as pure functions, the game's
// layout files, and the view in a window driven with the mouse: hover,
// user card, clicks and menus posting commands, scrolling and the find-user
// highlight.
#include "GridFixture.h"

#include "GameHallView.h"
#include "UserTableLock.h"

#include "Base/ZExcelTable.h"
#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "support/DibCanvas.h"
#include "support/ImageCompare.h"

#include <array>
#include <filesystem>
#include <memory>

namespace gridtest {
namespace {

using Grid = GameHallView::Grid;

// Makes sure HALL_SNAPSHOT_DIR exists and returns the file's path inside it.
std::string Snapshot(const std::string& name) {
    std::filesystem::create_directories(HALL_SNAPSHOT_DIR);
    return std::string(HALL_SNAPSHOT_DIR) + "/" + name;
}

// The fields are cell width and height, table count, and client width and height. The cases fit
// columns = C / W, gap = leftover / (columns + 1), rows = tables over columns rounded up, and
// range = rows × H − CH, or 0 if that is negative. In the first case, 1000 / 300 gives 3 columns;
// the 100 left over gives gaps of 25; and 2 rows of 100 fit in 500.
TEST(GridGeometryTest, LayoutOfTheGrid) {
    const struct {
        const char* what;
        int W, H, T, C, CH;
        int columns, rows, gap, range;
    } cases[] = {
        {"three columns with gaps", 300, 100, 6, 1000, 500, 3, 2, 25, 0},
        {"seven tables in three columns", 300, 100, 7, 1000, 150, 3, 3, 25, 150},
        {"exact fit has no gap", 100, 50, 10, 500, 100, 5, 2, 0, 0},
        {"one row never scrolls back", 100, 50, 2, 500, 20, 5, 1, 0, 30},
        {"columns beyond 255 stay whole", 1, 10, 300, 1000, 100, 1000, 1, 0, 0},
        {"no tables", 100, 50, 0, 500, 100, 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Grid g;
        ASSERT_TRUE(Grid::Compute(c.W, c.H, c.T, c.C, c.CH, g)) << c.what;
        EXPECT_EQ(g.columns, c.columns) << c.what;
        EXPECT_EQ(g.rows, c.rows) << c.what;
        EXPECT_EQ(g.gap, c.gap) << c.what;
        EXPECT_EQ(g.range, c.range) << c.what;
    }
    // The seven-table grid is reused for the cell origins and then for the failing inputs. A cell
    // wider than the client (300 in 299), a zero cell width or a zero cell height makes Compute
    // return false.
    Grid g;
    ASSERT_TRUE(Grid::Compute(300, 100, 7, 1000, 150, g));
    // Column 2 starts one cell and one more gap along: 25 + 300 + 25 = 350.
    EXPECT_EQ(g.CellOrigin(2), CPoint(350, 0));
    EXPECT_EQ(g.CellOrigin(7), CPoint(25, 200));  // third row, first column
    // Nothing to lay out: the old layout stays.
    for (auto bad : {std::array<int, 3>{300, 100, 299}, {0, 100, 1000}, {300, 0, 1000}})
        EXPECT_FALSE(Grid::Compute(bad[0], bad[1], 5, bad[2], 100, g));
}

// Bands are 300 wide from 25, 350 and 675, and rows are 100 high, so 324 is the last pixel of
// table 1 and 325 is already gap. Tables count from 1, and 0 means none. (350, 299) would be table
// 8 of 7 and (25, 300) a fourth row, so both give 0, as do negative coordinates.
TEST(GridGeometryTest, HitTestAtTheBandEdges) {
    Grid g;
    ASSERT_TRUE(Grid::Compute(300, 100, 7, 1000, 150, g));  // gap 25: columns at 25, 350, 675
    const struct {
        int x, y, table;
    } cases[] = {
        {24, 10, 0},  {25, 10, 1},    {324, 10, 1},  {325, 10, 0},  {349, 10, 0}, {350, 10, 2},
        {674, 99, 0}, {675, 99, 3},   {974, 0, 3},   {975, 0, 0},   {999, 0, 0},  {25, 100, 4},
        {350, 299, 0}, {25, 299, 7}, {25, 300, 0}, {-5, 10, 0}, {25, -1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(g.TableAt(c.x, c.y), c.table) << c.x << "," << c.y;
}

// The non-small cases fit 4 × (2 × figure + playing) plus the seat's place. Seat 4 of 4 with the
// figure gives 8 + 3 = 11. In a two-seat game seat 2 takes place 2, so with both flags it gives 12
// + 2 = 14. The small six-seat case gives 0 and 3.
TEST(GridGeometryTest, AvatarColumnsStarsAndCard) {
    const struct {
        bool small;
        int seats, seat;
        bool figure, playing;
        int column;
    } logos[] = {{true, 6, 5, false, false, 0}, {true, 6, 5, true, true, 3},  {false, 2, 2, false, false, 2},
                 {false, 2, 2, true, true, 14}, {false, 4, 3, false, true, 6}, {false, 4, 4, true, false, 11}};
    for (const auto& l : logos)
        EXPECT_EQ(GameHallView::LogoColumn(l.small, l.seats, l.seat, l.figure, l.playing), l.column);
    const struct {
        int level, full, half;
    } stars[] = {{0, 0, 0}, {1, 0, 1}, {7, 3, 1}, {10, 5, 0}, {11, 0, 0}, {-1, 0, 0}};
    // Full and half start at −1 so each case proves StarsOf writes both. The cases fit level / 2
    // full stars and level % 2 half ones from 0 to 10 (7 gives 3 and 1); 11 and −1 give none.
    for (const auto& s : stars) {
        int full = -1, half = -1;
        GameHallView::StarsOf(s.level, full, half);
        EXPECT_EQ(full, s.full) << s.level;
        EXPECT_EQ(half, s.half) << s.level;
    }
    const CRect client(0, 0, 600, 400);
    const CSize card(170, 156);
    // The card goes at the seat's bottom-right corner when it fits there. Otherwise it flips to
    // end at the seat's left or top edge: 532 + 170 passes 600, so x = 500 − 170 = 330, and 332 +
    // 156 passes 400, so y = 300 − 156 = 144.
    EXPECT_EQ(GameHallView::CardPosition(CRect(100, 100, 132, 132), card, client), CPoint(132, 132));
    EXPECT_EQ(GameHallView::CardPosition(CRect(500, 100, 532, 132), card, client), CPoint(330, 132));
    EXPECT_EQ(GameHallView::CardPosition(CRect(100, 300, 132, 332), card, client), CPoint(132, 144));
    EXPECT_EQ(GameHallView::CardPosition(CRect(500, 300, 532, 332), card, client), CPoint(330, 144));
}

// Loads the text into a fresh ZExcelTable under the name "test", because the readers below take a
// table, not a file.
std::unique_ptr<ZExcelTable> Table(const std::string& text) {
    auto t = std::make_unique<ZExcelTable>();
    t->LoadMemory(text.data(), text.size(), "test");
    return t;
}

// max_users over 8 reads as 8, and 0 is accepted. A negative value, one past the 32-bit range, or
// a missing row fails. mnormal replaces normal only in match rooms, and only when it is present.
// Failing cases check nothing else.
TEST(GridFilesTest, ConfigRows) {
    const std::string base = "normal\tn.bmp\r\nplaying\tp.bmp\r\nlock\tl.bmp\r\nlogo\to.bmp\r\ntable_data\tt.txt\r\n";
    const struct {
        const char* what;
        std::string text;
        bool match;
        bool ok;
        int maxUsers;
        const char* normal;
    } cases[] = {
        {"plain", base + "max_users\t4\r\n", false, true, 4, "n.bmp"},
        {"more than eight seats", base + "max_users\t12\r\n", false, true, 8, "n.bmp"},
        {"no seats", base + "max_users\t0\r\n", false, true, 0, "n.bmp"},
        {"negative seats", base + "max_users\t-1\r\n", false, false, 0, ""},
        {"a huge number", base + "max_users\t4294967300\r\n", false, false, 0, ""},
        {"no max_users", base, false, false, 0, ""},
        {"match rooms take mnormal", base + "max_users\t4\r\nmnormal\tm.bmp\r\n", true, true, 4, "m.bmp"},
        {"other rooms do not", base + "max_users\t4\r\nmnormal\tm.bmp\r\n", false, true, 4, "n.bmp"},
        {"a match room without mnormal", base + "max_users\t4\r\n", true, true, 4, "n.bmp"},
        {"a row without its value", "normal\r\n", false, false, 0, ""},
        {"an empty file", "", false, false, 0, ""},
    };
    for (const auto& c : cases) {
        GameHallView::TableConfig config;
        EXPECT_EQ(GameHallView::ReadTableConfig(*Table(c.text), c.match, config), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(config.maxUsers, c.maxUsers) << c.what;
        EXPECT_EQ(config.normal, c.normal) << c.what;
    }
}

TEST(GridFilesTest, SeatLayoutRows) {
    // Builds the four rows of seat 1, with only the seat_1 value varied.
    auto rows = [](const std::string& seat1) {
        return "seat_1\t" + seat1 + "\r\nname_1\t1\t2\t3\t4\r\nstart_1\t5\t6\t7\t8\r\nbutton_1\t10\t20\t42\t52\r\n";
    };
    // An empty field reads as 0; a sign, a letter, or fewer than four fields makes the read fail.
    // Asking for more seats than the rows hold fails, including 12, which is cut to 8 and still
    // finds only seat 1. Asking for none reads nothing and succeeds.
    const struct {
        const char* what;
        std::string text;
        int seats;
        bool ok;
        CRect seat;
    } cases[] = {
        {"four numbers", rows("1\t2\t33\t34"), 1, true, CRect(1, 2, 33, 34)},
        {"an empty field counts as 0", rows("\t2\t33\t34"), 1, true, CRect(0, 2, 33, 34)},
        {"a minus sign is refused", rows("-1\t2\t33\t34"), 1, false, CRect()},
        {"a letter is refused", rows("1\tx\t33\t34"), 1, false, CRect()},
        {"a short row", "seat_1\t1\t2\r\n", 1, false, CRect()},
        {"a missing seat", rows("1\t2\t33\t34"), 2, false, CRect()},
        {"no seats reads nothing", "", 0, true, CRect()},
        {"more than eight asks for eight", rows("1\t2\t3\t4"), 12, false, CRect()},
    };
    for (const auto& c : cases) {
        GameHallView::SeatLayout layout;
        EXPECT_EQ(GameHallView::ReadSeatLayout(*Table(c.text), c.seats, layout), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(layout.seat[0], c.seat) << c.what;
        }
    }
}

class GridViewTest : public RoomTest {
protected:
    // The grid alone in a host of `w` x `h`.
    GameHallView* Open(int w = 620, int h = 400) {
        // Needs MakeRoom first, since the view is built on m_creator. Returns nullptr if Create
        // fails so callers can assert. RecaluTableNumber and a pump run before anything reads the
        // grid.
        CWnd* host = Host(w, h);
        m_view = std::make_unique<GameHallView>(m_creator.get());
        if (!m_view->Create(nullptr, u"GameHallView", WS_CHILD | WS_VISIBLE | WS_VSCROLL, CRect(0, 0, w, h), host, 109))
            return nullptr;
        m_view->RecaluTableNumber();
        platform::PumpMessages();
        return m_view.get();
    }
    // A point of the view at the centre of seat `seat` of table `table`.
    POINT SeatPoint(int table, int seat) {
        // CellOrigin is in unscrolled grid coordinates, so the scroll position is taken off y. The
        // centre of the button rectangle is then added, for seat 1 (74 + 106) / 2 = 90 and (0 +
        // 32) / 2 = 16. The point is converted to the screen because InjectMouse takes screen
        // points.
        const CPoint origin = m_view->GetGrid().CellOrigin(table);
        const CRect& b = m_view->GetSeatLayout().button[seat - 1];
        POINT p{origin.x + (b.left + b.right) / 2, origin.y - m_view->GetScrollPosition() + (b.top + b.bottom) / 2};
        ClientToScreen(m_view->GetSafeHwnd(), &p);
        return p;
    }
    void Mouse(platform::MouseAction action, POINT p) {
        // Each injected action is pumped at once, so hover, cursor and posted commands are settled
        // before the next assertion.
        platform::InjectMouse(action, p);
        platform::PumpMessages();
    }
    std::vector<testsupport::RecordedMessage> Commands() {
        // Pumps first so that commands the view posted, rather than sent, reach the NotifyHost
        // before its log is read.
        platform::PumpMessages();
        return static_cast<panetest::NotifyHost*>(m_host.get())->All();
    }
    void TearDown() override {
        // The view's window goes before the object, and both go before RoomTest's teardown drops
        // the creator the view was built on.
        if (m_view && m_view->GetSafeHwnd()) m_view->DestroyWindow();
        m_view.reset();
        RoomTest::TearDown();
    }

    std::unique_ptr<GameHallView> m_view;
};

TEST_F(GridViewTest, CreationFailsOnABadLayout) {
    struct Case {
        const char* what;
        GameFiles files;
        bool ok;
        int seats;
    } cases[] = {
        {"four seats", GameFiles(), true, 4},
        {"twelve seats lay out eight, and the layout has four", GameFiles{4, "12", {}, false}, false, 0},
        {"no seats still draws tables", GameFiles{4, "0", {}, false}, true, 0},
        {"a letter for the seat count", GameFiles{4, "x", {}, false}, false, 0},
    };
    // Each case rewrites the game files and builds a new room and host before creating a view on
    // the stack. Twelve seats are read as eight but layout.txt has four, so Create fails; "0"
    // succeeds with no seats.
    for (auto& c : cases) {
        WriteGame(c.files);
        MakeRoom(6);
        CWnd* host = Host(500, 300);
        GameHallView view(m_creator.get());
        EXPECT_EQ(view.Create(nullptr, u"GameHallView", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), host, 109) != FALSE,
                  c.ok)
            << c.what;
        if (c.ok) {
            EXPECT_EQ(view.GetSeatLayout().seats, c.seats) << c.what;
        }
        if (view.GetSafeHwnd()) view.DestroyWindow();
        m_host->DestroyWindow();
    }
}

TEST_F(GridViewTest, HoverCardAndClickOnASeat) {
    MakeRoom(9);
    AddUsers({User(11, 1, 1, 50, "Alice"), User(12, 1, 3, 800, "Bob"), User(13, 2, 2, 120, "Carol")});
    ASSERT_NE(Open(), nullptr);
    // Three columns fix the cell origins that SeatPoint uses.
    ASSERT_EQ(m_view->GetGrid().columns, 3);

    Mouse(platform::MouseAction::Move, SeatPoint(1, 3));
    EXPECT_EQ(m_view->GetHover().wTable, 1);
    EXPECT_EQ(m_view->GetHover().bySeat, 3);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_NE(platform::CurrentCursor(), nullptr);
    EXPECT_NE(platform::CurrentCursor(), arrow);  // the hand over a seat
    EXPECT_TRUE(platform::SnapshotWindowPng(m_host->GetSafeHwnd(), Snapshot("room_grid_card.png")));

    // Pressing an occupied seat still sits. The first command is SIT for table 1, seat 3, packed
    // as (table << 16) | seat = 65539.
    Mouse(platform::MouseAction::LeftDown, SeatPoint(1, 3));
    Mouse(platform::MouseAction::LeftUp, SeatPoint(1, 3));
    // An empty seat takes a click as well: sit there.
    Mouse(platform::MouseAction::Move, SeatPoint(2, 4));
    Mouse(platform::MouseAction::LeftDown, SeatPoint(2, 4));
    Mouse(platform::MouseAction::LeftUp, SeatPoint(2, 4));
    const std::vector<testsupport::RecordedMessage> expected = {{WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (1 << 16) | 3},
                                                                {WM_ROOM_HALLVIEWMSG, ROOM_HALLVIEW_SIT, (2 << 16) | 4}};
    EXPECT_EQ(Commands(), expected);
}

TEST_F(GridViewTest, BlankCellsAndGapsClearTheHover) {
    MakeRoom(4);  // three columns: cells 5 and 6 are blank
    ASSERT_NE(Open(), nullptr);
    // Table 4 fills the first cell of the second row, so SeatPoint(6, 1) is seat 1's place two
    // cells to its right, in a cell with no table. Both parts of the hover must clear there.
    Mouse(platform::MouseAction::Move, SeatPoint(1, 1));
    ASSERT_EQ(m_view->GetHover().wTable, 1);
    EXPECT_NE(platform::CurrentCursor(), LoadCursorW(nullptr, IDC_ARROW));
    // The same place one row down is past the last table.
    Mouse(platform::MouseAction::Move, SeatPoint(6, 1));
    EXPECT_EQ(m_view->GetHover().wTable, 0);
    EXPECT_EQ(m_view->GetHover().bySeat, 0);
    EXPECT_EQ(platform::CurrentCursor(), LoadCursorW(nullptr, IDC_ARROW));
    Mouse(platform::MouseAction::LeftDown, SeatPoint(6, 1));
    Mouse(platform::MouseAction::LeftUp, SeatPoint(6, 1));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(GridViewTest, MenusByUserAndRights) {
    struct Case {
        const char* what;
        bool gm;
        int seat;
        UINT answer;
        std::vector<WPARAM> codes;
    } cases[] = {
        {"a friend request", false, 1, GameHallView::ID_MENU_FRIEND, {2}},
        {"copy the nickname", false, 1, GameHallView::ID_MENU_USER, {7}},
        {"an empty seat opens no menu", false, 2, GameHallView::ID_MENU_FRIEND, {}},
        {"a game master's kick", true, 1, GameHallView::ID_MENU_GM_KICK, {8}},
        {"a game master's freeze", true, 1, GameHallView::ID_MENU_GM_BLOCKADE, {12}},
        {"dismissed", false, 1, 0, {}},
    };
    // Each case builds a fresh room with Dave at table 1, seat 1, and seat 2 empty, and scripts
    // the popup to return answer; 0 is the dismissed menu. Every command must carry Dave's user
    // record as lParam. The view and host are then destroyed, and the host is reset so the next
    // Open makes new ones.
    for (const Case& c : cases) {
        MakeRoom(3);
        AddUsers({User(21, 1, 1, 10, "Dave")});
        if (c.gm) MakeMeGM();
        ASSERT_NE(Open(), nullptr);
        platform::SetTrackPopupMenuAnswers({c.answer});
        Mouse(platform::MouseAction::Move, SeatPoint(1, c.seat));
        Mouse(platform::MouseAction::RightDown, SeatPoint(1, c.seat));
        Mouse(platform::MouseAction::RightUp, SeatPoint(1, c.seat));
        std::vector<WPARAM> codes;
        for (const auto& p : Commands()) {
            codes.push_back(p.wParam);
            EXPECT_EQ(p.lParam, reinterpret_cast<LPARAM>(Find(21))) << c.what;
        }
        EXPECT_EQ(codes, c.codes) << c.what;
        m_view->DestroyWindow();
        m_host->DestroyWindow();
        m_host.reset();
    }
}

TEST_F(GridViewTest, MatchRoomsShowNothingToPlayers) {
    // The room is a match room both in the files (the mnormal row, match set) and in MakeRoom. A
    // player, not a game master, gets no hover and no command there.
    WriteGame(GameFiles{4, "4", {"mnormal\tgrid\\mtable.bmp"}, true});
    MakeRoom(3, 4, true, true);
    ASSERT_NE(Open(), nullptr);
    Mouse(platform::MouseAction::Move, SeatPoint(1, 1));
    EXPECT_EQ(m_view->GetHover().wTable, 0);
    Mouse(platform::MouseAction::LeftDown, SeatPoint(1, 1));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(GridViewTest, ScrollingStaysInRange) {
    MakeRoom(30);  // ten rows of 170 in 400: range 1300
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(m_view->GetGrid().range, 10 * kCellH - 400);
    HWND v = m_view->GetSafeHwnd();
    const struct {
        UINT message;
        WPARAM wParam;
        int position;
    } steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 50},  {WM_VSCROLL, SB_LINEUP, 0},      {WM_VSCROLL, SB_LINEUP, 0},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 700), 700}, {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 780},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 700}, {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1290), 1290},
        {WM_VSCROLL, SB_LINEDOWN, 1300}, {WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 1300}, {WM_VSCROLL, SB_ENDSCROLL, 1300},
    };
    // Each step checks both the view's position and the scroll bar's. A line moves 50 and one
    // wheel notch moves 80 (780 − 700); thumb tracking and thumb position set the value directly.
    // Anything past 0 or 1300 is clamped, so 1290 plus a line stops at 1300, and SB_ENDSCROLL
    // changes nothing.
    for (const auto& s : steps) {
        SendMessageW(v, s.message, s.wParam, 0);
        EXPECT_EQ(m_view->GetScrollPosition(), s.position) << s.message << " " << s.wParam;
        EXPECT_EQ(GetScrollPos(v, SB_VERT), s.position);
    }
    // The last table is reachable: at the end it is under the pointer.
    POINT p = SeatPoint(30, 1);
    ScreenToClient(v, &p);
    EXPECT_LT(p.y, 400);
}

TEST_F(GridViewTest, FindUserHighlightScrollsAndShrinks) {
    MakeRoom(30);
    AddUsers({User(31, 20, 2, 10, "Eve")});
    ASSERT_NE(Open(), nullptr);
    HWND v = m_view->GetSafeHwnd();
    // Code 0 with a user pointer finds that user. Table 20 is on row 6, so the view scrolls to 6 ×
    // 170 = 1020, which is within the range of 1300.
    SendMessageW(v, WM_ROOM_VIEWSTATEMSG, 0, reinterpret_cast<LPARAM>(Find(31)));
    const int row = (20 - 1) / 3;
    EXPECT_EQ(m_view->GetScrollPosition(), row * kCellH);
    const CPoint origin = m_view->GetGrid().CellOrigin(20);
    // The frame is seat 2's button moved across to its cell and grown by 50 on every side, so it
    // is 32 + 100 = 132 high.
    CRect expected = m_view->GetSeatLayout().button[1];
    expected.OffsetRect(origin.x, 0);
    expected.InflateRect(50, 50);
    EXPECT_EQ(m_view->GetHighlight(), expected);
    EXPECT_TRUE(platform::SnapshotWindowPng(m_host->GetSafeHwnd(), Snapshot("room_grid_finduser.png")));
    int ticks = 0;
    // Ticks are capped at 100 so that a highlight which never empties fails the count instead of
    // hanging the test.
    while (!m_view->GetHighlight().IsRectEmpty() && ticks < 100) {
        SendMessageW(v, WM_TIMER, GameHallView::TIMER_HIGHLIGHT, 0);
        ++ticks;
    }
    EXPECT_EQ(ticks, 11);  // 132 high: ten steps of 10 down to 32, then gone
    // Other codes, a null user and a user in the hall do nothing.
    SendMessageW(v, WM_ROOM_VIEWSTATEMSG, 1, reinterpret_cast<LPARAM>(Find(31)));
    SendMessageW(v, WM_ROOM_VIEWSTATEMSG, 0, 0);
    AddUsers({User(32, 0, 0)});
    SendMessageW(v, WM_ROOM_VIEWSTATEMSG, 0, reinterpret_cast<LPARAM>(Find(32)));
    EXPECT_TRUE(m_view->GetHighlight().IsRectEmpty());
}

TEST_F(GridViewTest, TablesSeatsAndStarsAsDrawn) {
    MakeRoom(6);
    // Table 1: lowest money 60000 gives table level 4 (two stars); table 2
    // has level 0 (none).
    AddUsers({User(41, 1, 1, 60000, "Fay"), User(42, 1, 2, 900000, "Gus"), User(43, 2, 1, 10, "Hal")});
    ASSERT_NE(Open(), nullptr);
    {
        UserTableLock lock(m_client);
        Find(41)->byFlags |= NetCore2::GSU_FLAG_READY;
    }
    // Table 3 is made playing and table 4 locked; table 1's first user was already marked ready
    // under the user table lock.
    m_client->GetRoomData(3)->GameBegin();
    m_client->GetRoomData(4)->MarkLocked();

    auto draw = [&](int table, testsupport::DibCanvas& canvas) {
        m_view->DrawTable(CDC::FromHandle(canvas.dc()), CPoint(0, 0), m_client->GetRoomData(table));
    };
    // These are loose colour tests. Yellow means red above 200, green above 140 and blue below
    // 110; green means the green channel beats red by more than 60.
    auto yellow = [](uint32_t c) { return ((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 140 && (c & 255) < 110; };
    auto green = [](uint32_t c) { return ((c >> 8) & 255) > ((c >> 16) & 255) + 60; };
    // starY is 170 − 38 + 8 = 140, and the first star's centre x is (180 − 32) / 2 + 8 = 82. Stars
    // are sampled 17 apart, so 82 and 99 are lit and 116 is not.
    const int starY = kCellH - 38 + 8, firstStar = (kCellW - 2 * 16) / 2 + 8;
    const CRect& start = m_view->GetSeatLayout().start[0];
    testsupport::DibCanvas one(kCellW, kCellH, 0x123456), two(kCellW, kCellH, 0x123456);
    draw(1, one);
    draw(2, two);
    EXPECT_TRUE(yellow(one.rgb(firstStar, starY)));
    EXPECT_TRUE(yellow(one.rgb(firstStar + 17, starY)));
    EXPECT_FALSE(yellow(one.rgb(firstStar + 34, starY)));
    EXPECT_FALSE(yellow(two.rgb(firstStar, starY)));
    // Seat 1 of table 1 is ready; table 2's user is not.
    EXPECT_TRUE(green(one.rgb(start.left + 10, start.top + 4)));
    // Nothing at all is drawn at table 2's ready mark: the pixel keeps the canvas colour.
    EXPECT_EQ(two.rgb(start.left + 10, start.top + 4), 0x123456u);
    // Playing, locked and idle tables have their own pictures.
    testsupport::DibCanvas playing(kCellW, kCellH), locked(kCellW, kCellH), idle(kCellW, kCellH);
    draw(3, playing);
    draw(4, locked);
    draw(5, idle);
    // (90, 76) is the felt centre of the table pictures, where playing, locked and idle tables
    // each show their own felt colour.
    EXPECT_NE(playing.rgb(90, 76), idle.rgb(90, 76));
    EXPECT_NE(locked.rgb(90, 76), idle.rgb(90, 76));
    EXPECT_NE(locked.rgb(90, 76), playing.rgb(90, 76));
    EXPECT_TRUE(platform::SnapshotWindowPng(m_host->GetSafeHwnd(), Snapshot("room_grid.png")));
}

TEST_F(GridViewTest, AnAnonymousRoomHidesNamesNumbersAndTheCard) {
    // Server flag 0x1000 (sent as 0x1002 in a money room) must make IsAnonymous true for a player
    // but not for a game master. The card is drawn on an all-zero canvas, so any pixel that is not
    // 0 shows the card drew something.
    for (bool gm : {false, true}) {
        MakeRoom(3, 4, true, false, 0x1000);
        AddUsers({User(61, 1, 1, 60000, "Jo")});
        if (gm) MakeMeGM();
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(m_view->IsAnonymous(), !gm);
        // The card area right of and below seat 1 of table 1.
        auto inkBelowSeat = [&] {
            testsupport::DibCanvas canvas(620, 400, 0);
            CDC* dc = CDC::FromHandle(canvas.dc());
            GameHallView::_ROOM_ADDRESS address;
            address.wTable = 1;
            address.bySeat = 1;
            m_view->DrawUserTips(dc, CPoint(200, 100), address);
            return canvas.CountNot(0);
        };
        EXPECT_EQ(inkBelowSeat() > 0, gm);
        m_view->DestroyWindow();
        m_host->DestroyWindow();
        m_host.reset();
    }
}

TEST_F(GridViewTest, AScoreGameDrawsNoStars) {
    // A score game (money false, so dwGameKind 0) draws no star even at 5000000. Every fourth
    // pixel of the star row is checked with the same yellow test.
    MakeRoom(3, 4, false);
    AddUsers({User(51, 1, 1, 5000000, "Ian")});
    ASSERT_NE(Open(), nullptr);
    testsupport::DibCanvas canvas(kCellW, kCellH, 0x123456);
    m_view->DrawTable(CDC::FromHandle(canvas.dc()), CPoint(0, 0), m_client->GetRoomData(1));
    const int starY = kCellH - 38 + 8;
    for (int x = 0; x < kCellW; x += 4) {
        const uint32_t c = canvas.rgb(x, starY);
        EXPECT_FALSE(((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 140 && (c & 255) < 110) << x;
    }
}

// The view paints a row of cells at a time through a back buffer of that
// height; drawing that reaches across rows (table numbers, long names, the
// user card, the find-user frame) must come out as one back buffer of the
// whole client draws it, for a whole repaint and for any part repainted.
TEST_F(GridViewTest, BandsPaintWhatOnePiecePaints) {
    // Twelve tables in three columns make 4 rows, 680 high in a 400 client, so the scroll range is
    // 280.
    MakeRoom(12);
    AddUsers({User(71, 4, 3, 60000, "Lou"), User(72, 5, 1, 900000, "Mia has a name far wider than her seat"),
              User(73, 7, 1, 120, "Ned"), User(74, 8, 3, 800, "Oz"), User(75, 10, 1, 60000, "Pam")});
    {
        UserTableLock lock(m_client);
        Find(75)->byFlags |= NetCore2::GSU_FLAG_READY;
    }
    const int w = 620, h = 400;
    ASSERT_NE(Open(w, h), nullptr);
    HWND v = m_view->GetSafeHwnd();
    // The frame around Ned's seat (reaching into the row above) scrolls
    // the grid to its end, where rows start inside the client.
    SendMessageW(v, WM_ROOM_VIEWSTATEMSG, 0, reinterpret_cast<LPARAM>(Find(73)));
    // Ned is at table 7, on row 2 at 340, so the scroll stops at the range of 280. Since 280 % 170
    // = 110, the first visible row starts partway into the client.
    ASSERT_GT(m_view->GetScrollPosition() % kCellH, 0);
    // Lou's card reaches from table 4's row into the next.
    Mouse(platform::MouseAction::Move, SeatPoint(4, 3));
    ASSERT_EQ(m_view->GetHover().wTable, 4);
    ASSERT_EQ(m_view->GetHover().bySeat, 3);

    // Copies what the window shows into a canvas through its DC, so the image compared is what was
    // last painted.
    auto grab = [&] {
        testsupport::DibCanvas canvas(w, h);
        HDC window = GetDC(v);
        BitBlt(canvas.dc(), 0, 0, w, h, window, 0, 0, SRCCOPY);
        ReleaseDC(v, window);
        return canvas.ToImage();
    };
    // Fills the window with magenta, so any pixel a repaint leaves alone shows up in the
    // comparison.
    auto scribble = [&] {
        HDC window = GetDC(v);
        RECT all{0, 0, w, h};
        HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(window, &all, magenta);
        DeleteObject(magenta);
        ReleaseDC(v, window);
    };
    // The one-piece paint gives the reference image, and the banded paint and every strip repaint
    // below must match it.
    m_view->SetPaintInOnePiece(true);
    scribble();
    RedrawWindow(v, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const testsupport::Image whole = grab();
    m_view->SetPaintInOnePiece(false);
    scribble();
    RedrawWindow(v, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(testsupport::ImagesMatch("room_grid_bands_whole", grab(), whole));
    EXPECT_TRUE(platform::SnapshotWindowPng(m_host->GetSafeHwnd(), Snapshot("room_grid_bands.png")));
    // Strips of odd heights, and single cells' worth, repainted one by one.
    for (int height : {37, 101, kCellH, 7}) {
        scribble();
        // Strips go top to bottom, and the last one is cut at the client. With 101 they are 0–101,
        // 101–202, 202–303 and 303–400.
        for (int top = 0; top < h; top += height) {
            RECT strip{0, top, w, std::min(h, top + height)};
            RedrawWindow(v, &strip, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        EXPECT_TRUE(testsupport::ImagesMatch("room_grid_bands_" + std::to_string(height), grab(), whole)) << height;
    }
}

// Nicknames are data: an '&' in one is drawn, never taken for a mnemonic
// mark that hides it and underlines the next character.
TEST_F(GridViewTest, NicknamesKeepTheirAmpersands) {
    MakeRoom(3);
    AddUsers({User(81, 1, 1, 50, "&&"), User(82, 2, 1, 50, "&")});
    ASSERT_NE(Open(), nullptr);
    const CRect& name = m_view->GetSeatLayout().name[0];
    // Measures the width of the pure white ink in the 16 rows from the name box's top, from its
    // left edge to the cell's right. With no white at all the result is negative.
    auto inkWidth = [&](int table) {
        testsupport::DibCanvas canvas(kCellW, kCellH, 0x123456);
        m_view->DrawTable(CDC::FromHandle(canvas.dc()), CPoint(0, 0), m_client->GetRoomData(table));
        int left = kCellW, right = -1;
        for (int y = name.top; y < name.top + 16; ++y)
            for (int x = name.left; x < kCellW; ++x)
                if (canvas.rgb(x, y) == 0xFFFFFF) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left + 1;
    };
    const int one = inkWidth(2), two = inkWidth(1);
    // A single '&' must leave more than 2 pixels of ink, so an ampersand swallowed as a mnemonic
    // fails here. Then two * 2 > one * 3: with one at 8 pixels, "&&" must be wider than 12.
    ASSERT_GT(one, 2);
    // Two glyphs side by side: wider than one and a half of one.
    EXPECT_GT(two * 2, one * 3) << one << " " << two;
}

}  // namespace
}  // namespace gridtest
