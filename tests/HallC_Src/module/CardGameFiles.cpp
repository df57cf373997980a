// Writes the test game's folder "cards\" (beside the module, which the
// build copies in as "cards\cards.dll"): "config.txt", the level table, the
// table grid's seat layout and pictures, and the phrases. Texts are code
// page 936, tables TAB-separated with CR LF, magenta 0xFF00FF the key.
//
// Usage: card_game_files <folder>
#include "SkinPicture.h"

#include "platform/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;
using skintools::WriteBytes;

// One table cell of the grid: 180 x 150, the table in the middle.
constexpr int kCellW = 180, kCellH = 150;
// Avatar cells of the sheet (16 columns a row, one row a level).
constexpr int kAvatarW = 28, kAvatarH = 32, kLevels = 5;

bool WriteText(const std::filesystem::path& path, const std::string& utf8) {
    const std::string gbk = platform::Utf8ToGbk(utf8);
    return WriteBytes(path, gbk.data(), gbk.size());
}

// The table of the grid: a square top on magenta; playing tables are lit,
// locked ones carry a padlock.
Picture Table(uint32_t top, bool locked) {
    Picture p(kCellW, kCellH, kKey);
    const int x0 = 55, y0 = 40, x1 = 125, y1 = 110;
    p.Fill(x0 - 3, y0 - 3, x1 + 3, y1 + 3, Rgb(110, 70, 30));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) p.Set(x, y, Mix(Mix(top, 0xFFFFFF, 60), top, (y - y0) * 255 / (y1 - y0)));
    if (locked) {
        p.Fill(82, 72, 98, 86, Rgb(230, 190, 60));
        p.Fill(85, 64, 87, 72, Rgb(200, 160, 40));
        p.Fill(93, 64, 95, 72, Rgb(200, 160, 40));
        p.Fill(85, 63, 95, 65, Rgb(200, 160, 40));
    }
    return p;
}

// The avatar sheet: a small figure per cell, its coat coloured by column
// (figure kind and playing state) and its badge by row (level).
Picture AvatarSheet() {
    Picture p(kAvatarW * 16, kAvatarH * kLevels, kKey);
    const uint32_t coats[4] = {Rgb(60, 110, 200), Rgb(200, 70, 60), Rgb(70, 160, 90), Rgb(210, 150, 40)};
    for (int row = 0; row < kLevels; ++row)
        for (int col = 0; col < 16; ++col) {
            const int ox = col * kAvatarW, oy = row * kAvatarH;
            const uint32_t coat = coats[col % 4];
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 10; ++x) {
                    const int dx = 2 * x - 9, dy = 2 * y - 9;
                    if (dx * dx + dy * dy <= 81) p.Set(ox + 9 + x, oy + 3 + y, Rgb(250, 214, 170));
                }
            p.Fill(ox + 6, oy + 14, ox + 22, oy + 30, coat);
            p.Fill(ox + 12, oy + 16, ox + 16, oy + 16 + row * 2 + 2, Rgb(255, 230, 90));
        }
    return p;
}

// Seats 1-4: top, right, bottom, left of the table; each row gives left,
// top, right, bottom relative to the cell.
std::string SeatLayout() {
    struct Seat {
        int x, y;
    };
    const Seat seats[4] = {{76, 4}, {134, 59}, {76, 114}, {18, 59}};
    std::string out;
    for (int i = 0; i < 4; ++i) {
        const int n = i + 1, x = seats[i].x, y = seats[i].y;
        char row[256];
        std::snprintf(row, sizeof row,
                      "seat_%d\t%d\t%d\t%d\t%d\r\nname_%d\t%d\t%d\t%d\t%d\r\nstart_%d\t%d\t%d\t%d\t%d\r\n"
                      "button_%d\t%d\t%d\t%d\t%d\r\n",
                      n, x, y, x + kAvatarW, y + kAvatarH, n, x - 14, y + kAvatarH, x + kAvatarW + 14,
                      y + kAvatarH + 12, n, x + kAvatarW, y, x + kAvatarW + 12, y + 12, n, x, y, x + kAvatarW,
                      y + kAvatarH);
        out += row;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: card_game_files <folder>\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    const std::string config =
        "main\tcards\\cards.dll\r\n"
        "SoftVer\t1\r\n"
        "level\tcards\\level.txt\r\n"
        "icon\tcards\\cards.ico\r\n"
        "chatScript\tcards\\phrases.txt\r\n"
        "normal\tcards\\normal.bmp\r\n"
        "mnormal\tcards\\normal.bmp\r\n"
        "playing\tcards\\playing.bmp\r\n"
        "mplaying\tcards\\playing.bmp\r\n"
        "lock\tcards\\lock.bmp\r\n"
        "logo\tcards\\logo.bmp\r\n"
        "table_data\tcards\\table.txt\r\n"
        "max_users\t4\r\n";
    const std::string levels = "新手\t0\r\n入门\t100\r\n熟练\t1000\r\n高手\t10000\r\n大师\t100000\r\n";
    const std::string phrases = "大家好，一起来打牌吧！\r\n快点出牌呀！\r\n这把牌不错。\r\n再来一局！\r\n";
    const bool ok = WriteText(dir / "config.txt", config) && WriteText(dir / "level.txt", levels) &&
                    WriteText(dir / "table.txt", SeatLayout()) && WriteText(dir / "phrases.txt", phrases) &&
                    WriteBmp(dir / "normal.bmp", Table(Rgb(40, 140, 80), false)) &&
                    WriteBmp(dir / "playing.bmp", Table(Rgb(230, 120, 40), false)) &&
                    WriteBmp(dir / "lock.bmp", Table(Rgb(40, 140, 80), true)) &&
                    WriteBmp(dir / "logo.bmp", AvatarSheet());
    if (!ok) std::fprintf(stderr, "card_game_files: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
