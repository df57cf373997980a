// Draws the room's pictures in "hall\room\" at build time: the ready
// mark, the user card, the table-level stars, the top view's frame and its
// command buttons, the wallet button and the queue box's picture. Magenta is
// the colour key; accents are blues inside the tinted band, so they follow
// the theme.
//
// The lobby's "hall\..." skin folder is written as "Hall", as the chat's
// pictures are: the program `hall` lies in the installation folder, and a
// file and a folder cannot share one name there.
//
// Usage: room_skins <installation folder>
#include "SkinPicture.h"

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace hallskins {

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;

constexpr uint32_t kAccent = 0x2E6DB4;
constexpr uint32_t kAccentDark = 0x1B4576;

// The ready mark: a green disc with a white tick.
Picture ReadyMark() {
    constexpr int s = 20;
    Picture p(s, s, kKey);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const double dx = x - 9.5, dy = y - 9.5, d = std::sqrt(dx * dx + dy * dy);
            if (d <= 9.5) p.Set(x, y, d > 8.2 ? Rgb(20, 90, 30) : Mix(Rgb(90, 210, 80), Rgb(30, 140, 40), y * 255 / s));
        }
    const int tick[][2] = {{5, 10}, {6, 11}, {7, 12}, {8, 13}, {9, 12}, {10, 11}, {11, 10}, {12, 9}, {13, 8}, {14, 7}};
    for (const auto& t : tick)
        for (int k = 0; k < 2; ++k) p.Set(t[0], t[1] + k, 0xFFFFFF);
    return p;
}

// The user card's background: a dark panel with a light border, eight
// lines of text high.
Picture UserCard() {
    constexpr int w = 170, h = 156;
    Picture p(w, h, kKey);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool corner = (x < 2 || x >= w - 2) && (y < 2 || y >= h - 2);
            if (corner) continue;
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            p.Set(x, y, edge ? Rgb(170, 200, 235) : Mix(Rgb(24, 52, 92), Rgb(10, 26, 52), y * 255 / h));
        }
    return p;
}

// Two 16 x 16 cells: a full star, then a half star.
Picture Stars() {
    Picture p(32, 16, kKey);
    auto inside = [](double x, double y) {
        // A five-pointed star around (8, 8): inside when the radius at the
        // point's angle is within the star's outline.
        const double dx = x - 7.5, dy = y - 8.0, r = std::sqrt(dx * dx + dy * dy);
        const double a = std::atan2(dy, dx) + 3.14159265 / 2;
        const double sector = std::fmod(std::fabs(a) + 3.14159265 * 4, 2 * 3.14159265 / 5) / (2 * 3.14159265 / 5);
        const double edge = 3.4 + 4.3 * std::fabs(sector - 0.5) * 2;
        return r <= edge;
    };
    for (int cell = 0; cell < 2; ++cell)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                if (!inside(x, y)) continue;
                const bool lit = cell == 0 || x < 8;
                p.Set(cell * 16 + x, y, lit ? Mix(Rgb(255, 230, 90), Rgb(235, 160, 20), y * 255 / 16) : Rgb(110, 100, 80));
            }
    return p;
}

// The top view's frame: a title band 22 high with an accent gradient,
// 6-pixel borders and a 12-pixel left edge.
Picture ViewFrame() {
    constexpr int w = 120, h = 80;
    Picture p(w, h, Rgb(214, 226, 240));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(Mix(kAccent, 0xFFFFFF, 150), kAccent, y * 255 / 21));
    p.Fill(0, 0, w, 1, Mix(kAccent, 0xFFFFFF, 200));
    for (int y = 21; y < h; ++y) {
        for (int x = 0; x < 12; ++x) p.Set(x, y, Mix(kAccent, 0xFFFFFF, 110 + x * 8));
        for (int x = w - 6; x < w; ++x) p.Set(x, y, Mix(kAccent, 0xFFFFFF, 110 + (w - 1 - x) * 16));
    }
    for (int y = h - 6; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(kAccent, 0xFFFFFF, 110 + (h - 1 - y) * 16));
    p.Fill(11, 21, w - 5, 22, kAccentDark);
    return p;
}

enum class Icon { Exit, Config, Find, Box, Game, Exchange, Queue, Wallet };

// The glyph of a command button, drawn in `ink` into an 18 x 16 area at (ox, oy).
void DrawIcon(Picture& p, int ox, int oy, Icon icon, uint32_t ink) {
    auto dot = [&](int x, int y) { p.Set(ox + x, oy + y, ink); };
    switch (icon) {
    case Icon::Exit:  // a cross
        for (int i = 3; i < 13; ++i) dot(i + 1, i), dot(i + 2, i), dot(16 - i, i), dot(15 - i, i);
        break;
    case Icon::Config:  // a gear: ring and teeth
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 18; ++x) {
                const double d = std::hypot(x - 8.5, y - 7.5);
                if ((d >= 3 && d <= 5.2) || (d <= 7 && (x == 8 || x == 9 || y == 7 || y == 8) && d > 5)) dot(x, y);
            }
        break;
    case Icon::Find:  // a magnifier
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 18; ++x) {
                const double d = std::hypot(x - 7, y - 6);
                if (d >= 3.2 && d <= 4.8) dot(x, y);
            }
        for (int i = 0; i < 5; ++i) dot(10 + i, 9 + i), dot(11 + i, 9 + i);
        break;
    case Icon::Box:  // a strong box with a dial
        for (int y = 3; y < 14; ++y)
            for (int x = 3; x < 15; ++x)
                if (y == 3 || y == 13 || x == 3 || x == 14 || std::hypot(x - 8.5, y - 8) < 2) dot(x, y);
        break;
    case Icon::Wallet:  // a wallet with its clasp
        for (int y = 4; y < 14; ++y)
            for (int x = 2; x < 16; ++x)
                if (y == 4 || y == 13 || x == 2 || x == 15 || (x >= 11 && y >= 7 && y <= 10)) dot(x, y);
        break;
    case Icon::Game:  // a playing card
        for (int y = 2; y < 15; ++y)
            for (int x = 5; x < 14; ++x)
                if (y == 2 || y == 14 || x == 5 || x == 13 || (std::abs(x - 9) + std::abs(y - 8) <= 2)) dot(x, y);
        break;
    case Icon::Exchange:  // two arrows
        for (int x = 3; x < 15; ++x) dot(x, 5), dot(x, 11);
        for (int i = 0; i < 3; ++i) dot(14 - i, 5 - i), dot(14 - i, 5 + i), dot(3 + i, 11 - i), dot(3 + i, 11 + i);
        break;
    case Icon::Queue:  // three heads in a row
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 18; ++x)
                    if (std::hypot(x - (3.5 + 5 * k), y - 6) <= 1.8 || (y >= 10 && y <= 13 && std::abs(x - (3.5 + 5 * k)) <= 2))
                        dot(x, y);
        break;
    }
}

// Four cells (normal, hover, pressed, disabled) of a 22 x 18 title button.
Picture TitleButton(Icon icon) {
    constexpr int cw = 22, h = 18;
    Picture p(cw * 4, h, kKey);
    for (int cell = 0; cell < 4; ++cell) {
        uint32_t top = Mix(kAccent, 0xFFFFFF, 170), bottom = kAccent;
        if (cell == 1) top = Mix(kAccent, 0xFFFFFF, 220), bottom = Mix(kAccent, 0xFFFFFF, 90);
        if (cell == 2) std::swap(top, bottom);
        if (cell == 3) top = Rgb(220, 220, 220), bottom = Rgb(180, 180, 180);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cw; ++x) {
                if ((x == 0 || x == cw - 1) && (y == 0 || y == h - 1)) continue;
                const bool edge = x == 0 || y == 0 || x == cw - 1 || y == h - 1;
                p.Set(cell * cw + x, y, edge ? (cell == 3 ? Rgb(150, 150, 150) : kAccentDark) : Mix(top, bottom, y * 255 / (h - 1)));
            }
        DrawIcon(p, cell * cw + 2 + (cell == 2 ? 1 : 0), 1 + (cell == 2 ? 1 : 0), icon,
                 cell == 3 ? Rgb(120, 120, 120) : 0xFFFFFF);
    }
    return p;
}

// The queue box's picture: an hourglass on a pale disc.
Picture QueuePicture() {
    constexpr int s = 60;
    Picture p(s, s, kKey);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const double d = std::hypot(x - 29.5, y - 29.5);
            if (d <= 29) p.Set(x, y, d > 27 ? kAccent : Mix(Rgb(235, 242, 250), Rgb(200, 218, 240), y * 255 / s));
        }
    for (int y = 12; y < 48; ++y) {
        const int half = std::abs(y - 30) * 14 / 18 + 2;
        for (int x = 30 - half; x <= 29 + half; ++x) {
            const bool sand = (y > 36 && y < 47) || (y > 14 && y < 20);
            p.Set(x, y, x == 30 - half || x == 29 + half ? kAccentDark : sand ? Rgb(230, 180, 60) : 0xFFFFFF);
        }
    }
    p.Fill(16, 10, 44, 13, kAccentDark);
    p.Fill(16, 47, 44, 50, kAccentDark);
    return p;
}

bool WriteRoomSkins(const std::filesystem::path& root) {
    const std::filesystem::path dir = root / "Hall" / "room";
    bool ok = WriteBmp(dir / "hand.bmp", ReadyMark()) && WriteBmp(dir / "usertips.bmp", UserCard()) &&
              WriteBmp(dir / "tablelevel.bmp", Stars()) && WriteBmp(dir / "viewframe.bmp", ViewFrame()) &&
              WriteBmp(dir / "quene.bmp", QueuePicture());
    const struct {
        const char* file;
        Icon icon;
    } buttons[] = {{"btn_exit.bmp", Icon::Exit},         {"btn_config.bmp", Icon::Config},
                   {"btn_findtable.bmp", Icon::Find},     {"btn_strongbox.bmp", Icon::Box},
                   {"btn_game.bmp", Icon::Game},          {"btn_exchangejetton.bmp", Icon::Exchange},
                   {"btn_queue.bmp", Icon::Queue},        {"btn_wallet.bmp", Icon::Wallet}};
    for (const auto& b : buttons) ok = ok && WriteBmp(dir / b.file, TitleButton(b.icon));
    return ok;
}

}  // namespace
}  // namespace hallskins

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: room_skins <folder>\n");
        return 2;
    }
    if (hallskins::WriteRoomSkins(argv[1])) return 0;
    std::fprintf(stderr, "room_skins: cannot write into %s\n", argv[1]);
    return 1;
}
