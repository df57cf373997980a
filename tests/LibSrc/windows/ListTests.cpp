// List boxes, combo boxes and text boxes.
#include "WndTestUtil.h"

#include "Base/ZTextList.h"
#include "Windows/ZWndComboBox.h"
#include "Windows/ZWndEdit.h"
#include "Windows/ZWndListBox.h"
#include "Windows/ZWndScroll.h"


using namespace wndtest;

namespace {

// Rows are 13 pixels (test font 12 + 1); a list 39 high shows 3 rows.
struct ListRig {
    // A list 39 high shows rows 0..2. Ten items fill slots 0..9, and the setup posts are cleared
    // so that each case sees only its own posts.
    explicit ListRig(Device& dev) {
        parent = MakeRecorder(nullptr);
        list.SetGraph(dev.graph);
        EXPECT_EQ(0, list.Create("", WS_CHILD, 0, 0, 100, 39, parent, 4));
        list.CreateList(10, 16);
        for (int i = 0; i < 10; ++i) list.AddString(i, ("item" + std::to_string(i)).c_str(), false, false);
        list.AddState(ZWNDLIST_CHOOSE);
        Recorded().clear();
    }
    ~ListRig() {
        // The list is released before its parent window is destroyed.
        list.Release();
        DestroyWindow(parent);
    }
    HWND parent;
    ZWndListBox_Simple list;
};

TEST(WndListBox, HitsCountFromTheListStartAfterScrolling) {
    Device dev(200, 200);
    struct Case {
        const char* name;
        int linesDown;
        LONG y;
        int cur;
        const char* text;
    } cases[] = {
        {"first page", 0, 14, 1, "item1"},
        {"scrolled by two", 2, 14, 3, "item3"},
        {"scrolled past the end stops at the last page", 20, 27, 9, "item9"},
    };
    for (const Case& c : cases) {
        ListRig rig(dev);
        for (int i = 0; i < c.linesDown; ++i) SendMessageW(rig.list.GetHandle(), WM_VSCROLL, SB_LINEDOWN, 1);
        Send(rig.list.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(10, c.y));
        EXPECT_EQ(c.cur, rig.list.GetCur()) << c.name;
        ASSERT_NE(nullptr, rig.list.GetCurString()) << c.name;
        EXPECT_STREQ(c.text, rig.list.GetCurString()) << c.name;
        // A hit posts one WM_COMMAND to the parent, carrying the list's id 4 and
        // ZWND_NOTIFY_SELECT.
        EXPECT_EQ((std::vector<Posted>{{rig.parent, WM_COMMAND, 4, static_cast<LPARAM>(ZWND_NOTIFY_SELECT)}}),
                  Recorded())
            << c.name;
    }
    // Below the last item: no current item, nothing posted.
    ListRig rig(dev);
    rig.list.DelString(2);
    rig.list.DelString(1);
    // After these deletions only item0 is left, so row 2 at y = 27 has no item.
    for (int i = 3; i < 10; ++i) rig.list.DelString(i);
    Send(rig.list.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(10, 27));
    EXPECT_EQ(-1, rig.list.GetCur());
    EXPECT_EQ(nullptr, rig.list.GetCurString());
    // A miss clears the current item and posts nothing.
    EXPECT_TRUE(Recorded().empty());
}

TEST(WndListBox, SimpleSlotsInsertShiftAndLoseTheLast) {
    ZWndListBox_Simple list;
    // Three slots whose texts are limited by 4; the "toolong" line below shows that limit keeps 3
    // characters.
    list.CreateList(3, 4);
    list.AddString(0, "a", false, false);
    list.AddString(1, "b", false, false);
    list.AddString(2, "c", false, false);
    // The last flag inserts at slot 0 and shifts a and b down; c, in the last slot, is lost.
    list.AddString(0, "x", false, true);
    EXPECT_STREQ("x", list.GetString(0));
    EXPECT_STREQ("a", list.GetString(1));
    EXPECT_STREQ("b", list.GetString(2));
    list.AddString(0, "y", false, false);  // occupied, neither flag
    EXPECT_STREQ("x", list.GetString(0));
    // The third flag overwrites the occupied slot 1, and the text is cut to "too".
    list.AddString(1, "toolong", true, false);
    EXPECT_STREQ("too", list.GetString(1));
    list.AddString(3, "z", true, true);
    list.AddString(-1, "z", true, true);
    // Indices 3 and -1 are outside the slots and change nothing.
    EXPECT_EQ(3, list.GetUsed());
}

TEST(WndListBox, FullTextListDropsItsOldestEighthAtLeastOne) {
    struct Case {
        int capacity;
        int dropped;
    } cases[] = {{4, 1}, {8, 1}, {16, 2}};
    for (const Case& c : cases) {
        ZWndListBox list;
        list.CreateList(c.capacity, 8);
        for (int i = 0; i < c.capacity; ++i) list.AddString(std::to_string(i).c_str());
        list.SetCur(c.capacity - 1);
        list.AddString("new");
        // The current index moves down by the number dropped, so it keeps the same string. For
        // capacity 16, index 15 becomes 13, still "15".
        EXPECT_EQ(c.capacity - 1 - c.dropped, list.GetCur()) << c.capacity;
        EXPECT_STREQ(std::to_string(c.capacity - 1).c_str(), list.GetCurString()) << c.capacity;
        // For 16 this is 16 - 2 + 1 = 15, and "2" becomes the first item.
        ASSERT_EQ(c.capacity - c.dropped + 1, list.GetUsed()) << c.capacity;
        EXPECT_STREQ(std::to_string(c.dropped).c_str(), list.GetList()->GetData(0)) << c.capacity;
        EXPECT_STREQ("new", list.GetList()->GetData(list.GetUsed() - 1));
    }
}

TEST(WndComboBox, ChoosingAnItemSetsTheTextAndClosesTheList) {
    Device dev(200, 200);
    OstrelWnd root;
    ASSERT_EQ(0, root.Create("", "", WS_POPUP, 0, 0, 200, 200, static_cast<OstrelWnd*>(nullptr), 0));
    ZWndComboBox combo;
    combo.SetGraph(dev.graph);
    // The combo is 80x16 at 10,10, and its list is 80x39, opened just below it at y = 26.
    ASSERT_EQ(0, combo.Create("", WS_CHILD, 10, 10, 80, 16, &root, 3, 80, 39, false));
    root.AddChild(&combo);
    combo.CreateList(5, 32);
    combo.AddString("three");
    combo.AddString("two");
    combo.AddString("one");
    EXPECT_STREQ("one", combo.GetString());  // the last text added shows
    EXPECT_TRUE(combo.GetList()->IsHide());
    HWND r = root.GetHandle();
    // (20,15) is inside the combo, so the press drops the list.
    Send(r, WM_LBUTTONDOWN, MK_LBUTTON, Pt(20, 15));
    EXPECT_TRUE(combo.IsDropped());
    EXPECT_FALSE(combo.GetList()->IsHide());
    // Row 1 of the list (below the combo, y 26..) is "two".
    Send(r, WM_LBUTTONDOWN, MK_LBUTTON, Pt(20, 26 + 13 + 2));
    EXPECT_STREQ("two", combo.GetString());
    EXPECT_TRUE(combo.GetList()->IsHide());
    EXPECT_FALSE(combo.IsDropped());
    // The hidden list's area no longer belongs to the combo.
    EXPECT_FALSE(combo.IsIn(20, 41));
}

std::string EditorText() {
    char text[300] = {};
    // The text is read with the ANSI call, so multi-byte characters come back as their GBK bytes.
    GetWindowTextA(ZWndEdit::GetSharedEditor(), text, sizeof text);
    return text;
}

std::pair<DWORD, DWORD> EditorSel() {
    DWORD start = 0, end = 0;
    // EM_GETSEL writes the selection's start and end offsets, in bytes, through the two pointers.
    SendMessageA(ZWndEdit::GetSharedEditor(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

TEST(WndEdit, TwoBoxesShareTheEditor) {
    Device dev(200, 100);
    HWND parent = MakeRecorder(nullptr);
    ZWndEdit first, second;
    first.SetGraph(dev.graph);
    second.SetGraph(dev.graph);
    ASSERT_EQ(0, first.Create("", WS_CHILD, 0, 0, 100, 14, parent, 1));
    ASSERT_EQ(0, second.Create("xyz", WS_CHILD, 0, 20, 100, 14, parent, 2));
    HWND editor = ZWndEdit::GetSharedEditor();
    ASSERT_NE(nullptr, editor);
    // The editor is a single top-level window shared by every box, not a child of either parent.
    EXPECT_EQ(nullptr, GetParent(editor));
    Send(first.GetHandle(), WM_SETFOCUS, 0, 0);
    Send(first.GetHandle(), WM_CHAR, u'a', 0);
    Send(first.GetHandle(), WM_CHAR, u'中', 0);  // GBK D6 D0
    Send(first.GetHandle(), WM_CHAR, 0xD83D, 0);  // half of a character GBK lacks: dropped
    // The WM_CHAR values are UTF-16; the editor holds them as GBK bytes.
    EXPECT_EQ("a\xD6\xD0", EditorText());
    Send(second.GetHandle(), WM_SETFOCUS, 0, 0);
    // Handing the editor over saves the first box's text in that box and loads the second box's
    // text, "xyz".
    EXPECT_STREQ("a\xD6\xD0", first.GetText());  // kept on hand-over
    EXPECT_EQ("xyz", EditorText());
    EXPECT_TRUE(second.IsHolder());
    EXPECT_FALSE(first.IsHolder());
    // A click in the first box takes the editor back with its own text.
    Send(first.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(0, 2));
    EXPECT_EQ("a\xD6\xD0", EditorText());
    // The editor made again when it has gone.
    DestroyWindow(editor);
    ZWndEdit third;
    third.SetGraph(dev.graph);
    ASSERT_EQ(0, third.Create("", WS_CHILD, 0, 40, 100, 14, parent, 3));
    EXPECT_NE(nullptr, ZWndEdit::GetSharedEditor());
    first.Release();
    second.Release();
    third.Release();
    DestroyWindow(parent);
}

TEST(WndEdit, TabEnterReadOnlyAndLongTexts) {
    Device dev(200, 100);
    HWND parent = MakeRecorder(nullptr);
    ZWndEdit box;
    box.SetGraph(dev.graph);
    ASSERT_EQ(0, box.Create("", WS_CHILD, 0, 0, 100, 14, parent, 6));
    box.SetDstWndID(42);
    Send(box.GetHandle(), WM_SETFOCUS, 0, 0);
    Recorded().clear();
    // Tab (9) posts the box's id 6 with 1 to the parent; Enter (13) posts the destination id 42
    // with 0.
    Send(box.GetHandle(), WM_CHAR, 9, 0);
    Send(box.GetHandle(), WM_CHAR, 13, 0);
    EXPECT_EQ((std::vector<Posted>{{parent, WM_COMMAND, 6, 1}, {parent, WM_COMMAND, 42, 0}}), Recorded());
    Send(box.GetHandle(), WM_CHAR, u'x', 0);
    Send(box.GetHandle(), WM_CHAR, u'y', 0);
    box.AddState(ZWNDEDIT_READONLY);
    // While read-only, the character is dropped and the caret keeps its place at 2.
    Send(box.GetHandle(), WM_CHAR, u'q', 0);
    Send(box.GetHandle(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ("xy", EditorText());
    EXPECT_EQ(std::make_pair(DWORD(2), DWORD(2)), EditorSel());
    box.SubState(ZWNDEDIT_READONLY);
    // With read-only cleared, VK_LEFT moves the caret from 2 to 1.
    Send(box.GetHandle(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(std::make_pair(DWORD(1), DWORD(1)), EditorSel());
    // 300 bytes of two-byte characters are cut to 254, never halving one.
    std::string gbk;
    for (int i = 0; i < 150; ++i) gbk += "\xD6\xD0";
    box.SetText(gbk.c_str());
    // 254 bytes is 127 whole characters.
    EXPECT_EQ(254u, std::string(box.GetText()).size());
    box.LimitText(10);
    Send(box.GetHandle(), WM_SETFOCUS, 0, 0);
    // A limit of 10 set on the box reaches the editor as 9 once focus loads it.
    EXPECT_EQ(9, SendMessageA(ZWndEdit::GetSharedEditor(), 0x00D5 /* EM_GETLIMITTEXT */, 0, 0));
    box.Release();
    DestroyWindow(parent);
}

// The shared editor is the layer's own 8-bit "EDIT" control.
TEST(WndEdit, SharedEditorIsTheSystemEdit) {
    Device dev(64, 64);
    HWND parent = MakeRecorder(nullptr);
    ZWndEdit box;
    box.SetGraph(dev.graph);
    ASSERT_EQ(0, box.Create("", WS_CHILD, 0, 0, 10, 10, parent, 1));
    Send(box.GetHandle(), WM_SETFOCUS, 0, 0);
    HWND editor = ZWndEdit::GetSharedEditor();
    ASSERT_NE(nullptr, editor);
    char name[16] = {};
    GetClassNameA(editor, name, sizeof name);
    EXPECT_STREQ("Edit", name);
    box.Release();
    DestroyWindow(parent);
}

// Backspace in the box goes through the editor, which takes a two-byte
// character away whole.
TEST(WndEdit, BackspaceNeverSplitsAGbkCharacter) {
    Device dev(200, 60);
    HWND parent = MakeRecorder(nullptr);
    ZWndEdit box;
    box.SetGraph(dev.graph);
    ASSERT_EQ(0, box.Create("", WS_CHILD, 0, 0, 100, 14, parent, 1));
    Send(box.GetHandle(), WM_SETFOCUS, 0, 0);
    Send(box.GetHandle(), WM_CHAR, u'a', 0);
    Send(box.GetHandle(), WM_CHAR, u'中', 0);
    Send(box.GetHandle(), WM_CHAR, u'文', 0);
    EXPECT_EQ("a\xD6\xD0\xCE\xC4", EditorText());
    Send(box.GetHandle(), WM_CHAR, 8, 0);
    EXPECT_EQ("a\xD6\xD0", EditorText());
    // Backspace removed both bytes of the last character, leaving the caret after "a" and the
    // first character's two bytes, at offset 3.
    EXPECT_EQ(std::make_pair(DWORD(3), DWORD(3)), EditorSel());
    Send(box.GetHandle(), WM_KEYDOWN, VK_LEFT, 0);
    // One VK_LEFT steps from 3 to 1, over both bytes of the character.
    EXPECT_EQ(std::make_pair(DWORD(1), DWORD(1)), EditorSel());
    box.Release();
    DestroyWindow(parent);
}

}  // namespace

namespace {

// The back screen's pixels of a rectangle, row by row.
std::vector<WORD> Region(ZGraph* g, const RECT& r) {
    std::vector<WORD> px;
    // The back screen is 16 bits per pixel, so each row is read as WORDs.
    const SPRITE_DATA* d = g->GetBackScreenData();
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) px.push_back(SpriteRow16(d, y)[x]);
    return px;
}

TEST(WndEdit, PasswordDrawsOneStarPerCharacter) {
    Device dev(200, 60);
    HWND parent = MakeRecorder(nullptr);
    ZWndEdit secret, plain;
    for (ZWndEdit* e : {&secret, &plain}) {
        e->SetGraph(dev.graph);
        e->SetColor(0, 0xFFFF, 0x001F, 0);
    }
    // "a", one two-byte character and "b" make 3 characters in 4 bytes, so the password box draws
    // 3 stars, the same as the plain box's "***".
    ASSERT_EQ(0, secret.Create("a\xD6\xD0" "b", WS_CHILD, 0, 0, 100, 14, parent, 1));
    ASSERT_EQ(0, plain.Create("***", WS_CHILD, 0, 30, 100, 14, parent, 2));
    secret.AddState(ZWNDEDIT_PASSWORD);
    dev.graph->ClearBackScreen(0);
    secret.Draw(nullptr);
    plain.Draw(nullptr);
    dev.graph->RenderToBack();
    const std::vector<WORD> stars = Region(dev.graph, RECT{0, 0, 100, 14});
    EXPECT_EQ(Region(dev.graph, RECT{0, 30, 100, 44}), stars);
    // The drawn region must not be all zero, so the equality above cannot pass just because
    // nothing was drawn.
    EXPECT_NE(std::vector<WORD>(stars.size(), 0), stars);
    secret.Release();
    plain.Release();
    DestroyWindow(parent);
}

// A text wider than the box scrolls so the caret at its end shows, and the
// first shown byte starts a character.
TEST(WndEdit, LongTextScrollsToTheCaretOnCharacterBoundaries) {
    Device dev(200, 60);
    HWND parent = MakeRecorder(nullptr);
    ZWndEdit box;
    box.SetGraph(dev.graph);
    std::string text = "ab";
    // 42 bytes in total: "ab" followed by 20 two-byte characters.
    for (int i = 0; i < 20; ++i) text += "\xD6\xD0";
    ASSERT_EQ(0, box.Create(text.c_str(), WS_CHILD, 0, 0, 50, 14, parent, 1));
    Send(box.GetHandle(), WM_SETFOCUS, 0, 0);
    const DWORD end = static_cast<DWORD>(text.size());
    // Moving the caret to the end forces the box to scroll when it next draws.
    SendMessageA(ZWndEdit::GetSharedEditor(), EM_SETSEL, end, end);
    box.Draw(nullptr);
    const LONG first = box.GetFirstShown();
    EXPECT_GT(first, 0);
    // After the 2 bytes of "ab", each character takes 2 bytes, so an even offset from 2 starts a
    // character.
    EXPECT_EQ(0, (first - 2) % 2);  // "ab", then two-byte characters
    // The text shown from that offset fits within the box's 50-pixel width.
    EXPECT_LE(dev.font.GetStringWidth(text.c_str() + first), 50);
    // Back at the start, the text shows from its first character again.
    SendMessageA(ZWndEdit::GetSharedEditor(), EM_SETSEL, 0, 0);
    box.Draw(nullptr);
    EXPECT_EQ(0, box.GetFirstShown());
    box.Release();
    DestroyWindow(parent);
}

TEST(WndCoreHost, VirtualTreeLeavesTheHostWindowAlone) {
    Device dev(64, 64);
    HWND host = MakeRecorder(nullptr);
    SetWindowLongPtrW(host, GWLP_USERDATA, 1234);
    {
        VirtualOstrelWnd root;
        // The virtual root is attached to the existing host window instead of creating a window of
        // its own.
        root.Init(dev.graph, nullptr, 0, 0, 64, 64, host);
        ZWndListBox list;
        list.SetGraph(dev.graph);
        ASSERT_EQ(0, list.Create("", WS_CHILD, 0, 0, 60, 39, host, 1));
        root.AddChild(&list);
        // At the window level the list is a child of host, while in the toolkit's tree its parent
        // is root.
        EXPECT_EQ(host, GetParent(list.GetHandle()));
        EXPECT_EQ(&root, list.GetParent());
    }
    // When root goes out of scope, host stays alive, its user data still reads 1234, and no
    // WM_QUIT is posted.
    EXPECT_TRUE(IsWindow(host));
    EXPECT_EQ(1234, GetWindowLongPtrW(host, GWLP_USERDATA));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    DestroyWindow(host);
}

}  // namespace
