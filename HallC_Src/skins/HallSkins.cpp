// Draws the lobby shell's own skin pictures into the installation folder at
// build time: the experience bar and its level strip (levelprocess.bmp and
// levelchar.bmp of the folder WinMain) and the member badges
// (bitmap resource 142). Magenta 0xFF00FF is the colour key.
//
// Usage: hall_skins <installation folder>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kKey = 0xFF00FF;

struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top first

    Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
};

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

bool WriteBmp(const std::filesystem::path& path, const Picture& p) {
    std::filesystem::create_directories(path.parent_path());
    const uint32_t row = (uint32_t(p.width) * 3 + 3) & ~3u, bits = row * uint32_t(p.height);
    std::vector<uint8_t> out(54 + bits, 0);
    auto put = [&out](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, uint32_t(out.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(p.width), 4);
    put(22, uint32_t(p.height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bits, 4);
    for (int y = 0; y < p.height; ++y) {
        const size_t base = 54 + size_t(p.height - 1 - y) * row;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            out[base + size_t(x) * 3] = uint8_t(c);
            out[base + size_t(x) * 3 + 1] = uint8_t(c >> 8);
            out[base + size_t(x) * 3 + 2] = uint8_t(c >> 16);
        }
    }
    FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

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

// Eight 16-pixel badges: a diamond in the member type's colour.
Picture Badges() {
    const uint32_t colours[8] = {Rgb(120, 160, 220), Rgb(60, 170, 90),  Rgb(230, 150, 30), Rgb(60, 200, 230),
                                 Rgb(200, 40, 40),   Rgb(240, 120, 180), Rgb(180, 90, 200), Rgb(250, 210, 40)};
    Picture p(128, 16, kKey);
    for (int cell = 0; cell < 8; ++cell)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int d = std::abs(x - 7) + std::abs(y - 7);
                if (d <= 6) p.Set(cell * 16 + x, y, d == 6 ? Rgb(60, 60, 60) : colours[cell]);
            }
    return p;
}

// ---- The login, registration and service dialogs --------------------------

uint32_t Mix(uint32_t a, uint32_t b, int t) {  // t 0..255 from a to b
    auto ch = [&](int shift) { return ((int(a >> shift & 255) * (255 - t) + int(b >> shift & 255) * t) / 255) << shift; };
    return uint32_t(ch(16) | ch(8) | ch(0));
}

// A strip of four button cells (normal, hover, pressed, disabled) with a
// vertical gradient from `top` to `bottom`, rounded corners keyed out.
Picture ButtonStrip(int cellW, int h, uint32_t top, uint32_t bottom, uint32_t border) {
    Picture p(cellW * 4, h, kKey);
    for (int cell = 0; cell < 4; ++cell) {
        uint32_t t = top, b = bottom;
        if (cell == 1) t = Mix(top, 0xFFFFFF, 90), b = Mix(bottom, 0xFFFFFF, 60);
        if (cell == 2) t = bottom, b = top;
        if (cell == 3) t = Rgb(230, 230, 230), b = Rgb(200, 200, 200);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cellW; ++x) {
                const bool corner = (x == 0 || x == cellW - 1) && (y == 0 || y == h - 1);
                if (corner) continue;
                const bool edge = x == 0 || y == 0 || x == cellW - 1 || y == h - 1;
                p.Set(cell * cellW + x, y, edge ? (cell == 3 ? Rgb(170, 170, 170) : border) : Mix(t, b, y * 255 / (h - 1)));
            }
    }
    return p;
}

// The check box strip: unchecked, checked, checked disabled, unchecked disabled.
Picture CheckStrip() {
    constexpr int s = 13;
    Picture p(s * 4, s, kKey);
    for (int cell = 0; cell < 4; ++cell) {
        const bool disabled = cell >= 2, checked = cell == 1 || cell == 2;
        const uint32_t border = disabled ? Rgb(170, 170, 170) : Rgb(60, 110, 170);
        p.Fill(cell * s, 0, cell * s + s, s, border);
        p.Fill(cell * s + 1, 1, cell * s + s - 1, s - 1, disabled ? Rgb(236, 236, 236) : 0xFFFFFF);
        if (!checked) continue;
        const uint32_t ink = disabled ? Rgb(150, 150, 150) : Rgb(20, 120, 40);
        const int tick[][2] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
        for (const auto& t : tick) {
            p.Set(cell * s + t[0], t[1], ink);
            p.Set(cell * s + t[0], t[1] + 1, ink);
        }
    }
    return p;
}

// A tab page's background: a pale panel with a line along its top.
Picture TabPage(int w, int h, uint32_t tint) {
    Picture p(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(Mix(tint, 0xFFFFFF, 200), 0xFFFFFF, y * 255 / (h - 1)));
    p.Fill(0, 0, w, 1, tint);
    p.Fill(0, 0, 1, h, Mix(tint, 0xFFFFFF, 120));
    p.Fill(w - 1, 0, w, h, Mix(tint, 0xFFFFFF, 120));
    p.Fill(0, h - 1, w, h, Mix(tint, 0xFFFFFF, 120));
    return p;
}

// The on-screen keyboard: 15 x 5 keys of 19 pixels; the wide keys on the
// right (delete, an empty key, the login key) span their cells.
Picture Keyboard(bool lit) {
    Picture p(285, 95, Rgb(214, 226, 240));
    const uint32_t face = lit ? Rgb(255, 214, 120) : Rgb(246, 249, 253);
    const uint32_t edge = lit ? Rgb(200, 130, 30) : Rgb(130, 155, 190);
    auto key = [&](int x0, int y0, int x1, int y1) {
        p.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, edge);
        p.Fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, face);
    };
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 15; ++col) {
            const int cell = col + 15 * row;
            if (cell == 13 || cell == 14 || cell == 28 || cell == 29 || cell == 44 || cell == 58 || cell == 59) continue;
            key(col * 19, row * 19, col * 19 + 19, row * 19 + 19);
        }
    key(247, 0, 285, 19);
    key(247, 19, 285, 38);
    key(266, 38, 285, 57);
    key(247, 57, 285, 76);
    p.Fill(268, 55, 283, 59, face);  // the login key's two parts are one key
    return p;
}

// The about box's picture: the lobby's mark over a soft band.
Picture Adver() {
    Picture p(260, 60, 0xFFFFFF);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 260; ++x) p.Set(x, y, Mix(Rgb(40, 110, 190), Rgb(120, 190, 240), x * 255 / 259));
    for (int i = 0; i < 4; ++i) {
        const int cx = 30 + i * 14, cy = 30;
        for (int y = -10; y <= 10; ++y)
            for (int x = -10; x <= 10; ++x)
                if (std::abs(x) + std::abs(y) <= 10) p.Set(cx + x, cy + y, i % 2 ? Rgb(250, 210, 60) : Rgb(255, 255, 255));
    }
    return p;
}

// The download dialog's server icon (16 x 16): a small globe.
Picture ServerIcon() {
    Picture p(16, 16, kKey);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15;
            if (dx * dx + dy * dy <= 196) p.Set(x, y, (x == 7 || y == 7 || dx * dx + dy * dy > 150) ? Rgb(20, 90, 160) : Rgb(110, 180, 240));
        }
    return p;
}

bool WriteDialogSkins(const std::filesystem::path& root) {
    const uint32_t blue = Rgb(40, 120, 200), blueTop = Rgb(150, 200, 245), blueEdge = Rgb(30, 80, 150);
    const std::filesystem::path login = root / "login", common = root / "common";
    return WriteBmp(common / "check.bmp", CheckStrip()) &&
           WriteBmp(login / "btn_setproxy.bmp", ButtonStrip(72, 22, blueTop, blue, blueEdge)) &&
           WriteBmp(login / "btn_register.bmp", ButtonStrip(72, 22, Rgb(255, 220, 150), Rgb(240, 150, 40), Rgb(190, 110, 20))) &&
           WriteBmp(login / "btn_normal1.bmp", ButtonStrip(80, 24, 0xFFFFFF, Rgb(220, 235, 250), blueEdge)) &&
           WriteBmp(login / "btn_normal2.bmp", ButtonStrip(80, 24, Rgb(200, 220, 240), Rgb(160, 190, 225), blueEdge)) &&
           WriteBmp(login / "btn_kd1.bmp", ButtonStrip(80, 24, 0xFFFFFF, Rgb(220, 235, 250), blueEdge)) &&
           WriteBmp(login / "btn_kd2.bmp", ButtonStrip(80, 24, Rgb(200, 220, 240), Rgb(160, 190, 225), blueEdge)) &&
           WriteBmp(login / "tab1.bmp", TabPage(328, 170, blue)) && WriteBmp(login / "tab2.bmp", TabPage(328, 170, blue)) &&
           WriteBmp(login / "keyboard.bmp", Keyboard(false)) && WriteBmp(login / "keyboard1.bmp", Keyboard(true)) &&
           WriteBmp(common / "adver.bmp", Adver()) && WriteBmp(common / "server.bmp", ServerIcon());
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
                    WriteBmp(root / "res" / "bitmap" / "142.bmp", Badges()) &&
                    WriteDialogSkins(root);
    if (!ok) std::fprintf(stderr, "hall_skins: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
