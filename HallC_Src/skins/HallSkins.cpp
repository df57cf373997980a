// Draws the lobby shell's own skin pictures into the installation folder at
// build time: the experience bar and its level strip (levelprocess.bmp and
// levelchar.bmp of the folder WinMain) and the member badges
// (bitmap resource 142); PaneSkins.cpp draws the main pane's pictures.
// Magenta 0xFF00FF is the colour key.
//
// Usage: hall_skins <installation folder>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace hallskins {
bool WritePaneSkins(const std::filesystem::path& root);
}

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hall_skins <installation folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const bool ok = WriteBmp(root / "WinMain" / "levelprocess.bmp", LevelProcess()) &&
                    WriteBmp(root / "WinMain" / "levelchar.bmp", LevelChars()) &&
                    WriteBmp(root / "res" / "bitmap" / "142.bmp", Badges()) && hallskins::WritePaneSkins(root);
    if (!ok) std::fprintf(stderr, "hall_skins: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
