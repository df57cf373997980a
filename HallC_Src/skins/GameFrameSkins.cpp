// The in-game frame's skin ("hall\gameframe\gameframe.ini", in the folder "Hall"): its title bar,
// status bar and rule button. The border and the caption buttons are the
// kit's ("common\"). Magenta 0xFF00FF is the colour key.
#include "GameFrameSkins.h"

#include "SkinPicture.h"

#include <cstdio>

namespace hallskins {

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;
using skintools::WriteBytes;

// The title bar: 30 high, caps [0, 30) and [70, 100) with rounded top
// corners, the middle stretched; the title text is drawn over it in white.
Picture GameTitle() {
    Picture p(100, 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) p.Set(x, y, Mix(Rgb(96, 156, 230), Rgb(30, 80, 160), y * 255 / 29));
    p.Fill(0, 28, 100, 30, Rgb(22, 60, 124));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3 - i; ++j) {
            p.Set(j, i, kKey);
            p.Set(99 - j, i, kKey);
        }
    return p;
}

// The status bar: 22 high, a pale band with a line along its top.
Picture GameStatusBar() {
    Picture p(64, 22, 0);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 64; ++x) p.Set(x, y, Mix(Rgb(220, 232, 248), Rgb(170, 196, 230), y * 255 / 21));
    p.Fill(0, 0, 64, 1, Rgb(90, 130, 190));
    return p;
}

// The rule button: four 60 x 22 cells (normal, over, pressed, disabled),
// a rounded amber face with a small open book in white.
Picture RuleButton() {
    constexpr int w = 60, h = 22;
    Picture p(w * 4, h, kKey);
    const uint32_t faces[4] = {Rgb(236, 150, 40), Rgb(250, 186, 90), Rgb(196, 116, 20), Rgb(170, 170, 170)};
    for (int cell = 0; cell < 4; ++cell) {
        const int ox = cell * w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
                if (corner) continue;
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                p.Set(ox + x, y, edge ? Mix(faces[cell], 0, 100) : Mix(Mix(faces[cell], 0xFFFFFF, 90), faces[cell], y * 255 / (h - 1)));
            }
        // The book: two pages with a spine, and three lines of text.
        const int bx = ox + 8 + (cell == 2 ? 1 : 0), by = 5 + (cell == 2 ? 1 : 0);
        const uint32_t ink = cell == 3 ? Rgb(225, 225, 225) : 0xFFFFFF;
        p.Fill(bx, by, bx + 8, by + 12, ink);
        p.Fill(bx + 9, by, bx + 17, by + 12, ink);
        for (int line = 0; line < 3; ++line) {
            p.Fill(bx + 2, by + 3 + line * 3, bx + 7, by + 4 + line * 3, faces[cell]);
            p.Fill(bx + 10, by + 3 + line * 3, bx + 15, by + 4 + line * 3, faces[cell]);
        }
        // "?" mark of the rules, to the right of the book.
        const char* const mark[9] = {" ### ", "#   #", "    #", "   # ", "  #  ", "  #  ", "     ", "  #  ", "  #  "};
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 5; ++c)
                if (mark[r][c] == '#') p.Set(bx + 26 + c * 2, by + r + 1, ink), p.Set(bx + 27 + c * 2, by + r + 1, ink);
    }
    return p;
}

const char kGameFrameIni[] =
    "[GeneralInfo]\r\n"
    "TitlePath=hall\\gameframe\\title.bmp\r\n"
    "FramePath=common\\frame.bmp\r\n"
    "IsTitleRect=1\r\n"
    "T1=30\r\n"
    "T2=70\r\n"
    "IsButtonCloseExist=1\r\n"
    "IsButtonMaxExist=1\r\n"
    "IsButtonMinExist=1\r\n"
    "ButtonClosePath=common\\close.bmp\r\n"
    "ButtonMaxPath=common\\max.bmp\r\n"
    "ButtonMinPath=common\\min.bmp\r\n"
    "ButtonRstPath=common\\restore.bmp\r\n"
    "B1=20\r\n"
    "B2=100\r\n";

}  // namespace

bool WriteGameFrameSkins(const std::filesystem::path& root) {
    // "Hall": the program "hall" stands in the same folder, and the file
    // layer finds "hall\\gameframe\\..." whatever the case.
    const std::filesystem::path dir = root / "Hall" / "gameframe";
    if (!WriteBmp(dir / "title.bmp", GameTitle()) || !WriteBmp(dir / "statusbar.bmp", GameStatusBar()) ||
        !WriteBmp(dir / "btn_gamerule.bmp", RuleButton()))
        return false;
    return WriteBytes(dir / "gameframe.ini", kGameFrameIni, sizeof kGameFrameIni - 1);
}

}  // namespace hallskins
