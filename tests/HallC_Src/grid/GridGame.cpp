/*
 * Writes the test game into the current folder. There are four table pictures that differ only in
 * felt colour, plus one avatar sheet with three levels. config.txt names them, takes max_users
 * from GameFiles as written and appends any extra rows. layout.txt gives four rectangles for each
 * of the four seats, and level.txt, converted to GBK, has three levels starting at 0, 100 and 500.
 * Rows are tab-separated and end in CRLF, and the paths inside them use backslashes.
 */
#include "GridGame.h"

#include "tools/skins/SkinPicture.h"

#include "platform/CodePage.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace gridtest {

using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;

namespace {

// Makes the parent folders first; binary mode writes the CRLF endings byte for byte.
void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Seat rectangles of the four-seat layout: avatar, name, ready mark, hot area.
const struct {
    // Top-left corners only. WriteGame adds the sizes (32 x 32, 60 x 14 and 20 x 20), and the
    // button rectangle reuses the seat corner.
    int seat[2], name[2], start[2];
} kSeats[4] = {{{74, 0}, {110, 10}, {52, 8}},
               {{146, 60}, {120, 96}, {150, 38}},
               {{74, 110}, {110, 120}, {52, 116}},
               {{2, 60}, {2, 96}, {8, 38}}};

// A table picture: a felt ellipse with a rim and four chairs, magenta around.
Picture Table(uint32_t felt) {
    Picture p(kCellW, kCellH, skintools::kKey);
    for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < kCellW; ++x) {
            // d is the squared normalised distance from the ellipse centre (90, 76), with
            // half-axes 52 and 36; d <= 1 is inside. The band d > 0.8 is the brown rim. Inside it
            // the felt is mixed towards black by int(d * 90), which is 0 at the centre and reaches
            // 72 at the rim.
            const double dx = (x - 90) / 52.0, dy = (y - 76) / 36.0, d = dx * dx + dy * dy;
            if (d <= 1.0) p.Set(x, y, d > 0.8 ? Rgb(110, 70, 30) : Mix(felt, Rgb(0, 0, 0), int(d * 90)));
        }
    // Each chair is a dark square inset 4 pixels into its seat's 32-pixel box.
    for (const auto& s : kSeats) p.Fill(s.seat[0] + 4, s.seat[1] + 4, s.seat[0] + 28, s.seat[1] + 28, Rgb(70, 70, 80));
    return p;
}

// The avatar sheet: one 32-pixel row per level, 16 columns (4 per seat and
// figure/playing state).
Picture Avatars(int levels) {
    Picture p(16 * 32, levels * 32, skintools::kKey);
    for (int row = 0; row < levels; ++row)
        for (int col = 0; col < 16; ++col) {
            // v is the column's group of four. Bit 2 picks the pink shirt (groups 2 and 3), and
            // bit 1 the lightened one (groups 1 and 3).
            const int v = col / 4;
            const uint32_t shirt = (v & 2) ? Rgb(220, 90, 150) : Rgb(60, 120, 220);
            const uint32_t badge = row == 0 ? Rgb(150, 150, 150) : row == 1 ? Rgb(230, 200, 40) : Rgb(240, 90, 40);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    // The head is a circle of radius 7.5 at (16, 11), and the body an ellipse
                    // centred on the tile's bottom row, widened 1.4 times. Later tests overwrite
                    // earlier ones, so the hair (the head above y 8) beats the face, and the level
                    // badge in the bottom-left corner beats everything.
                    const double head = std::hypot(x - 16, y - 11), body = std::hypot((x - 16) / 1.4, y - 31);
                    uint32_t c = skintools::kKey;
                    if (body < 11) c = (v & 1) ? Mix(shirt, 0xFFFFFF, 90) : shirt;
                    if (head < 7.5) c = Rgb(245, 205, 160);
                    if (head < 7.5 && y < 8) c = Rgb(60, 40, 20);
                    if (x < 6 && y > 25) c = badge;
                    p.Set(col * 32 + x, row * 32 + y, c);
                }
        }
    return p;
}

// Turns a corner and a size into left, top, right, bottom: Rect(74, 0, 32, 32) is
// "74\t0\t106\t32".
std::string Rect(int x, int y, int w, int h) {
    return std::to_string(x) + "\t" + std::to_string(y) + "\t" + std::to_string(x + w) + "\t" + std::to_string(y + h);
}

}  // namespace

void WriteGame(const GameFiles& files) {
    skintools::WriteBmp("grid/table.bmp", Table(Rgb(30, 120, 60)));
    skintools::WriteBmp("grid/playing.bmp", Table(Rgb(170, 50, 40)));
    skintools::WriteBmp("grid/lock.bmp", Table(Rgb(110, 110, 110)));
    skintools::WriteBmp("grid/mtable.bmp", Table(Rgb(40, 60, 160)));
    skintools::WriteBmp("grid/logo.bmp", Avatars(3));
    // max_users goes in unchecked, so tests can write "12", "0" or "x".
    std::string config = "main\tlibgrid.so\r\nlevel\tgrid\\level.txt\r\nnormal\tgrid\\table.bmp\r\n"
                         "playing\tgrid\\playing.bmp\r\nlock\tgrid\\lock.bmp\r\nlogo\tgrid\\logo.bmp\r\n"
                         "table_data\tgrid\\layout.txt\r\nmax_users\t" + files.maxUsers + "\r\n";
    for (const std::string& row : files.extraConfigRows) config += row + "\r\n";
    WriteText("grid/config.txt", config);
    std::string layout;
    // Seat n uses kSeats[n - 1]. Seat 2, for instance, gets seat_2 as 146 60 178 92, and button_2
    // gets the same rectangle.
    for (int n = 1; n <= 4; ++n) {
        const auto& s = kSeats[n - 1];
        layout += "seat_" + std::to_string(n) + "\t" + Rect(s.seat[0], s.seat[1], 32, 32) + "\r\n";
        layout += "name_" + std::to_string(n) + "\t" + Rect(s.name[0], s.name[1], 60, 14) + "\r\n";
        layout += "start_" + std::to_string(n) + "\t" + Rect(s.start[0], s.start[1], 20, 20) + "\r\n";
        layout += "button_" + std::to_string(n) + "\t" + Rect(s.seat[0], s.seat[1], 32, 32) + "\r\n";
    }
    WriteText("grid/layout.txt", layout);
    WriteText("grid/level.txt", platform::Utf8ToGbk("新手\t0\r\n高手\t100\r\n大师\t500\r\n"));
}

}  // namespace gridtest
