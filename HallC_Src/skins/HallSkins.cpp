// Draws the lobby shell's own skin pictures into the installation folder at
// build time: the experience bar and its level strip (levelprocess.bmp and
// levelchar.bmp of the folder WinMain), the member badges (bitmap resource
// 142), the main frame's skin ("WinMain\WndMain.ini": title bar, status
// bar, site logo, caption buttons and tabs, drawn from the table of button
// rows below) and the program's icon (icon resource 133); PaneSkins.cpp
// draws the main pane's pictures and DialogSkins.cpp the login and service
// dialogs'. Magenta 0xFF00FF is the colour key.
//
// Usage: hall_skins <installation folder>
#include "GameFrameSkins.h"
#include "SkinPicture.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace hallskins {
bool WritePaneSkins(const std::filesystem::path& root);
bool WriteDialogSkins(const std::filesystem::path& root);
bool WriteChatSkins(const std::filesystem::path& root);
bool WriteChatPanelSkins(const std::filesystem::path& root);
}

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;
using skintools::WriteBytes;

// 5 x 7 glyphs, one row per string, '#' set.
const char* const kDigits[10][7] = {
    {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
    {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
    {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
    {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
    {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
    {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
    {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
    {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
    {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
    {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},
};
const char* const kLetterL[7] = {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"};
const char* const kLetterG[7] = {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ### "};
const char* const kLetterV[7] = {"     ", "     ", "#   #", "#   #", "#   #", " # # ", "  #  "};

void Glyph(Picture& p, const char* const rows[7], int x, int y, uint32_t colour) {
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (rows[r][c] == '#') p.Set(x + c, y + r, colour);
}

// The bar: the empty bar in x 0-215, the full bar in x 216-431, 10 high.
Picture LevelProcess() {
    Picture p(432, 10, Rgb(96, 96, 96));
    p.Fill(1, 1, 215, 9, Rgb(226, 226, 226));
    p.Fill(217, 1, 431, 9, Rgb(64, 168, 76));
    p.Fill(217, 1, 431, 3, Rgb(150, 214, 156));
    return p;
}

// Digits 0-9 as 7-pixel cells in x 0-69, then the label "Lv".
Picture LevelChars() {
    Picture p(70 + 16, 10, kKey);
    const uint32_t ink = Rgb(10, 40, 100);
    for (int d = 0; d < 10; ++d) Glyph(p, kDigits[d], d * 7 + 1, 1, ink);
    Glyph(p, kLetterL, 72, 1, ink);
    Glyph(p, kLetterV, 78, 1, ink);
    return p;
}

// Ten 16-pixel badges. Cells 0-7, the member types 1-8: a diamond in the
// type's colour. The user lists draw two more from the same strip: cell 8
// (x 128) marks a game master, a round red seal with a gold "G"; cell 9
// (x 144), a teal square with a white "V", is part of the strip's layout
// but no user selects it (the rights field's top byte is the level).

Picture Badges() {
    const uint32_t colours[8] = {Rgb(120, 160, 220), Rgb(60, 170, 90),  Rgb(230, 150, 30), Rgb(60, 200, 230),
                                 Rgb(200, 40, 40),   Rgb(240, 120, 180), Rgb(180, 90, 200), Rgb(250, 210, 40)};
    Picture p(160, 16, kKey);
    for (int cell = 0; cell < 8; ++cell)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int d = std::abs(x - 7) + std::abs(y - 7);
                if (d <= 6) p.Set(cell * 16 + x, y, d == 6 ? Rgb(60, 60, 60) : colours[cell]);
            }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            const int d2 = dx * dx + dy * dy;
            if (d2 <= 14 * 14) p.Set(128 + x, y, d2 > 12 * 12 ? Rgb(90, 10, 10) : Rgb(190, 20, 20));
        }
    Glyph(p, kLetterG, 128 + 5, 4, Rgb(255, 200, 0));
    p.Fill(144 + 1, 1, 144 + 15, 15, Rgb(20, 70, 70));
    p.Fill(144 + 2, 2, 144 + 14, 14, Rgb(0, 150, 140));
    Glyph(p, kLetterV, 144 + 5, 3, Rgb(255, 255, 255));
    return p;
}

// ---- the main frame ---------------------------------------------------------------

// The title bar: 72 high (logo, caption buttons and advertisement inside),
// caps [0, 40) and [60, 100) with rounded top corners, the middle stretched.
Picture FrameTitle() {
    Picture p(100, 72, 0);
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 100; ++x) p.Set(x, y, Mix(Rgb(118, 170, 236), Rgb(36, 92, 172), y * 255 / 71));
    for (int y = 68; y < 72; ++y)
        for (int x = 0; x < 100; ++x) p.Set(x, y, Rgb(26, 70, 140));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4 - i; ++j) {
            p.Set(j, i, kKey);
            p.Set(99 - j, i, kKey);
        }
    return p;
}

// The status bar: 28 high, B1 20 and B2 100 (the middle stretches).
Picture StatusBar() {
    Picture p(120, 28, 0);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 120; ++x) p.Set(x, y, Mix(Rgb(214, 228, 246), Rgb(160, 190, 228), y * 255 / 27));
    for (int x = 0; x < 120; ++x) p.Set(x, 0, Rgb(90, 130, 190));
    for (int y = 4; y < 24; ++y) {
        p.Set(18, y, Rgb(120, 150, 200));
        p.Set(101, y, Rgb(120, 150, 200));
    }
    return p;
}

// The site logo: a card-suit badge and the "K" of the lobby on magenta.
Picture SiteLogo() {
    Picture p(180, 62, kKey);
    for (int y = 4; y < 58; ++y)
        for (int x = 6; x < 60; ++x) {
            const int dx = x - 33, dy = y - 31;
            if (dx * dx + dy * dy <= 26 * 26) p.Set(x, y, Mix(Rgb(255, 214, 90), Rgb(232, 140, 20), (y - 4) * 255 / 54));
        }
    // A spade in the disc.
    for (int y = 14; y < 42; ++y)
        for (int x = 18; x < 50; ++x) {
            const int dx = std::abs(x - 33), dy = y - 14;
            const bool top = dy < 18 && dx <= dy * 3 / 4 + 2;
            const bool lobes = dy >= 12 && dy < 24 && ((x - 27) * (x - 27) + (y - 30) * (y - 30) <= 36 ||
                                                       (x - 39) * (x - 39) + (y - 30) * (y - 30) <= 36);
            const bool stem = dx <= 1 && dy >= 20 && dy < 27;
            const bool foot = dy >= 26 && dx <= 5;
            if (top || lobes || stem || foot) p.Set(x, y, Rgb(40, 40, 60));
        }
    // Three bars beside it, the lobby's name plate.
    p.Fill(70, 18, 170, 24, Rgb(255, 255, 255));
    p.Fill(70, 30, 150, 35, Rgb(210, 228, 250));
    p.Fill(70, 41, 130, 45, Rgb(210, 228, 250));
    return p;
}

// The program's icon (icon resource 133, the frame's and the tray's): the
// site logo's gold disc and dark spade at 32 x 32, the corners clear.
Picture AppIcon() {
    Picture p(32, 32, kKey);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = 2 * x - 31, dy = 2 * y - 31;  // half pixels from the centre
            const int d2 = dx * dx + dy * dy;
            if (d2 > 31 * 31) continue;
            p.Set(x, y, d2 > 28 * 28 ? Rgb(176, 96, 10) : Mix(Rgb(255, 214, 90), Rgb(232, 140, 20), y * 255 / 31));
        }
    const uint32_t ink = Rgb(40, 40, 60);
    for (int y = 6; y < 27; ++y)
        for (int x = 6; x < 26; ++x) {
            const int dx = std::abs(2 * x - 31), dy = y - 6;  // dx in half pixels
            const bool top = dy < 11 && dx <= dy * 3 / 2 + 2;
            const bool lobes = dy >= 8 && dy < 16 &&
                               ((2 * x - 24) * (2 * x - 24) + (2 * y - 33) * (2 * y - 33) <= 64 ||
                                (2 * x - 38) * (2 * x - 38) + (2 * y - 33) * (2 * y - 33) <= 64);
            const bool stem = dx <= 1 && dy >= 12 && dy < 18;
            const bool foot = dy >= 17 && dy < 20 && dx <= 7;
            if (top || lobes || stem || foot) p.Set(x, y, ink);
        }
    return p;
}

// 9 x 9 pictograms of the caption buttons, '#' set.
const char* const kHome[9] = {"    #    ", "   ###   ", "  #####  ", " ####### ", "#########",
                              " ##   ## ", " ## # ## ", " ## # ## ", " ####### "};
const char* const kPerson[9] = {"   ###   ", "  #####  ", "  #####  ", "   ###   ", "         ",
                                " ####### ", "#########", "#########", "#########"};
const char* const kCoin[9] = {"  #####  ", " ##   ## ", "##  #  ##", "## ### ##", "##  #  ##",
                              "## ### ##", "##  #  ##", " ##   ## ", "  #####  "};
const char* const kBubble[9] = {" ####### ", "#########", "#       #", "# ## ## #", "#       #",
                                "#########", " ####### ", "  ##     ", "  #      "};
const char* const kDoor[9] = {"######   ", "#    #   ", "#    # # ", "#  # ### ", "#    ####",
                              "#    # # ", "#    #   ", "#    #   ", "######   "};
const char* const kPalette[9] = {"  #####  ", " #     # ", "# ## #  #", "#      ##", "# #   ## ",
                                 "#   ##   ", "#  #     ", " #  #    ", "  ##     "};

struct ButtonRow {
    const char* file;
    int cellWidth, cellHeight;
    uint32_t face;
    const char* const* pictogram;  // null: a plain tab face
};

// A strip of four cells (normal, over, pressed, disabled): a rounded face
// shaded from light to `face`, the pictogram in white at the centre.
Picture ButtonStrip(const ButtonRow& row) {
    const int w = row.cellWidth, h = row.cellHeight;
    Picture p(w * 4, h, kKey);
    const uint32_t faces[4] = {row.face, Mix(row.face, Rgb(255, 255, 255), 70), Mix(row.face, 0, 60),
                               Rgb(170, 170, 170)};
    for (int i = 0; i < 4; ++i) {
        const int ox = i * w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool corner = (x < 2 || x >= w - 2) && (y < 2 || y >= h - 2) &&
                                    !((x == 1 || x == w - 2) && (y == 1 || y == h - 2));
                if (corner) continue;
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                p.Set(ox + x, y, edge ? Mix(faces[i], 0, 90) : Mix(Mix(faces[i], Rgb(255, 255, 255), 110), faces[i], y * 255 / (h - 1)));
            }
        if (!row.pictogram) continue;
        const int px = ox + (w - 9) / 2 + (i == 2 ? 1 : 0), py = (h - 9) / 2 + (i == 2 ? 1 : 0);
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 9; ++c)
                if (row.pictogram[r][c] == '#') p.Set(px + c, py + r, i == 3 ? Rgb(220, 220, 220) : Rgb(255, 255, 255));
    }
    return p;
}

const ButtonRow kFrameButtons[] = {
    {"btn_changeskin.bmp", 18, 18, Rgb(150, 90, 200), kPalette},
    {"btn_webmain.bmp", 30, 26, Rgb(40, 150, 90), kHome},
    {"btn_extend.bmp", 30, 26, Rgb(230, 140, 30), kPerson},
    {"btn_fillmoney.bmp", 30, 26, Rgb(220, 170, 20), kCoin},
    {"btn_bbs.bmp", 30, 26, Rgb(40, 130, 210), kBubble},
    {"btn_exit.bmp", 30, 26, Rgb(200, 60, 50), kDoor},
    {"btn_selectmodule.bmp", 90, 22, Rgb(250, 250, 250), nullptr},
    {"btn_unselectmodule.bmp", 90, 22, Rgb(176, 196, 222), nullptr},
};

const char kWndMainIni[] =
    "[GeneralInfo]\r\n"
    "TitlePath=WinMain\\title.bmp\r\n"
    "FramePath=common\\frame.bmp\r\n"
    "IsTitleRect=1\r\n"
    "T1=40\r\n"
    "T2=60\r\n"
    "IsButtonCloseExist=1\r\n"
    "IsButtonMaxExist=1\r\n"
    "IsButtonMinExist=1\r\n"
    "ButtonClosePath=common\\close.bmp\r\n"
    "ButtonMaxPath=common\\max.bmp\r\n"
    "ButtonMinPath=common\\min.bmp\r\n"
    "ButtonRstPath=common\\restore.bmp\r\n"
    "B1=20\r\n"
    "B2=100\r\n";

bool WriteFrameSkin(const std::filesystem::path& root) {
    const std::filesystem::path dir = root / "WinMain";
    bool ok = WriteBmp(dir / "title.bmp", FrameTitle()) && WriteBmp(dir / "statusbar.bmp", StatusBar()) &&
              WriteBmp(dir / "sitelogo.bmp", SiteLogo()) &&
              skintools::WriteIcon(root / "res" / "icon" / "133.ico", AppIcon());
    for (const ButtonRow& row : kFrameButtons) ok = ok && WriteBmp(dir / row.file, ButtonStrip(row));
    return ok && WriteBytes(dir / "WndMain.ini", kWndMainIni, sizeof kWndMainIni - 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hall_skins <installation folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const bool ok = WriteBmp(root / "WinMain" / "levelprocess.bmp", LevelProcess()) &&
                    WriteBmp(root / "WinMain" / "levelchar.bmp", LevelChars()) &&
                    WriteBmp(root / "res" / "bitmap" / "142.bmp", Badges()) && WriteFrameSkin(root) &&
                    hallskins::WritePaneSkins(root) && hallskins::WriteDialogSkins(root) &&
                    hallskins::WriteChatSkins(root) && hallskins::WriteChatPanelSkins(root) &&
                    hallskins::WriteGameFrameSkins(root);
    if (!ok) std::fprintf(stderr, "hall_skins: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
