// Draws the chat panels' pictures into the installation folder at build
// time: the strip under the chat page ("hall\room\chatopback.bmp"), its
// buttons (screenshot, faces, actions, options, loudspeaker and the game
// panel's send button; strips of four cells: normal, hover, pressed,
// disabled) and the chat page's own pictures, the game master's badge
// "chat\images\gm.bmp" and the loudspeaker "chat\images\bugle.gif" (the
// page finds them as "images/..." beside itself). Magenta is the colour key.
#include "ChatPanelSkins.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace hallskins {

namespace {

using skintools::Disc;
using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;
using skintools::WriteBytes;

constexpr int kCell = 22;

using Icon = std::function<void(Picture&, int x0, int y0, uint32_t ink)>;

// Four cells of `w` x `h`: a rounded pale button with the icon drawn by
// `icon` on it; the disabled cell is grey.
Picture IconStrip(int w, int h, const Icon& icon) {
    Picture p(w * 4, h, kKey);
    for (int cell = 0; cell < 4; ++cell) {
        uint32_t top = Rgb(250, 252, 255), bottom = Rgb(206, 222, 242), edge = Rgb(120, 150, 190);
        if (cell == 1) top = 0xFFFFFF, bottom = Rgb(226, 238, 252), edge = Rgb(60, 120, 200);
        if (cell == 2) top = Rgb(196, 214, 238), bottom = Rgb(236, 244, 252), edge = Rgb(50, 100, 170);
        if (cell == 3) top = Rgb(240, 240, 240), bottom = Rgb(220, 220, 220), edge = Rgb(180, 180, 180);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
                if (corner) continue;
                const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                p.Set(cell * w + x, y, border ? edge : Mix(top, bottom, y * 255 / (h - 1)));
            }
        const int shift = cell == 2 ? 1 : 0;
        icon(p, cell * w + shift, shift, cell == 3 ? Rgb(160, 160, 160) : 0);
    }
    return p;
}

// Colour of the icon: its own unless the disabled cell asks for grey.
uint32_t Ink(uint32_t disabled, uint32_t own) { return disabled ? disabled : own; }

void ScreenIcon(Picture& p, int x0, int y0, uint32_t g) {
    p.Fill(x0 + 4, y0 + 5, x0 + 18, y0 + 15, Ink(g, Rgb(40, 60, 90)));
    p.Fill(x0 + 5, y0 + 6, x0 + 17, y0 + 14, Ink(g, Rgb(120, 190, 250)));
    p.Fill(x0 + 9, y0 + 15, x0 + 13, y0 + 17, Ink(g, Rgb(40, 60, 90)));
    p.Fill(x0 + 7, y0 + 17, x0 + 15, y0 + 18, Ink(g, Rgb(40, 60, 90)));
}

void FaceIcon(Picture& p, int x0, int y0, uint32_t g) {
    Disc(p, x0 + 11, y0 + 11, 7, Ink(g, Rgb(200, 140, 0)));
    Disc(p, x0 + 11, y0 + 11, 6, Ink(g, Rgb(255, 210, 40)));
    p.Fill(x0 + 8, y0 + 8, x0 + 10, y0 + 10, Ink(g, Rgb(90, 50, 0)));
    p.Fill(x0 + 13, y0 + 8, x0 + 15, y0 + 10, Ink(g, Rgb(90, 50, 0)));
    for (int x = 8; x <= 14; ++x) p.Set(x0 + x, y0 + (x == 8 || x == 14 ? 13 : 14), Ink(g, Rgb(90, 50, 0)));
}

void ActionIcon(Picture& p, int x0, int y0, uint32_t g) {
    const uint32_t ink = Ink(g, Rgb(30, 120, 60));
    Disc(p, x0 + 11, y0 + 6, 2, ink);
    p.Fill(x0 + 10, y0 + 8, x0 + 12, y0 + 14, ink);
    for (int i = 0; i < 4; ++i) {
        p.Set(x0 + 9 - i, y0 + 9 + i, ink);
        p.Set(x0 + 12 + i, y0 + 9 - i / 2, ink);
        p.Set(x0 + 10 - i, y0 + 14 + i, ink);
        p.Set(x0 + 11 + i, y0 + 14 + i, ink);
    }
}

void BoxIcon(Picture& p, int x0, int y0, uint32_t g) {
    const uint32_t ink = Ink(g, Rgb(60, 80, 120));
    for (int row = 0; row < 3; ++row) {
        p.Fill(x0 + 5, y0 + 6 + row * 4, x0 + 7, y0 + 8 + row * 4, Ink(g, Rgb(220, 90, 40)));
        p.Fill(x0 + 9, y0 + 6 + row * 4, x0 + 17, y0 + 8 + row * 4, ink);
    }
}

// A horn opening to the right.
void Horn(Picture& p, int x0, int y0, int size, uint32_t body, uint32_t mouth) {
    const int mid = y0 + size / 2;
    for (int x = 0; x < size - 4; ++x) {
        const int half = 1 + x * (size / 2 - 2) / (size - 4);
        for (int y = -half; y <= half; ++y) p.Set(x0 + 2 + x, mid + y, x >= size - 6 ? mouth : body);
    }
    p.Fill(x0 + 1, mid - 1, x0 + 3, mid + 2, body);
}

void BugleIcon(Picture& p, int x0, int y0, uint32_t g) {
    Horn(p, x0 + 2, y0 + 2, 18, Ink(g, Rgb(230, 120, 20)), Ink(g, Rgb(250, 190, 60)));
}

Picture SendButton() {
    constexpr int w = 48, h = kCell;
    Picture p = IconStrip(w, h, [](Picture& q, int x0, int y0, uint32_t g) {
        const uint32_t ink = Ink(g, Rgb(20, 110, 40));
        // An arrow pointing right.
        q.Fill(x0 + 12, y0 + 9, x0 + 28, y0 + 13, ink);
        for (int i = 0; i < 7; ++i) q.Fill(x0 + 28 + i, y0 + 4 + i, x0 + 29 + i, y0 + 18 - i, ink);
    });
    return p;
}

// The strip under the chat page: a soft vertical gradient with a line on top.
Picture StripBackground() {
    Picture p(64, 30, 0xFFFFFF);
    for (int y = 0; y < p.height; ++y)
        p.Fill(0, y, p.width, y + 1, Mix(Rgb(236, 243, 252), Rgb(204, 221, 242), y * 255 / (p.height - 1)));
    p.Fill(0, 0, p.width, 1, Rgb(140, 170, 210));
    return p;
}

// The game master's badge: "GM" in white on red.
Picture GameMasterBadge() {
    static const char* const kG[7] = {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ### "};
    static const char* const kM[7] = {"#   #", "## ##", "# # #", "#   #", "#   #", "#   #", "#   #"};
    Picture p(16, 14, 0xFFFFFF);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool corner = (x == 0 || x == 15) && (y == 0 || y == 13);
            if (!corner) p.Set(x, y, y < 7 ? Rgb(230, 40, 40) : Rgb(190, 20, 20));
        }
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
            if (kG[r][c] == '#') p.Set(2 + c, 3 + r, 0xFFFFFF);
            if (kM[r][c] == '#') p.Set(9 + c, 3 + r, 0xFFFFFF);
        }
    return p;
}

// A GIF of at most four colours: every code is 3 bits wide because the
// table is cleared after every second pixel, so no compression is needed
// to write a valid stream.
bool WriteGif(const std::filesystem::path& path, const Picture& p, const uint32_t palette[4]) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    auto u16 = [&out](int v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    u16(p.width);
    u16(p.height);
    out.insert(out.end(), {0x81, 0, 0});  // global table of 4 entries
    for (int i = 0; i < 4; ++i) out.insert(out.end(), {uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i])});
    out.push_back(0x2C);
    u16(0);
    u16(0);
    u16(p.width);
    u16(p.height);
    out.push_back(0);
    out.push_back(2);  // LZW minimum code size
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int count = 0;
    auto code = [&](uint32_t c) {
        bits |= c << count;
        count += 3;
        while (count >= 8) {
            data.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    const size_t pixels = p.pixels.size();
    for (size_t i = 0; i < pixels; ++i) {
        if (i % 2 == 0) code(4);  // clear
        uint32_t index = 0;
        for (uint32_t k = 0; k < 4; ++k)
            if (palette[k] == p.pixels[i]) index = k;
        code(index);
    }
    code(5);  // end
    if (count > 0) data.push_back(uint8_t(bits));
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return WriteBytes(path, out);
}

bool WriteBugleGif(const std::filesystem::path& path) {
    const uint32_t palette[4] = {0xFFFFFF, Rgb(230, 120, 20), Rgb(250, 190, 60), Rgb(120, 60, 10)};
    Picture p(16, 16, palette[0]);
    Horn(p, 0, 0, 16, palette[1], palette[2]);
    p.Fill(2, 10, 4, 14, palette[3]);
    return WriteGif(path, p, palette);
}

}  // namespace

bool WriteChatPanelSkins(const std::filesystem::path& root) {
    // "Hall" with a capital: the program "hall" lies in the same folder, and
    // the lobby's paths find the folder whatever case they use.
    const std::filesystem::path room = root / "Hall" / "room";
    return WriteBmp(room / "chatopback.bmp", StripBackground()) &&
           WriteBmp(room / "printscr.bmp", IconStrip(kCell, kCell, ScreenIcon)) &&
           WriteBmp(room / "face.bmp", IconStrip(kCell, kCell, FaceIcon)) &&
           WriteBmp(room / "action.bmp", IconStrip(kCell, kCell, ActionIcon)) &&
           WriteBmp(room / "box.bmp", IconStrip(kCell, kCell, BoxIcon)) &&
           WriteBmp(room / "bugle.bmp", IconStrip(kCell, kCell, BugleIcon)) &&
           WriteBmp(root / "Hall" / "gameframe" / "btn_send.bmp", SendButton()) &&
           WriteBmp(root / "chat" / "images" / "gm.bmp", GameMasterBadge()) &&
           WriteBugleGif(root / "chat" / "images" / "bugle.gif");
}

}  // namespace hallskins
