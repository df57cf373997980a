// Draws the right frames' skin pictures into the installation folder at
// build time: the switch button's two strips, the user list's status
// icons, the room frame's list, queue and prop strip
// backgrounds with the prop button face, and the in-game frame's user card
// and its six buttons. Buttons are four-cell strips (normal, hover, down,
// disabled). Magenta 0xFF00FF is the colour key.
//
// Usage: hall_rightframe_skins <installation folder>
#include "SkinPicture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;

const uint32_t kBlue = Rgb(58, 110, 180), kPale = Rgb(222, 234, 248), kEdge = Rgb(40, 80, 140);

// A glyph of '#' cells, one string per row.
using Glyph = std::vector<const char*>;

void Stamp(Picture& p, const Glyph& g, int x, int y, uint32_t ink) {
    for (size_t r = 0; r < g.size(); ++r)
        for (int c = 0; g[r][c]; ++c)
            if (g[r][c] == '#') p.Set(x + c, y + int(r), ink);
}

// A four-cell strip of w x h cells: a rounded face shaded top to bottom,
// lighter on hover, darker and shifted when down, grey when disabled, with
// the glyph centred.
Picture Strip(int w, int h, uint32_t top, uint32_t bottom, const Glyph& glyph, uint32_t ink) {
    Picture p(w * 4, h, kKey);
    const int gw = glyph.empty() ? 0 : int(std::char_traits<char>::length(glyph[0]));
    const int gh = int(glyph.size());
    for (int cell = 0; cell < 4; ++cell) {
        uint32_t a = top, b = bottom, edge = Mix(bottom, 0, 90), in = ink;
        if (cell == 1) a = Mix(top, 0xFFFFFF, 90), b = Mix(bottom, 0xFFFFFF, 60);
        if (cell == 2) a = Mix(bottom, 0, 30), b = Mix(top, 0, 30);
        if (cell == 3) a = Rgb(225, 225, 225), b = Rgb(190, 190, 190), edge = Rgb(150, 150, 150), in = Rgb(140, 140, 140);
        const int x0 = cell * w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
                if (corner) continue;
                const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                p.Set(x0 + x, y, border ? edge : Mix(a, b, h > 1 ? y * 255 / (h - 1) : 0));
            }
        const int shift = cell == 2 ? 1 : 0;
        Stamp(p, glyph, x0 + (w - gw) / 2 + shift, (h - gh) / 2 + shift, in);
    }
    return p;
}

// A panel shaded from `top` to `bottom` with a one-pixel rim.
Picture Panel(int w, int h, uint32_t top, uint32_t bottom, uint32_t rim) {
    Picture p(w, h, top);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(top, bottom, h > 1 ? y * 255 / (h - 1) : 0));
    p.Fill(0, 0, w, 1, rim);
    p.Fill(0, h - 1, w, h, rim);
    p.Fill(0, 0, 1, h, rim);
    p.Fill(w - 1, 0, w, h, rim);
    return p;
}

// Status icons, 16 pixels each: seated, ready, playing, dropped, watching.
Picture StatusIcons() {
    Picture p(80, 16, kKey);
    const Glyph chair = {"            ", "  ##        ", "  ##        ", "  ##        ", "  ##        ",
                         "  ########  ", "  ########  ", "  ##    ##  ", "  ##    ##  ", "  ##    ##  "};
    const Glyph tick = {"          ##", "         ## ", "        ##  ", "##     ##   ", " ##   ##    ",
                        "  ## ##     ", "   ###      ", "    #       "};
    const Glyph cards = {" ######     ", " #    #     ", " # ######   ", " # #    #   ", " # #  # #   ",
                         " ### ## #   ", "   #    #   ", "   ######   "};
    const Glyph cross = {"##      ##", " ##    ## ", "  ##  ##  ", "   ####   ", "   ####   ", "  ##  ##  ",
                         " ##    ## ", "##      ##"};
    const Glyph eye = {"   ######   ", "  #      #  ", " #  ####  # ", "#  ##  ##  #", " #  ####  # ",
                       "  #      #  ", "   ######   "};
    Stamp(p, chair, 2, 3, Rgb(120, 80, 40));
    Stamp(p, tick, 16 + 2, 4, Rgb(20, 150, 40));
    Stamp(p, cards, 32 + 2, 4, Rgb(30, 80, 200));
    Stamp(p, cross, 48 + 3, 4, Rgb(210, 30, 30));
    Stamp(p, eye, 64 + 2, 5, Rgb(110, 60, 160));
    return p;
}

Glyph Arrow(bool right) {
    if (right) return {"#   ", "##  ", "### ", "####", "### ", "##  ", "#   "};
    return {"   #", "  ##", " ###", "####", " ###", "  ##", "   #"};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <installation folder>\n", argv[0]);
        return 2;
    }
    // "Hall": the program "hall" stands in the same folder, and the file
    // layer finds "hall\\room\\..." whatever the case.
    const std::filesystem::path root = argv[1], common = root / "common", room = root / "Hall" / "room",
                                game = root / "Hall" / "gameframe";
    const uint32_t ink = 0xFFFFFF;
    bool ok = WriteBmp(common / "btn_switchright.bmp", Strip(10, 64, Rgb(104, 150, 210), kBlue, Arrow(true), ink)) &&
              WriteBmp(common / "btn_switchleft.bmp", Strip(10, 64, Rgb(104, 150, 210), kBlue, Arrow(false), ink)) &&
              WriteBmp(room / "listicon.bmp", StatusIcons()) &&
              WriteBmp(room / "listback.bmp", Panel(16, 16, kPale, kPale, kPale)) &&
              WriteBmp(room / "queueback.bmp", Panel(250, 40, kPale, Rgb(200, 218, 240), Rgb(160, 190, 225))) &&
              WriteBmp(room / "propback.bmp", Panel(250, 40, Rgb(236, 242, 250), Rgb(196, 214, 238), Rgb(150, 180, 220))) &&
              WriteBmp(room / "btn_prop.bmp", Strip(34, 34, Rgb(250, 250, 252), Rgb(214, 226, 242), {}, ink));
    // The card: a pale panel with the avatar box and the level bar's place.
    Picture card = Panel(250, 150, Rgb(246, 249, 253), Rgb(214, 228, 246), Rgb(150, 180, 220));
    card.Fill(19, 9, 94, 96, Rgb(150, 180, 220));
    card.Fill(20, 10, 93, 95, 0xFFFFFF);
    card.Fill(0, 125, 250, 126, Rgb(180, 200, 230));
    ok = ok && WriteBmp(game / "userinfo.bmp", card);
    // The frame's buttons: a symbol each (their names are their tool tips).
    struct Button {
        const char* file;
        int w, h;
        uint32_t top, bottom;
        Glyph glyph;
    };
    const Glyph box = {"########", "#      #", "#  ##  #", "#  ##  #", "#      #", "########"};
    const Glyph wallet = {" ###### ", "#      #", "#    ###", "#    # #", "#    ###", " ###### "};
    const Glyph gear = {"  #  #  ", " ###### ", "##    ##", " #    # ", "##    ##", " ###### ", "  #  #  "};
    const Glyph home = {"   ##   ", "  ####  ", " ###### ", "########", " #    # ", " # ## # ", " # ## # "};
    const Glyph coin = {"  ####  ", " #    # ", "#  ##  #", "# #    #", "#  ##  #", " #    # ", "  ####  "};
    const Glyph door = {" ###### ", " #    # ", " #    # ", " #  # # ", " #    # ", " #    # ", " ###### "};
    const Button buttons[] = {
        {"btn_strongbox.bmp", 44, 24, Rgb(255, 226, 150), Rgb(230, 170, 50), box},
        {"btn_wallet.bmp", 44, 24, Rgb(255, 226, 150), Rgb(230, 170, 50), wallet},
        {"btn_config.bmp", 44, 24, Rgb(200, 224, 250), Rgb(120, 160, 215), gear},
        {"btn_exchangejetton.bmp", 44, 24, Rgb(210, 240, 200), Rgb(110, 180, 100), coin},
        {"btn_hall.bmp", 44, 24, Rgb(200, 224, 250), Rgb(120, 160, 215), home},
        {"btn_exit.bmp", 44, 24, Rgb(250, 200, 190), Rgb(210, 90, 70), door},
        {"btn_roseexchange.bmp", 56, 22, Rgb(255, 220, 230), Rgb(230, 120, 150), {}},
    };
    for (const Button& b : buttons) ok = ok && WriteBmp(game / b.file, Strip(b.w, b.h, b.top, b.bottom, b.glyph, Rgb(60, 40, 20)));
    if (!ok) {
        std::fprintf(stderr, "cannot write the right frames' pictures under %s\n", root.string().c_str());
        return 1;
    }
    return 0;
}
