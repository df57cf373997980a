// The combo box driven by injected clicks and keys: the drop list opens and
// closes as users expect, CBN_SELCHANGE tells of user changes only, sorted
// boxes order case-insensitively, and the editable kind keeps typed text.
#include "ControlTestSupport.h"
#include "support/DibCanvas.h"

#include "platform/classlib/ClassLib.h"
#include "support/TestWindow.h"

namespace {

using ctltest::Commands;

class ComboTest : public ctltest::ControlTest {
public:
    HWND Make(DWORD style, int id = 50) {
        HWND hwnd = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10, 150, 200,
                                    m_host, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
    static void Fill(HWND combo, std::initializer_list<const char16_t*> texts) {
        for (const char16_t* t : texts) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    static POINT Center(HWND hwnd) { return testsupport::CenterOf(hwnd); }
    static POINT ArrowOf(HWND combo) {
        RECT r;
        GetWindowRect(combo, &r);
        return POINT{r.right - 6, (r.top + r.bottom) / 2};
    }
    // The middle of row `index` of the open list (the list lies below the box).
    static POINT RowOf(HWND combo, int index) {
        RECT r;
        GetWindowRect(combo, &r);
        const int height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
        return POINT{r.left + 20, r.bottom + 1 + index * height + height / 2};
    }
    void Click(POINT p) {
        m_clock->Advance(1000);  // never a double click
        platform::InjectClick(p);
        platform::PumpMessages();
    }
    static bool Dropped(HWND combo) { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }
    static int Cur(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }
    static std::u16string Text(HWND hwnd) {
        WCHAR buffer[128] = {};
        GetWindowTextW(hwnd, buffer, 128);
        return buffer;
    }
};

TEST_F(ComboTest, AClickOpensAndAClickPicks) {
    HWND combo = Make(CBS_DROPDOWNLIST);
    Fill(combo, {u"Beijing", u"Shanghai", u"Guangzhou"});
    Click(Center(combo));
    EXPECT_TRUE(Dropped(combo));
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_EQ(Count(CBN_SELCHANGE), 0);
    Click(RowOf(combo, 1));
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Cur(combo), 1);
    EXPECT_EQ(Text(combo), u"Shanghai");
    EXPECT_EQ(Count(CBN_SELCHANGE), 1);
    EXPECT_EQ(Count(CBN_DROPDOWN), 1);
    EXPECT_EQ(Count(CBN_CLOSEUP), 1);
    // Picking the chosen item again is no change.
    Click(Center(combo));
    Click(RowOf(combo, 1));
    EXPECT_EQ(Count(CBN_SELCHANGE), 1);
}

TEST_F(ComboTest, ProgramChangesAreSilent) {
    HWND combo = Make(CBS_DROPDOWNLIST);
    Fill(combo, {u"a", u"b", u"c"});
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"B")), 1);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(Cur(combo), -1);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(Count(CBN_SELCHANGE), 0);
}

TEST_F(ComboTest, ClosingWaysAndKeys) {
    struct Case {
        const char* name;
        std::function<void(ComboTest&, HWND)> close;
        int cur;        // the choice after closing
        int selchange;  // CBN_SELCHANGE heard
    };
    const Case cases[] = {
        {"Esc closes without a change", [](ComboTest&, HWND) { Key(VK_DOWN); Key(VK_ESCAPE); }, 0, 0},
        {"Enter picks the highlighted row", [](ComboTest&, HWND) { Key(VK_DOWN); Key(VK_DOWN); Key(VK_RETURN); }, 2, 1},
        {"a click outside closes without a change",
         [](ComboTest& t, HWND) { t.Click(POINT{300, 280}); }, 0, 0},
        {"a click on the box closes it", [](ComboTest& t, HWND c) { t.Click(Center(c)); }, 0, 0},
        {"Alt+Down closes and picks", [](ComboTest&, HWND) { Key(VK_DOWN); Chord(VK_MENU, VK_DOWN); }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands().clear();
        HWND combo = Make(CBS_DROPDOWNLIST);
        Fill(combo, {u"one", u"two", u"three"});
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        SetFocus(combo);
        Chord(VK_MENU, VK_DOWN);  // opens
        ASSERT_TRUE(Dropped(combo));
        c.close(*this, combo);
        EXPECT_FALSE(Dropped(combo));
        EXPECT_EQ(Cur(combo), c.cur);
        EXPECT_EQ(Count(CBN_SELCHANGE), c.selchange);
        DestroyWindow(combo);
    }
}

TEST_F(ComboTest, ArrowsOnTheClosedBoxChangeTheChoice) {
    HWND combo = Make(CBS_DROPDOWNLIST);
    Fill(combo, {u"one", u"two", u"three"});
    SetFocus(combo);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);  // stays on the last
    Key(VK_UP);
    EXPECT_EQ(Cur(combo), 1);
    EXPECT_EQ(Count(CBN_SELCHANGE), 4);
    Key('T');  // the next item starting with T after "two"
    EXPECT_EQ(Cur(combo), 2);
}

TEST_F(ComboTest, SortedBoxesIgnoreCase) {
    HWND combo = Make(CBS_DROPDOWNLIST | CBS_SORT);
    Fill(combo, {u"banana", u"Apple", u"cherry", u"apricot", u"Banana", u"中文"});
    std::vector<std::u16string> order;
    for (int i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
        WCHAR text[32] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        order.push_back(text);
    }
    // Equal texts keep the order they came in.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"Apple", u"apricot", u"banana", u"Banana", u"cherry", u"中文"}));
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"CHERRY")), 4);
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, 2, reinterpret_cast<LPARAM>(u"ap")), 0);  // searches on from after 2, wrapping
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"z")), CB_ERR);
    // Out-of-range indexes answer CB_ERR and touch nothing.
    for (WPARAM bad : {static_cast<WPARAM>(-1), static_cast<WPARAM>(6), static_cast<WPARAM>(1000)}) {
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, bad, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, bad, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, bad, 0), CB_ERR);
    }
    // The chosen item follows insertions before it.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    Fill(combo, {u"aardvark"});
    EXPECT_EQ(Text(combo), u"apricot");
    EXPECT_EQ(Cur(combo), 2);
}

TEST_F(ComboTest, TheEditableKindKeepsTypedText) {
    HWND combo = Make(CBS_DROPDOWN);
    Fill(combo, {u"192.168.1.1", u"10.0.0.1"});
    HWND edit = GetDlgItem(combo, 1001);
    ASSERT_NE(edit, nullptr);
    // A click in the field focuses the edit without opening the list.
    Click(Center(edit));
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_FALSE(Dropped(combo));
    Type(u"example");
    EXPECT_EQ(Text(combo), u"example");
    EXPECT_GE(Count(CBN_EDITCHANGE), 1);
    EXPECT_EQ(Cur(combo), -1);
    // The arrow opens the list; a pick puts its text in the edit, selected.
    Click(ArrowOf(combo));
    ASSERT_TRUE(Dropped(combo));
    Click(RowOf(combo, 1));
    EXPECT_EQ(Text(combo), u"10.0.0.1");
    EXPECT_EQ(Text(edit), u"10.0.0.1");
    EXPECT_EQ(Count(CBN_SELCHANGE), 1);
    EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{0, 8}));
    // Down in the edit moves the choice; Alt+Down opens the list.
    Key(VK_UP);
    EXPECT_EQ(Text(combo), u"192.168.1.1");
    Chord(VK_MENU, VK_DOWN);
    EXPECT_TRUE(Dropped(combo));
    Key(VK_ESCAPE);
    EXPECT_FALSE(Dropped(combo));
    // Limits go to the edit.
    SendMessageW(combo, CB_LIMITTEXT, 4, 0);
    SetWindowTextW(combo, u"");
    Type(u"abcdef");
    EXPECT_EQ(Text(combo), u"abcd");
}

TEST_F(ComboTest, WrapperAndSnapshot) {
    CWnd host;
    host.Attach(m_host);
    CComboBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(10, 10, 170, 200), &host, 60));
    box.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    for (const char16_t* t : {u"斗地主", u"中国象棋", u"Bridge", u"麻将"}) box.AddString(t);
    box.SetItemData(0, 42);
    EXPECT_EQ(box.GetItemData(0), 42u);
    EXPECT_EQ(box.SetCurSel(box.FindStringExact(-1, u"麻将")), box.FindStringExact(-1, u"麻将"));
    CString text;
    box.GetLBText(box.GetCurSel(), text);
    EXPECT_EQ(text.str(), u"麻将");
    box.SetFocus();
    box.ShowDropDown(TRUE);
    EXPECT_TRUE(box.GetDroppedState());
    platform::PumpMessages();
    // The list is a pop-up of its own: the screen shows it below the box.
    if (const char* keep = std::getenv("OSTREL_SNAPSHOT_DIR")) {
        EXPECT_TRUE(platform::SnapshotScreenPng(std::string(keep) + "/combo-dropped.png"));
    }
    box.ShowDropDown(FALSE);
    host.Detach();
}


TEST_F(ComboTest, ALongDropListScrollsByItsBarAndStaysOpen) {
    HWND combo = Make(CBS_DROPDOWNLIST);
    for (int i = 0; i < 50; ++i) {
        std::u16string t = u"City " + std::u16string(1, char16_t(u'A' + i / 10)) + std::u16string(1, char16_t(u'0' + i % 10));
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    Click(Center(combo));
    ASSERT_TRUE(Dropped(combo));
    HWND list = FindWindowW(u"ComboLBox", nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
    RECT lr;
    GetWindowRect(list, &lr);
    const int height = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    const int rows = (lr.bottom - lr.top - 2) / height;
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(list, SB_VERT, &si);
    EXPECT_EQ(si.nMax, 49);
    EXPECT_EQ(si.nPage, UINT(rows));
    // The bar's down arrow, twice: the list moves and stays open.
    const POINT down{lr.right - 1 - 8, lr.bottom - 1 - 5};
    Click(down);
    Click(down);
    EXPECT_TRUE(Dropped(combo));
    EXPECT_EQ(SendMessageW(combo, CB_GETTOPINDEX, 0, 0), 2);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 2);
    Snapshot(list, "combo-drop-bar.png");
    // Rows are picked where they show now.
    Click(RowOf(combo, 1));
    EXPECT_FALSE(Dropped(combo));
    EXPECT_EQ(Cur(combo), 3);
    EXPECT_EQ(Count(CBN_SELCHANGE), 1);
}

}  // namespace
