// Draws the room's service dialogs' pictures into the installation folder
// at build time: the strong box's and wallet's page backgrounds and
// buttons, the amount and count arrows, the prop pictures of the sale
// dialog and the loudspeaker dialog, and the recharge dialog's kind
// buttons (their captions are drawn by the buttons). Magenta 0xFF00FF is
// the colour key.
//
// Usage: hall_service_skins <installation folder>
#include "SkinPicture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

using skintools::ButtonStrip;
using skintools::Disc;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;

// A page background: a pale panel with a coloured band down its left edge
// and a soft border.
Picture PageBack(int w, int h, uint32_t accent) {
    Picture p(w, h, 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(Mix(accent, 0xFFFFFF, 235), 0xFFFFFF, y * 255 / (h - 1)));
    p.Fill(0, 0, w, 1, Mix(accent, 0xFFFFFF, 110));
    p.Fill(0, h - 1, w, h, Mix(accent, 0xFFFFFF, 110));
    p.Fill(0, 0, 1, h, Mix(accent, 0xFFFFFF, 110));
    p.Fill(w - 1, 0, w, h, Mix(accent, 0xFFFFFF, 110));
    p.Fill(1, 1, 7, h - 1, Mix(accent, 0xFFFFFF, 60));
    return p;
}

// A page button; a selected one is brighter and edged in the accent colour.
Picture PageButton(int cellW, int h, uint32_t accent, bool selected) {
    if (selected) return ButtonStrip(cellW, h, Mix(accent, 0xFFFFFF, 150), accent, Mix(accent, 0, 80));
    return ButtonStrip(cellW, h, 0xFFFFFF, Rgb(220, 228, 238), Rgb(140, 155, 180));
}

// A small square button strip with a glyph: '+', '-', '<' or '>'.
Picture GlyphButton(int w, int h, char glyph) {
    Picture p = ButtonStrip(w, h, Rgb(250, 250, 250), Rgb(205, 218, 235), Rgb(90, 120, 170));
    for (int cell = 0; cell < 4; ++cell) {
        const uint32_t ink = cell == 3 ? Rgb(160, 160, 160) : Rgb(30, 60, 120);
        const int cx = cell * w + w / 2, cy = h / 2;
        switch (glyph) {
        case '+':
            p.Fill(cx - 4, cy - 1, cx + 5, cy + 1, ink);
            p.Fill(cx - 1, cy - 4, cx + 1, cy + 5, ink);
            break;
        case '-': p.Fill(cx - 4, cy - 1, cx + 5, cy + 1, ink); break;
        default:
            for (int i = 0; i < 5; ++i) {
                const int x = glyph == '<' ? cx + 2 - i : cx - 2 + i;  // the tall end away from the point
                p.Fill(x, cy - (4 - i), x + 1, cy + (5 - i), ink);
            }
            break;
        }
    }
    return p;
}

// The prop pictures (100 x 100 on white).
Picture PropPicture(int kind) {
    Picture p(100, 100, 0xFFFFFF);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) p.Set(x, y, Mix(Rgb(235, 242, 252), 0xFFFFFF, y * 255 / 99));
    switch (kind) {
    case 0:  // speaker: a horn
        p.Fill(20, 40, 40, 60, Rgb(200, 150, 30));
        for (int x = 40; x < 78; ++x) {
            const int half = 10 + (x - 40) * 24 / 38;
            p.Fill(x, 50 - half, x + 1, 50 + half, Mix(Rgb(250, 210, 60), Rgb(200, 140, 20), (x - 40) * 6));
        }
        p.Fill(78, 24, 82, 76, Rgb(170, 110, 10));
        break;
    case 1:  // double score: two stars
        for (int s = 0; s < 2; ++s) {
            const int cx = 36 + s * 28, cy = 50;
            for (int y = -22; y <= 22; ++y)
                for (int x = -22; x <= 22; ++x) {
                    const double a = std::atan2(double(y), double(x)), r = std::sqrt(double(x * x + y * y));
                    const double edge = 11 + 9 * std::cos(5 * (a + 1.5708));
                    if (r <= edge) p.Set(cx + x, cy + y, s ? Rgb(250, 190, 40) : Rgb(240, 120, 30));
                }
        }
        break;
    case 2:  // amulet: a shield
        for (int y = 18; y < 86; ++y) {
            const int half = y < 50 ? 30 : 30 - (y - 50) * 30 / 36;
            p.Fill(50 - half, y, 50 + half, y + 1, y < 22 ? Rgb(40, 90, 170) : Rgb(70, 130, 210));
        }
        p.Fill(46, 30, 54, 70, 0xFFFFFF);
        p.Fill(34, 42, 66, 50, 0xFFFFFF);
        break;
    case 3:  // rose: a flower on a stem
        p.Fill(48, 50, 52, 92, Rgb(40, 140, 50));
        p.Fill(52, 70, 64, 74, Rgb(60, 170, 60));
        Disc(p, 50, 38, 22, Rgb(200, 20, 50));
        Disc(p, 50, 38, 14, Rgb(235, 50, 80));
        Disc(p, 50, 38, 6, Rgb(160, 10, 40));
        break;
    default:  // red bag: an envelope with a gold seal
        p.Fill(24, 14, 76, 88, Rgb(200, 25, 30));
        p.Fill(24, 14, 76, 36, Rgb(170, 15, 20));
        Disc(p, 50, 38, 9, Rgb(250, 200, 60));
        break;
    }
    return p;
}

bool WriteAll(const std::filesystem::path& root) {
    // "Hall": the program "hall" stands in the same folder, and the file
    // layer finds "hall\room\..." in any case.
    const std::filesystem::path room = root / "Hall" / "room", prop = room / "prop";
    const uint32_t blue = Rgb(60, 120, 200), green = Rgb(50, 150, 80), orange = Rgb(220, 130, 40);
    bool ok = WriteBmp(room / "strongbox_back_normal.bmp", PageBack(380, 150, blue)) &&
              WriteBmp(room / "strongbox_back_in.bmp", PageBack(380, 150, green)) &&
              WriteBmp(room / "strongbox_back_out.bmp", PageBack(380, 150, orange)) &&
              WriteBmp(room / "wallet_back_normal.bmp", PageBack(380, 150, blue)) &&
              WriteBmp(room / "wallet_back_in.bmp", PageBack(380, 150, green)) &&
              WriteBmp(room / "wallet_back_out.bmp", PageBack(380, 150, orange));
    const struct {
        const char* name;
        int width;
        uint32_t accent;
    } pages[] = {{"btn_strongbox_out", 116, orange}, {"btn_strongbox_in", 116, green}, {"btn_modifypsw", 116, blue},
                 {"btn_wallet_out", 186, orange},    {"btn_wallet_in", 186, green}};
    for (const auto& page : pages) {
        const std::string name = page.name;
        ok = ok && WriteBmp(room / (name + "_select.bmp"), PageButton(page.width, 26, page.accent, true)) &&
             WriteBmp(room / (name + "_unselect.bmp"), PageButton(page.width, 26, page.accent, false));
    }
    ok = ok && WriteBmp(room / "btn_add.bmp", GlyphButton(20, 20, '+')) &&
         WriteBmp(room / "btn_sub.bmp", GlyphButton(20, 20, '-')) &&
         WriteBmp(room / "btn_left.bmp", GlyphButton(24, 18, '<')) &&
         WriteBmp(room / "btn_right.bmp", GlyphButton(24, 18, '>'));
    const char* props[] = {"speaker.bmp", "dscore.bmp", "amulet.bmp", "rose.bmp", "redbag.bmp"};
    for (int i = 0; i < 5; ++i) ok = ok && WriteBmp(prop / props[i], PropPicture(i));
    Picture speaker(48, 48, 0xFFFFFF);
    {
        const Picture big = PropPicture(0);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) speaker.Set(x, y, big.pixels[size_t(y * 100 / 48) * 100 + size_t(x * 100 / 48)]);
    }
    ok = ok && WriteBmp(prop / "btn_speaker.bmp", speaker);
    const struct {
        const char* name;
        uint32_t top, bottom;
    } kinds[] = {{"btn_rechargecard.bmp", Rgb(255, 230, 170), Rgb(245, 170, 60)},
                 {"btn_rechargefast.bmp", Rgb(200, 235, 200), Rgb(100, 180, 100)},
                 {"btn_rechargeweb.bmp", Rgb(200, 222, 250), Rgb(110, 160, 225)},
                 {"btn_propshop.bmp", Rgb(240, 210, 240), Rgb(190, 120, 190)},
                 {"btn_rechargenewscorecard.bmp", Rgb(250, 215, 205), Rgb(225, 120, 100)}};
    for (const auto& kind : kinds)
        ok = ok && WriteBmp(room / kind.name, ButtonStrip(100, 32, kind.top, kind.bottom, Mix(kind.bottom, 0, 90)));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hall_service_skins <installation folder>\n");
        return 2;
    }
    const bool ok = WriteAll(std::filesystem::path(argv[1]));
    if (!ok) std::fprintf(stderr, "hall_service_skins: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
