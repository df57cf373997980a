// Buttons, image boxes, sub-dialogs, backgrounds and scroll bars.
#include "WndTestUtil.h"

#include "Windows/ZWndBack.h"
#include "Windows/ZWndButton.h"
#include "Windows/ZWndDlg.h"
#include "Windows/ZWndImageBox.h"
#include "Windows/ZWndScroll.h"
#include "graphics/ZSprite.h"

using namespace wndtest;

namespace {

// A grandparent window, a parent window inside it, the button inside that.
struct ButtonRig {
    // Builds a recorder popup (grand), a recorder child of it (parent), and button id 7 at 10, 10
    // (20x10) in parent. Clearing the shared log drops anything that creation itself produced.
    explicit ButtonRig(Device& dev) {
        grand = MakeRecorder(nullptr);
        parent = MakeRecorder(grand);
        button.SetGraph(dev.graph);
        EXPECT_EQ(0, button.Create("ok", WS_CHILD | WS_VISIBLE, 10, 10, 20, 10, parent, 7));
        Recorded().clear();
    }
    // The button is released first. Destroying grand then also destroys its child window parent,
    // as Win32 destroys child windows.
    ~ButtonRig() {
        button.Release();
        DestroyWindow(grand);
    }
    HWND grand = nullptr;
    HWND parent = nullptr;
    ZWndButton button;
};

// Each case sends its messages at (12, 12), inside the button, to a fresh rig. It then compares,
// in order, the WM_COMMAND entries that parent (P) and grandparent (G) received. wParam is always
// the button id 7 and lParam is the notification.
TEST(WndButton, MouseSequencesAgainstNotifications) {
    Device dev(64, 64);
    enum Target { P, G };
    struct Case {
        const char* name;
        std::vector<UINT> messages;
        std::vector<std::pair<Target, DWORD>> expected;
    } cases[] = {
        {"left then right presses once, left release clicks",
         {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONUP},
         {{P, ZWND_NOTIFY_PRESS}, {P, ZWND_NOTIFY_CLICK}, {G, ZWND_NOTIFY_CLICK}}},
        {"right then left", {WM_RBUTTONDOWN, WM_LBUTTONDOWN}, {{P, ZWND_NOTIFY_PRESS}}},
        {"release without press reaches only the grandparent", {WM_LBUTTONUP}, {{G, ZWND_NOTIFY_CLICK}}},
        {"right release without press", {WM_RBUTTONUP}, {{P, ZWND_NOTIFY_RCLICK}}},
        {"double click then release", {WM_LBUTTONDBLCLK, WM_LBUTTONUP}, {{G, ZWND_NOTIFY_CLICK}}},
        {"plain click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {{P, ZWND_NOTIFY_CLICK}, {G, ZWND_NOTIFY_CLICK}}},
    };
    for (const Case& c : cases) {
        ButtonRig rig(dev);
        for (UINT m : c.messages) Send(rig.button.GetHandle(), m, 0, Pt(12, 12));
        std::vector<Posted> expected;
        for (const auto& e : c.expected)
            expected.push_back({e.first == P ? rig.parent : rig.grand, WM_COMMAND, 7, static_cast<LPARAM>(e.second)});
        EXPECT_EQ(expected, Recorded()) << c.name;
    }
    ButtonRig rig(dev);
    // A disabled button sends nothing for a full press and release.
    rig.button.Disable();
    Send(rig.button.GetHandle(), WM_LBUTTONDOWN, 0, 0);
    Send(rig.button.GetHandle(), WM_LBUTTONUP, 0, 0);
    EXPECT_TRUE(Recorded().empty());
}

// The button rect is 10x10 but its sprite is 4x2, and its left two columns are keyed. Only
// (12..13, 10..11) hits the button. A miss goes to below, the full-size sibling added after it.
TEST(WndButton, KeyedButtonMissesTransparentPixelsAndTheClickFallsThrough) {
    Device dev(64, 64);
    // 4x8 strip of four 4x2 frames; the left half of every frame is keyed (0).
    ZSprite* strip = dev.graph->CreateSprite(4, 8, OSTREL_COLOR_R5G6B5, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) SpriteRow16(strip->GetData(), y)[x] = x < 2 ? 0 : 0xF800;
    std::vector<std::string> log;
    OstrelWnd root;
    ASSERT_EQ(0, root.Create("", "", WS_POPUP, 0, 0, 64, 64, static_cast<OstrelWnd*>(nullptr), 0));
    ZWndButton button;
    button.SetGraph(dev.graph);
    // The button occupies 10 to 20 on both axes, but hits are limited further by the sprite's
    // shape.
    ASSERT_EQ(0, button.Create("", WS_CHILD, 10, 10, 10, 10, &root, 1));  // rect wider than the sprite
    for (int i = 0; i < 4; ++i) {
        RECT r = {0, i * 2, 4, i * 2 + 2};
        // Each of the four states gets one 4x2 frame of the strip, rows i*2 and i*2 + 1, with
        // keying enabled by the last argument.
        button.SetSprite(strip, i, r, true);
    }
    Probe below(&log, "below");
    ASSERT_EQ(0, below.Create("", "", WS_CHILD, 0, 0, 64, 64, &root, 2));
    root.AddChild(&button);
    root.AddChild(&below);
    struct Case {
        LONG x, y;
        bool buttonHit;
    } cases[] = {{12, 10, true}, {10, 10, false}, {15, 10, false}, {12, 12, false}, {13, 11, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.buttonHit, button.IsIn(c.x, c.y)) << c.x << "," << c.y;
        log.clear();
        Send(root.GetHandle(), WM_LBUTTONDOWN, 0, Pt(c.x, c.y));
        EXPECT_EQ(c.buttonHit ? std::vector<std::string>{} : std::vector<std::string>{"below:down"}, log);
        // Each press is paired with a release, so no case leaves the button held for the next.
        Send(button.GetHandle(), WM_LBUTTONUP, 0, Pt(c.x, c.y));
    }
    dev.graph->ReleaseZSprite(strip);
}

// Rows are found by name in any order. normal, select, disable and push fill sprite slots 0 to 3;
// the order is shown by each slot's source left edge.
TEST(WndButton, LoadButtonReadsRowsByNameAndRefusesBadTables) {
    gfxtest::TempDir dir;
    Device dev(64, 64);
    // 8x2 image: columns 0-1 red, 2-3 green, 4-5 blue, 6-7 white.
    ASSERT_TRUE(WriteBmp("b.bmp", 8, 2, [](int x, int) {
        static const DWORD c[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        return c[x / 2];
    }));
    ASSERT_TRUE(WriteTable("ok.txt", {{"push", "b.bmp", "2", "0", "4", "2"},
                                      {"normal", "b.bmp", "0", "0", "2", "2"},
                                      {"disable", "b.bmp", "6", "0", "8", "2"},
                                      {"select", "b.bmp", "4", "0", "6", "2"}}));
    ASSERT_TRUE(WriteTable("short.txt", {{"normal", "b.bmp", "0", "0", "2", "2"}, {"push", "b.bmp", "2", "0"}}));
    ASSERT_TRUE(WriteTable("missing.txt", {{"normal", "b.bmp", "0", "0", "2", "2"},
                                           {"push", "b.bmp", "2", "0", "4", "2"},
                                           {"select", "b.bmp", "4", "0", "6", "2"}}));
    ASSERT_TRUE(WriteTable("word.txt", {{"normal", "b.bmp", "0", "x", "2", "2"},
                                        {"push", "b.bmp", "2", "0", "4", "2"},
                                        {"select", "b.bmp", "4", "0", "6", "2"},
                                        {"disable", "b.bmp", "6", "0", "8", "2"}}));
    ASSERT_TRUE(WriteTable("noimage.txt", {{"normal", "none.bmp", "0", "0", "2", "2"},
                                           {"push", "b.bmp", "2", "0", "4", "2"},
                                           {"select", "b.bmp", "4", "0", "6", "2"},
                                           {"disable", "b.bmp", "6", "0", "8", "2"}}));
    HWND host = MakeRecorder(nullptr);
    VirtualOstrelWnd root;
    root.Init(dev.graph, nullptr, 0, 0, 64, 64, host);
    // Only left and top are used: the width comes from the sprite piece, so right becomes 5 + 2 =
    // 7.
    const RECT pos = {5, 6, 0, 0};
    {
        ZWndButton b;
        ASSERT_EQ(0, Ostrel3::LoadButton(b, "ok.txt", dev.graph, 1, false, "b", WS_CHILD, pos, host, root, 3,
                                         WM_COMMAND));
        EXPECT_NE(nullptr, b.GetHandle());
        EXPECT_EQ(7, b.GetRect()->right);
        EXPECT_EQ(0, b.GetSprite(0)->GetRect().left);  // normal
        EXPECT_EQ(4, b.GetSprite(1)->GetRect().left);  // select
        EXPECT_EQ(6, b.GetSprite(2)->GetRect().left);  // disable
        EXPECT_EQ(2, b.GetSprite(3)->GetRect().left);  // push
    }
    // The button went out of scope above, and the root then has no children left.
    EXPECT_TRUE(root.GetChildren().empty());
    // short has a row with too few cells; missing lacks the disable row; word has a non-numeric
    // cell; noimage names an absent image; absent.txt does not exist. Each returns ZFAIL and
    // creates no window.
    for (const char* bad : {"short.txt", "missing.txt", "word.txt", "noimage.txt", "absent.txt"}) {
        ZWndButton b;
        EXPECT_EQ(ZFAIL, Ostrel3::LoadButton(b, bad, dev.graph, 1, false, "b", WS_CHILD, pos, host, root, 3,
                                             WM_COMMAND))
            << bad;
        EXPECT_EQ(nullptr, b.GetHandle()) << bad;
    }
    root.Release();
    DestroyWindow(host);
}

// Nine solid pieces of a 9x3 image (piece i = columns i) composed with
// some pieces absent.
TEST(WndBack, NinePieceUpdateWithAbsentPieces) {
    // Piece i of the 18x2 image is columns 2i to 2i+1 in one solid colour that differs per piece.
    // A "null" row marks that piece as absent.
    gfxtest::TempDir dir;
    Device dev(64, 64);
    ASSERT_TRUE(WriteBmp("p.bmp", 18, 2, [](int x, int) { return 0x100000u * static_cast<DWORD>(1 + x / 2) + 0x40; }));
    auto row = [](int i) {
        return std::vector<std::string>{"p.bmp", std::to_string(i * 2), "0", std::to_string(i * 2 + 2), "2"};
    };
    auto null = std::vector<std::string>{"null", "0", "0", "0", "0"};
    struct Case {
        const char* name;
        std::vector<bool> present;
        // Expected piece at a column/row class (0 left/top, 1 middle, 2 right/bottom), -1 for empty.
        int expect[3][3];
    } cases[] = {
        {"all", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}},
        {"only middle tiles everything", {0, 0, 0, 0, 1, 0, 0, 0, 0}, {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}},
        {"no corners: edges run to the borders", {0, 1, 0, 1, 1, 1, 0, 1, 0}, {{1, 1, 1}, {3, 4, 5}, {7, 7, 7}}},
        {"no middle", {1, 1, 1, 1, 0, 1, 1, 1, 1}, {{0, 1, 2}, {3, -1, 5}, {6, 7, 8}}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < 9; ++i) rows.push_back(c.present[static_cast<size_t>(i)] ? row(i) : null);
        ASSERT_TRUE(WriteTable("nine.txt", rows));
        ZWndBack_Ex back(dev.graph, "nine.txt");
        // At 9x7 the corners are 2x2. Columns split into x < 2, 2 to 6 and x >= 7; rows split into
        // y < 2, 2 to 4 and y >= 5. The expected colour is read from pixel (0, 0) of the piece, or
        // 0 where none is drawn.
        ASSERT_EQ(0, back.Update(9, 7)) << c.name;
        ZSprite* s = back.GetBackSpr();
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const int col = x < 2 ? 0 : x >= 7 ? 2 : 1;
                const int rw = y < 2 ? 0 : y >= 5 ? 2 : 1;
                const int piece = c.expect[rw][col];
                const WORD want = piece < 0 ? 0 : Pixel(back.GetPiece(piece), 0, 0);
                EXPECT_EQ(want, Pixel(s, x, y)) << c.name << " at " << x << "," << y;
            }
    }
    // The third row's rect is zero wide (4 to 4).
    ASSERT_TRUE(WriteTable("bad.txt", {row(0), row(1), {"p.bmp", "4", "0", "4", "2"}}));
    ZWndBack_Ex bad(dev.graph, nullptr);
    EXPECT_EQ(ZFAIL, bad.Load("bad.txt"));
    std::vector<std::vector<std::string>> zero(9, row(0));
    zero[3] = {"p.bmp", "4", "0", "4", "2"};
    ASSERT_TRUE(WriteTable("zero.txt", zero));
    // Piece 3 of the nine is zero wide; loading fails there, but pieces read before it stay
    // loaded.
    EXPECT_EQ(ZFAIL, bad.Load("zero.txt"));
    EXPECT_NE(nullptr, bad.GetPiece(2));  // read before the bad row, kept
}

// Dialog at 20, 20 (60x40), with a child at 30, 30 (10x10). A press on the dialog outside the
// child captures the pointer. Every move then shifts the whole subtree by the pointer's offset
// from the press.
TEST(WndDlg, DragMovesTheSubtreeAndStopsOnReleaseOrLeave) {
    Device dev(200, 200);
    OstrelWnd root;
    ASSERT_EQ(0, root.Create("", "", WS_POPUP, 0, 0, 200, 200, static_cast<OstrelWnd*>(nullptr), 0));
    ZWndDlg dlg;
    dlg.SetGraph(dev.graph);
    ASSERT_EQ(0, dlg.Create("", WS_CHILD, 20, 20, 60, 40, &root, 1));
    dlg.AddState(ZWNDDLG_DRAGGABLE);
    root.AddChild(&dlg);
    ZWndButton child;
    child.SetGraph(dev.graph);
    ASSERT_EQ(0, child.Create("", WS_CHILD, 30, 30, 10, 10, dlg.GetHandle(), 2));
    dlg.AddChild(&child);
    HWND r = root.GetHandle();
    Send(r, WM_LBUTTONDOWN, MK_LBUTTON, Pt(60, 50));
    EXPECT_EQ(&dlg, root.GetCaptureChild());
    Send(r, WM_MOUSEMOVE, MK_LBUTTON, Pt(70, 55));
    Send(r, WM_MOUSEMOVE, MK_LBUTTON, Pt(150, 150));  // far outside: captured, still dragging
    // From the press at (60, 50) to (150, 150) is (+90, +100). The dialog goes to 110, and the
    // child to 120, 130.
    EXPECT_EQ(110, dlg.GetRect()->left);
    EXPECT_EQ(120, child.GetRect()->left);
    EXPECT_EQ(130, child.GetRect()->top);
    Send(r, WM_LBUTTONUP, 0, Pt(150, 150));
    EXPECT_EQ(nullptr, root.GetCaptureChild());
    Send(r, WM_MOUSEMOVE, 0, Pt(160, 160));
    EXPECT_EQ(110, dlg.GetRect()->left);
    // A press on the child only focuses the dialog.
    Send(r, WM_LBUTTONDOWN, MK_LBUTTON, Pt(122, 132));
    EXPECT_EQ(nullptr, root.GetCaptureChild());
    EXPECT_EQ(&dlg, root.GetFocusChild());
    // A leave ends a drag too.
    Send(r, WM_LBUTTONDOWN, MK_LBUTTON, Pt(112, 142));
    EXPECT_EQ(&dlg, root.GetCaptureChild());
    Send(dlg.GetHandle(), WM_ZWND_MOUSELEAVE, 0, 0);
    EXPECT_EQ(nullptr, root.GetCaptureChild());
    EXPECT_EQ(0u, dlg.GetState() & ZWNDDLG_DRAGGING);
}

// One shared list of the URLs handed to the opener; each case clears it.
std::vector<std::string>& Opened() {
    static std::vector<std::string> v;
    return v;
}
// Records the URL and reports success, so the list shows exactly what the image box asked to open.
bool RecordOpen(const char* url) {
    Opened().push_back(url);
    return true;
}

TEST(WndImageBox, ClickNotifiesThenOpensOnlyWebAddresses) {
    Device dev(64, 64);
    ZWndSetUrlOpener(RecordOpen);
    HWND parent = MakeRecorder(nullptr);
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {{"https://example.test/a", true}, {"http://x.test", true}, {"file:///etc/passwd", false},
                 {"/usr/bin/xterm", false},       {"HTTP://X.TEST/", true}, {"http://a\nb", false}};
    for (const Case& c : cases) {
        Opened().clear();
        Recorded().clear();
        ZWndImageBox box;
        box.SetGraph(dev.graph);
        ASSERT_EQ(0, box.Create("", WS_POPUP, 0, 0, 10, 10, static_cast<OstrelWnd*>(nullptr), 5));
        box.AddState(ZWNDIMG_CLICK);
        box.SetURL(c.url);
        Send(box.GetHandle(), WM_MOUSEMOVE, 0, Pt(1, 1));
        // The hand cursor shows on hover for every URL, even ones that will not be opened.
        EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), platform::CurrentCursor()) << c.url;
        Send(box.GetHandle(), WM_LBUTTONDOWN, 0, Pt(1, 1));
        // In these cases http and https open, with the scheme in any letter case. A file scheme, a
        // bare path and an address containing a newline do not open.
        EXPECT_EQ(c.opened ? 1u : 0u, Opened().size()) << c.url;
    }
    std::string longUrl = "http://" + std::string(400, 'a');
    ZWndImageBox box;
    box.SetURL(longUrl.c_str());
    // A 407-character URL is cut to 255 characters.
    EXPECT_EQ(255u, std::string(box.GetURL()).size());
    // Stretching without an image leaves the box empty instead of failing.
    box.SetGraph(dev.graph);
    box.AddState(ZWNDIMG_STRETCH);
    box.ChangeSize(20, 20);
    EXPECT_EQ(0, box.GetSprWidth());
    // Clears the opener so later tests do not record into this list.
    ZWndSetUrlOpener(nullptr);
    DestroyWindow(parent);
}

// A vertical bar 10 x 100, blocks and thumb 10: maximum 70, area 140.
TEST(WndScroll, PressesAgainstPositionCodeAndParam) {
    Device dev(64, 200);
    HWND parent = MakeRecorder(nullptr);
    struct Case {
        const char* name;
        LONG length;
        LONG startPos;
        LONG y;
        LONG pos;
        std::vector<std::pair<WPARAM, LPARAM>> sent;
    } cases[] = {
        {"second button", 100, 0, 95, 1, {{SB_LINEDOWN, 1}}},
        {"second button at the end", 100, 70, 95, 70, {}},
        {"first button at 0", 100, 0, 5, 0, {}},
        {"first button", 100, 5, 5, 4, {{SB_LINEUP, 1}}},
        {"thumb starts a drag", 100, 0, 15, 0, {}},
        {"track near the end", 100, 0, 85, 70, {{SB_BOTTOM, 0}}},
        {"track", 100, 0, 40, 30, {{SB_THUMBPOSITION, 60}}},
        {"no track length", 25, 0, 12, 0, {}},
    };
    for (const Case& c : cases) {
        Recorded().clear();
        ZWndScroll bar;
        bar.SetGraph(dev.graph);
        bar.SetVertical(true);
        ASSERT_EQ(0, bar.Create("", WS_CHILD, 0, 0, 10, c.length, parent, 1));
        bar.SetBlockSize(10, 10);
        bar.SetArea(140);
        bar.SetPos(c.startPos);
        Send(bar.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, c.y));
        EXPECT_EQ(c.pos, bar.GetPos()) << c.name;
        std::vector<Posted> expected;
        for (const auto& s : c.sent) expected.push_back({parent, WM_VSCROLL, s.first, s.second});
        EXPECT_EQ(expected, Recorded()) << c.name;
    }
    // Dragging the thumb.
    Recorded().clear();
    ZWndScroll bar;
    bar.SetGraph(dev.graph);
    bar.SetVertical(true);
    ASSERT_EQ(0, bar.Create("", WS_CHILD, 0, 0, 10, 100, parent, 1));
    bar.SetBlockSize(10, 10);
    bar.SetArea(140);
    Send(bar.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(5, 15));
    // The dragged position also follows y - 10: y 45 gives 35 (parameter 70), and y 99 clamps to
    // 70 (parameter 140).
    Send(bar.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, Pt(5, 45));
    EXPECT_EQ(35, bar.GetPos());
    Send(bar.GetHandle(), WM_MOUSEMOVE, MK_LBUTTON, Pt(5, 99));
    EXPECT_EQ(70, bar.GetPos());
    EXPECT_EQ((std::vector<Posted>{{parent, WM_VSCROLL, SB_THUMBPOSITION, 70},
                                   {parent, WM_VSCROLL, SB_THUMBPOSITION, 140}}),
              Recorded());
    // A horizontal bar's sprite sizes are measured along the bar.
    ZSprite* skin = dev.graph->CreateSprite(30, 8, OSTREL_COLOR_R5G6B5, 0);
    ZWndScroll h;
    h.SetGraph(dev.graph);
    ASSERT_EQ(0, h.Create("", WS_CHILD, 0, 0, 100, 8, parent, 2));
    RECT button = {0, 0, 12, 8}, thumb = {12, 0, 18, 8};
    h.SetSprite(skin, 2, button, false);
    h.SetSprite(skin, 1, thumb, false);
    // Sizes are taken along the bar: two 12-wide buttons and a 6-wide thumb leave 100 - 24 - 6 =
    // 70, not a value from the sprites' height of 8.
    EXPECT_EQ(100 - 24 - 6, h.GetMax());
    h.Release();
    dev.graph->ReleaseZSprite(skin);
    DestroyWindow(parent);
}

}  // namespace
