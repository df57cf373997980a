// End to end: a sample table screen (nine-piece background, a draggable
// dialog with buttons, a text box, a list with its scroll bar, a combo box
// and an animation) driven by injected input, with a PNG of the window
// after every step in $OSTREL_SNAPSHOT_DIR (default
// /tmp/ostrel_toolkit_snapshots) for a person to look at.
#include "WndTestUtil.h"

#include "Base/ZTextList.h"
#include "Windows/ZWndBack.h"
#include "Windows/ZWndButton.h"
#include "Windows/ZWndComboBox.h"
#include "Windows/ZWndDlg.h"
#include "Windows/ZWndEdit.h"
#include "Windows/ZWndImageBox.h"
#include "Windows/ZWndListBox.h"
#include "Windows/ZWndScroll.h"
#include "graphics/ZAni.h"
#include "map/ZGameMap.h"
#include "graphics/ZFont.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZSprite.h"
#include "platform/Clock.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace wndtest;

namespace {

// Records every WM_COMMAND the main window receives as a (wParam, lParam) pair; the table chains
// the base entries first, so every other message keeps the base main-window handling.
class SampleMain : public OstrelMainWnd {
public:
    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];
    // Returns 0 after logging, so the test can compare the whole command sequence afterwards.
    int OnCommand(DWORD wParam, DWORD lParam) {
        commands.push_back({wParam, lParam});
        return 0;
    }
    std::vector<std::pair<DWORD, DWORD>> commands;
};
const ZMessageFunc SampleMain::messageEntries[] = {
    ZWND_MSG_BASE(OstrelMainWnd::messageEntries),
    ZWND_MSG(WM_COMMAND, SampleMain, OnCommand),
    ZWND_MSG_END,
};

// A window showing one layer of a tile map.
class MapPanel : public OstrelWnd {
public:
    // Draws nothing until both view and layer are wired up. Otherwise it paints the layer into the
    // back screen over this window's rect, then its children on top.
    void DrawWndItem(RECT*) override {
        if (IsHide() || !view || !layer) return;
        view->Draw(*m_pGraph->GetBackScreen(), *layer, m_rect, 0, 0, 0, 0, false);
        DrawChildren();
    }
    ZGameMapView_Tile* view = nullptr;
    ZGameMapLayer* layer = nullptr;
};

// Fills every pixel of a new w x h R5G6B5 sprite with one colour. The caller owns the sprite and
// releases it through the graph, as the test does at its end.
ZSprite* Solid(ZGraph* g, LONG w, LONG h, WORD colour) {
    ZSprite* s = g->CreateSprite(w, h, OSTREL_COLOR_R5G6B5, 0);
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) SpriteRow16(s->GetData(), y)[x] = colour;
    return s;
}

// An unset or empty variable falls back to the default directory. The mkdir result is ignored, so
// an existing directory is reused.
std::string SnapshotDir() {
    const char* env = std::getenv("OSTREL_SNAPSHOT_DIR");
    std::string dir = env && *env ? env : "/tmp/ostrel_toolkit_snapshots";
    mkdir(dir.c_str(), 0755);
    return dir;
}

TEST(WndSampleScreen, ClickedDraggedAndTypedInto) {
    // Time moves only when the test advances this clock, so animation frames and double-click
    // detection do not depend on how fast the test runs.
    platform::ScopedManualClock clock;
    gfxtest::TempDir tmp;
    const std::string shots = SnapshotDir();
    Device dev(480, 320);
    ZGraph* g = dev.graph;
    ASSERT_NE(nullptr, g);
    // If the font cannot be created, font stays null and the device's test font remains the
    // default.
    HFONT hfont = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "SimSun");
    ZFont* font = hfont ? g->CreateFontW(hfont) : nullptr;
    if (font) g->SetDefaultFont(font);

    // Skins written as files, as a game module ships them.
    ASSERT_TRUE(WriteBmp("frame.bmp", 24, 24, [](int x, int y) -> DWORD {
        // The 24x24 image is three 8-pixel cells per axis. The centre cell is felt. The border
        // cells draw their gold line on their inner side: a top cell at y % 8 == 6, a bottom cell
        // at y % 8 == 1. For example, (10, 6) is gold and (10, 2) is wood.
        const int cx = x / 8, cy = y / 8;
        if (cx == 1 && cy == 1) return ((x + y) % 4 == 0) ? 0x1E6B3A : 0x22753F;  // felt
        const bool edgeLine = (cy != 1 && y % 8 == (cy == 0 ? 6 : 1)) || (cx != 1 && x % 8 == (cx == 0 ? 6 : 1));
        return edgeLine ? 0xD8B45A : 0x5A2E12;  // wood with a gold line
    }));
    std::vector<std::vector<std::string>> nine;
    // Pieces are listed left to right, top to bottom. Each table row is the image name plus the
    // cell's left, top, right, bottom; cell {1, 0} becomes 8 0 16 8.
    const int cells[9][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    for (const auto& c : cells)
        nine.push_back({"frame.bmp", std::to_string(c[0] * 8), std::to_string(c[1] * 8), std::to_string(c[0] * 8 + 8),
                        std::to_string(c[1] * 8 + 8)});
    ASSERT_TRUE(WriteTable("frame.txt", nine));
    ASSERT_TRUE(WriteBmp("dialog.bmp", 230, 190, [](int x, int y) -> DWORD {
        if (x == 0 || y == 0 || x == 229 || y == 189) return 0x303030;
        if (y < 20) return 0x2A4D8F;
        // These regions line up with the edit and list children placed below, once the dialog's
        // offset is added.
        if (x >= 14 && x < 196 && y >= 28 && y < 46) return 0xFFFFFF;   // text field
        if (x >= 14 && x < 196 && y >= 55 && y < 152) return 0xF4F0F4;  // list paper
        return 0xE8E2D0;
    }));
    ASSERT_TRUE(WriteBmp("button.bmp", 80, 96, [](int x, int y) -> DWORD {
        static const DWORD face[4] = {0x3A6FC4, 0x5A8FE4, 0x9A9A9A, 0x244C8C};
        // The strip holds four 24-pixel-high faces stacked vertically; frame picks the face and fy
        // is the row inside it, so each face gets its own one-pixel border.
        const int frame = y / 24, fy = y % 24;
        if (x == 0 || fy == 0 || x == 79 || fy == 23) return 0x102040;
        return face[frame];
    }));

    SampleMain main;
    ASSERT_EQ(0, main.Create("", "", WS_POPUP | WS_VISIBLE, 0, 0, 480, 320, static_cast<OstrelWnd*>(nullptr), 0));
    main.SetGraph(g);
    g->SetHWND(main.GetHandle());
    g->GetRenderRect();
    Send(main.GetHandle(), WM_ACTIVATE, 1, 0);

    ZWndBack_Ex frame(g, "frame.txt");
    // Composes the nine pieces into one sprite the size of the whole window, which becomes the
    // main window's background.
    ASSERT_EQ(0, frame.Update(480, 320));
    RECT whole = {0, 0, 480, 320};
    main.SetBackSprite(frame.GetBackSpr(), whole, false);
    main.AddState(ZWND_STATE_DRAWBACK);

    ZWndDlg dlg;
    dlg.SetGraph(g);
    ASSERT_EQ(0, dlg.Create("", WS_CHILD | WS_VISIBLE, 30, 40, 230, 190, &main, 10));
    ASSERT_EQ(0, dlg.LoadBitmapW("dialog.bmp", false, 0, 0));
    dlg.AddState(ZWNDDLG_DRAGGABLE);
    main.AddChild(&dlg);

    ZWndButton ok, cancel;
    for (ZWndButton* b : {&ok, &cancel}) {
        b->SetGraph(g);
        const bool isOk = b == &ok;
        // Child positions are in main-window coordinates, not dialog-relative: OK at x 45 is 15
        // pixels inside the dialog at x 30, and moves to 105 when the dialog moves 60 to the
        // right.
        ASSERT_EQ(0, b->Create(isOk ? "OK" : "Cancel", WS_CHILD | WS_VISIBLE, isOk ? 45 : 145, 200, 80, 24, &dlg,
                               isOk ? 11 : 12));
        ASSERT_EQ(0, b->LoadBitmapW("button.bmp", false, 0, 0));
        b->AddState(ZWNDBTN_CAPTION);
        b->SetTextColor(0xFFFF);
        dlg.AddChild(b);
    }

    ZWndEdit edit;
    edit.SetGraph(g);
    ASSERT_EQ(0, edit.Create("", WS_CHILD | WS_VISIBLE, 45, 69, 180, 16, &dlg, 13));
    edit.SetColor(0xFFFFFFFF, 0x0000, 0xB5FF, 0);
    dlg.AddChild(&edit);

    ZWndListBox list;
    list.SetGraph(g);
    ASSERT_EQ(0, list.Create("", WS_CHILD | WS_VISIBLE, 45, 96, 180, 95, &dlg, 14));
    list.CreateList(32, 32);
    list.SetColor(0x0000, 0x9DFF);
    list.AddState(ZWNDLIST_CHOOSE);
    list.GetVScroll()->SetDefault();
    list.GetVScroll()->SetColor(0xDEFB, 0x4208);
    // Eight rows are added. The expected top of 2 later means six rows fit on one page of the
    // 95-pixel list.
    for (const char* name : {"Table 1  (3/4)", "Table 2  (4/4)", "Table 3  (0/4)", "Table 4  (2/4)",
                             "Table 5  (1/4)", "Table 6  (4/4)", "Table 7  (0/4)", "Table 8  (3/4)"})
        list.AddString(name);
    dlg.AddChild(&list);

    // The table skin has a white field where the combo box sits.
    frame.GetBackSpr()->_clear(RECT{330, 40, 470, 60}, 0xFFFF);
    ZWndComboBox combo;
    combo.SetGraph(g);
    ASSERT_EQ(0, combo.Create("", WS_CHILD | WS_VISIBLE, 330, 40, 140, 20, &main, 15, 140, 60, false));
    combo.setColor(0x0000);
    combo.CreateList(8, 32);
    for (const char* n : {"Beginner room", "Open room", "Expert room"}) combo.AddString(n);
    combo.GetList()->SetColor(0xFFFF, 0x2A4D);
    main.AddChild(&combo);

    // A small tile map: grass around a pond with a sand shore and stones.
    ASSERT_TRUE(WriteBmp("tiles.bmp", 64, 16, [](int x, int y) -> DWORD {
        // Four 16x16 tiles sit side by side, and tile = x / 16 picks one. The cell values 0 to 3
        // given to SetCell below select grass, water, sand and stone in that order.
        const int tile = x / 16, tx = x % 16;
        switch (tile) {
            case 0: return ((tx * 7 + y * 3) % 11 == 0) ? 0x4FA03A : 0x3C8C2C;  // grass
            case 1: return (y % 5 == 2 && tx % 6 < 3) ? 0x7FB8F0 : 0x2F6FC8;   // water
            case 2: return ((tx + y) % 5 == 0) ? 0xC8AE70 : 0xE0C888;          // sand
            default: return (tx == 0 || y == 0) ? 0x9A9A9A : 0x707070;        // stone
        }
    }));
    // The single sheet covers the whole 64x16 tile image.
    ASSERT_TRUE(WriteTable("sheets.txt", {{"-", "1", "tiles.bmp", "0", "0", "64", "16"}}));
    ASSERT_TRUE(WriteTable("layers.txt", {{"ground", "1", "1"}}));
    ZGameMap map;
    ASSERT_EQ(0, map.LoadLayer("layers.txt"));
    ASSERT_EQ(0, map.Init(8, 6));
    ZGameMapLayer* ground = map.GetLayer(0);
    ASSERT_NE(nullptr, ground);
    for (LONG y = 0; y < 6; ++y)
        for (LONG x = 0; x < 8; ++x) {
            // The pond is x 2 to 5, y 2 to 4, with value 1. The shore ring around it runs x 1 to
            // 6, y 1 to 5, with value 2. Elsewhere a stone (3) goes where (x + y) % 5 == 0, for
            // example (0, 0) and (7, 3); everything else is grass (0).
            const bool pond = x >= 2 && x <= 5 && y >= 2 && y <= 4;
            const bool shore = x >= 1 && x <= 6 && y >= 1 && y <= 5;
            ground->SetCell(x, y, pond ? 1 : shore ? 2 : (x + y) % 5 == 0 ? 3 : 0);
        }
    ZGameMapView_Tile view;
    view.SetGraph(g);
    ASSERT_EQ(0, view.Init("sheets.txt"));
    MapPanel panel;
    panel.SetGraph(g);
    ASSERT_EQ(0, panel.Create("", "", WS_CHILD, 0, 0, 1, 1, &main, 17));
    // 128 x 96 is the 8 x 6 map at 16 pixels per tile, so the map fills the panel exactly.
    panel.SetRect(340, 150, 128, 96);
    panel.view = &view;
    panel.layer = ground;
    main.AddChild(&panel);

    ZSprite* red = Solid(g, 24, 24, 0xF800);
    ZSprite* gold = Solid(g, 24, 24, 0xFEA0);
    ZAni ani;
    ASSERT_EQ(0, ani.Init(2));
    RECT ar = {0, 0, 24, 24};
    ani.SetFrame(0, red, ar, 200, 0);
    ani.SetFrame(1, gold, ar, 200, 1);
    ZWndAniImageBox aniBox;
    aniBox.SetGraph(g);
    // The 24x24 box lies inside the map panel's rectangle.
    ASSERT_EQ(0, aniBox.Create("", WS_CHILD, 392, 194, 24, 24, &main, 16));
    aniBox.SetAni(&ani);
    main.AddChild(&aniBox);

    int step = 0;
    // Each snapshot is numbered in order, for example 00-start.png and 01-ok-pressed.png. After
    // the snapshot the clock moves 250 ms, longer than one 200-ms animation frame.
    auto shot = [&](const char* name) {
        platform::PumpMessages();
        main.Render(nullptr);
        char file[64];
        std::snprintf(file, sizeof file, "/%02d-%s.png", step++, name);
        EXPECT_TRUE(platform::SnapshotWindowPng(main.GetHandle(), shots + file)) << name;
        clock->Advance(250);
    };
    // Coordinates are in the main window's client space; pumping after each injection lets the
    // toolkit handle the event before the next check.
    auto mouse = [](platform::MouseAction a, LONG x, LONG y) {
        platform::InjectMouse(a, POINT{x, y});
        platform::PumpMessages();
    };
    using MA = platform::MouseAction;
    shot("start");

    // Click OK: pushed while held, CLICK to the dialog and the main window.
    mouse(MA::Move, 80, 212);
    mouse(MA::LeftDown, 80, 212);
    EXPECT_NE(0u, ok.GetState() & ZWNDBTN_PUSHED);
    shot("ok-pressed");
    mouse(MA::LeftUp, 80, 212);
    // The main window sees only OK's CLICK with its id 11. No PRESS entry appears here, so the
    // press notification never reaches the main window.
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{11, ZWND_NOTIFY_CLICK}}), main.commands);

    // Drag the dialog by its title bar.
    mouse(MA::Move, 140, 48);
    // The press at y 48 lands in the title bar: the dialog's top is 40 and the bar is its first 20
    // rows. The pointer then moves by (+60, +40).
    mouse(MA::LeftDown, 140, 48);
    mouse(MA::Move, 170, 68);
    mouse(MA::Move, 200, 88);
    mouse(MA::LeftUp, 200, 88);
    // The dialog moves from 30, 40 to 30+60, 40+40 = 90, 80. Its OK button follows, from 45 to
    // 105.
    EXPECT_EQ(90, dlg.GetRect()->left);
    EXPECT_EQ(80, dlg.GetRect()->top);
    EXPECT_EQ(105, ok.GetRect()->left);
    shot("dragged");

    // Type into the text box (moved with the dialog to 105, 109).
    mouse(MA::LeftDown, 110, 115);
    mouse(MA::LeftUp, 110, 115);
    EXPECT_TRUE(edit.IsHolder());
    Send(edit.GetHandle(), WM_TIMER, 1, 0);  // caret shown
    platform::InjectText(u"Hello 你好");
    platform::PumpMessages();
    shot("typed");
    // GetText returns narrow multibyte bytes, not UTF-16: the six ASCII bytes are followed by four
    // bytes for the two characters.
    EXPECT_STREQ("Hello \xC4\xE3\xBA\xC3", edit.GetText());

    // The list scrolled itself to its last page as rows were added. Pick
    // its second visible row, then scroll back up with the bar's first
    // button: the pick stays on the same table.
    const int top = list.GetTop();
    EXPECT_EQ(2, top);
    const LONG rowH = list.GetRowHeight();
    const LONG listTop = list.GetClientArea()->top;
    // The list moved with the dialog to y 136. A point 1.5 rows below its client top falls in
    // visible row 1, which is index 2 + 1 = 3, the fourth table.
    mouse(MA::LeftDown, 130, listTop + rowH + rowH / 2);
    mouse(MA::LeftUp, 130, listTop + rowH + rowH / 2);
    EXPECT_EQ(top + 1, list.GetCur());
    EXPECT_STREQ("Table 4  (2/4)", list.GetCurString());
    shot("list-picked");
    const RECT* bar = list.GetVScroll()->GetRect();
    for (int i = 0; i < 2; ++i) {
        // A point 2 pixels inside the bar's top-left corner hits its first button, and each press
        // raises the top by one row: 2, then 1, then 0.
        mouse(MA::LeftDown, bar->left + 2, bar->top + 2);
        mouse(MA::LeftUp, bar->left + 2, bar->top + 2);
        clock->Advance(1000);  // two presses, not a double click
    }
    EXPECT_EQ(0, list.GetTop());
    // Scrolling changes only the first visible row, not the chosen index.
    EXPECT_STREQ("Table 4  (2/4)", list.GetCurString());
    shot("list-scrolled");

    // Drop the combo and choose the second room.
    mouse(MA::LeftDown, 380, 50);
    mouse(MA::LeftUp, 380, 50);
    EXPECT_TRUE(combo.IsDropped());
    shot("combo-dropped");
    const LONG comboRow = combo.GetList()->GetRowHeight();
    const LONG comboTop = combo.GetList()->GetClientArea()->top;
    // The midpoint of the dropped list's second row picks index 1. The selection closes the list.
    mouse(MA::Move, 380, comboTop + comboRow + comboRow / 2);
    mouse(MA::LeftDown, 380, comboTop + comboRow + comboRow / 2);
    mouse(MA::LeftUp, 380, comboTop + comboRow + comboRow / 2);
    EXPECT_STREQ("Open room", combo.GetString());
    EXPECT_FALSE(combo.IsDropped());
    shot("combo-chosen");

    // Pixels: the frame's wood in the corner, felt in the middle, the
    // dialog's title bar where it was dragged to.
    HDC dc = GetDC(main.GetHandle());
    // (2, 2) is in the wood of the top-left frame cell, away from the gold line. (200, 295) is
    // inside the composed felt and clear of every child. (150, 88) is 8 rows into the dragged
    // dialog's blue title bar.
    const COLORREF corner = GetPixel(dc, 2, 2);
    const COLORREF felt = GetPixel(dc, 200, 295);
    const COLORREF title = GetPixel(dc, 150, 88);
    ReleaseDC(main.GetHandle(), dc);
    EXPECT_GT(GetRValue(corner), GetBValue(corner));
    EXPECT_GT(GetGValue(felt), GetRValue(felt));
    EXPECT_GT(GetBValue(title), GetRValue(title));

    // Detaches the animation before its frame sprites are released below.
    aniBox.SetAni(nullptr);
    for (ZSprite* s : {red, gold}) {
        ZSprite* p = s;
        g->ReleaseZSprite(p);
    }
    edit.Release();
    if (font) {
        // Restores the device's test font as the default before the created font is released, so
        // the graph never keeps a released default font.
        g->SetDefaultFont(&dev.font);
        g->ReleaseZFont(font);
    }
    if (hfont) DeleteObject(hfont);
}

}  // namespace
