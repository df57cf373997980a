// The main pane's pictures: the user card, the tree title and background,
// the web frame, the separator and switch strips, the pane's button strips
// (four cells each: normal, mouse over, pressed, disabled) and the wealth
// mark (bitmap resource 141). Accents are greens inside the tinted hue band,
// as the kit's own skin; magenta is the colour key.
#include "PaneSkins.h"

#include <cstdlib>
#include <map>
#include <string>

namespace hallskins {

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;
using skintools::WriteIcon;

// Three shades of one green: dark for borders and pressed faces, the middle for bands and pressed
// tops, light for highlights, so every pane picture shares the same accent.
const uint32_t kAccentDark = Rgb(48, 110, 38), kAccent = Rgb(76, 168, 64), kAccentLight = Rgb(156, 214, 150);
const uint32_t kWhite = Rgb(255, 255, 255);

// 5 x 7 capitals and marks, '#' set.
const std::map<char, std::vector<const char*>>& Letters() {
    // The map is a function-local static, so it is built on the first call and every later call
    // returns the same object. Each entry holds seven rows of five characters, and lowercase keys
    // are button icons rather than letters.
    static const std::map<char, std::vector<const char*>> letters = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'G', {" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", " # # ", " # # ", "  #  "}},
        {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
        {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
        // Icons of the small buttons.
        {'p', {"  #  ", " ### ", "  #  ", "     ", " ### ", "#####", "#####"}},  // avatar
        {'b', {"   ##", "  ## ", " ##  ", " #   ", "###  ", "###  ", "##   "}},  // brush
        {'h', {" ### ", "# # #", "# # #", "# ###", "#   #", "#   #", " ### "}},  // history
        {'x', {"  #  ", " ### ", "# # #", "  #  ", "  #  ", " ### ", "#####"}},  // experience up
        {'e', {"  #  ", " ##  ", "#####", " ##  ", "  ## ", "#####", "  ## "}},  // exchange
        {'g', {"## ##", " ### ", "#####", "# # #", "# # #", "# # #", "#####"}},  // present
    };
    return letters;
}

// Draws each character as a 5 x 7 glyph from Letters(). It then advances 6 pixels across or 9
// pixels down, so vertical labels keep two blank rows between glyphs. For example, "GAME" drawn
// vertically from y = 9 puts its glyphs at y 9, 18, 27 and 36.
void Text(Picture& p, const std::string& text, int x, int y, uint32_t ink, bool vertical) {
    for (char ch : text) {
        auto it = Letters().find(ch);
        if (it != Letters().end())
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 5; ++c)
                    if (it->second[size_t(r)][c] == '#') p.Set(x + c, y + r, ink);
        // The advance happens even when the character has no glyph, such as a space, so an unknown
        // character leaves a gap instead of collapsing the text.
        if (vertical) y += 9;
        else x += 6;
    }
}

// Six pixels per character minus the trailing one-pixel gap, so "BIND" is 4 * 6 - 1 = 23 wide. An
// empty string gives -1.
int TextWidth(const std::string& text) { return int(text.size()) * 6 - 1; }

// A strip of four cells with a rounded accent face and a centred label.
Picture ButtonStrip(int cellW, int cellH, const std::string& label, bool vertical, bool quiet) {
    // Four cells sit side by side: normal, over, pressed and disabled. Cell i starts at x = i *
    // cellW.
    Picture p(cellW * 4, cellH, kKey);
    // `quiet` changes only the normal cell, to a grey face with dark ink; the other three states
    // look the same for quiet and accented strips.
    const uint32_t tops[] = {quiet ? Rgb(236, 236, 236) : kAccentLight, Rgb(250, 250, 250), kAccent,
                             Rgb(225, 225, 225)};
    const uint32_t bottoms[] = {quiet ? Rgb(200, 200, 200) : kAccent, kAccentLight, kAccentDark,
                                Rgb(200, 200, 200)};
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) {
                // Only the four single corner pixels are skipped and keep the key colour, which
                // rounds the face by one pixel.
                const bool corner = (x == 0 || x == cellW - 1) && (y == 0 || y == cellH - 1);
                if (corner) continue;
                const bool border = x == 0 || y == 0 || x == cellW - 1 || y == cellH - 1;
                p.Set(i * cellW + x, y,
                      border ? (i == 3 ? Rgb(170, 170, 170) : kAccentDark)
                             : Mix(tops[i], bottoms[i], y * 255 / (cellH - 1)));
            }
        const uint32_t ink = i == 3 ? Rgb(150, 150, 150) : (quiet && i == 0 ? Rgb(60, 60, 60) : kWhite);
        if (vertical) {
            // A vertical label is 9 pixels per character minus the last gap of 2. "SERVICE" is 7 *
            // 9 - 2 = 61 high, so in an 80-high cell it starts at y = (80 - 61) / 2 = 9 and at x =
            // (24 - 5) / 2 = 9.
            const int h = int(label.size()) * 9 - 2;
            Text(p, label, i * cellW + (cellW - 5) / 2, (cellH - h) / 2, ink, true);
        } else {
            // Centring is by integer halves. "UNBIND" is 35 wide, so in a 52 x 20 cell it lands at
            // x = 8 and y = 6. A one-glyph label such as "<" in an 8-wide cell starts at x = 1.
            Text(p, label, i * cellW + (cellW - TextWidth(label)) / 2, (cellH - 7) / 2, ink, false);
        }
    }
    return p;
}

// The user card: a pale face with an accent band on top and a sunken
// avatar box at (16,9)-(91,96).
Picture UserCard(int w, int h) {
    Picture p(w, h, kWhite);
    // The gradient overwrites the whole white background, so the colour given to the constructor
    // never shows. It needs h above 1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(Rgb(246, 250, 245), Rgb(226, 238, 224), y * 255 / (h - 1)));
    // Fill takes half-open ranges: here rows 0 to 2 become accent, and the next fill colours only
    // row h - 1.
    p.Fill(0, 0, w, 3, kAccent);
    p.Fill(0, h - 1, w, h, kAccentLight);
    // A one-pixel grey border around the white inner box (17,10)-(90,95) makes the avatar box look
    // sunken.
    p.Fill(16, 9, 91, 96, Rgb(150, 150, 150));
    p.Fill(17, 10, 90, 95, kWhite);
    return p;
}

Picture TreeTitle(int w, int h, const std::string& label) {
    Picture p(w, h, kAccent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(kAccentLight, kAccent, y * 255 / (h - 1)));
    p.Fill(0, h - 1, w, h, kAccentDark);
    // The label starts at a fixed x of 46 rather than being centred. With the 26-high title it
    // sits at y = (26 - 7) / 2 = 9.
    Text(p, label, 46, (h - 7) / 2, kWhite, false);
    return p;
}

Picture TreeBack(int w, int h) {
    Picture p(w, h, kWhite);
    // Paints a tinted left column 36 wide with a light rule at x 36, a tinted right margin 4 wide
    // and a two-row light bottom edge.
    p.Fill(0, 0, 36, h, Rgb(232, 242, 230));
    p.Fill(36, 0, 37, h, kAccentLight);
    p.Fill(w - 4, 0, w, h, Rgb(232, 242, 230));
    p.Fill(0, h - 2, w, h, kAccentLight);
    return p;
}

// Three-pixel frame cells around a white middle.
Picture WebFrame() {
    Picture p(9, 9, kWhite);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // `edge` is the distance to the nearest border. Rings 0, 1 and 2 get dark, middle and
            // light accent, and the 3 x 3 centre stays white. For example, (2,5) has min(2,5,6,3)
            // = 2, so it is light.
            const int edge = std::min(std::min(x, y), std::min(8 - x, 8 - y));
            if (edge == 0) p.Set(x, y, kAccentDark);
            else if (edge == 1) p.Set(x, y, kAccent);
            else if (edge == 2) p.Set(x, y, kAccentLight);
        }
    return p;
}

Picture Separator(int w, int h) {
    Picture p(w, h, kAccent);
    // Each column blends from light to dark across the width. With w = 6 the blend weights are 0,
    // 51, 102, 153, 204 and 255.
    for (int x = 0; x < w; ++x) p.Fill(x, 0, x + 1, h, Mix(kAccentLight, kAccentDark, x * 255 / (w - 1)));
    return p;
}

// The wealth mark: a gold coin.
Picture Coin() {
    Picture p(16, 16, kKey);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // dx and dy are doubled offsets from the centre (7.5, 7.5), so d <= 196 keeps pixels
            // within 7 pixels. The darker rim covers the band beyond 6 pixels (d > 144).
            const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            // The shading weight y * 16 grows from 0 at the top to 240 at row 15.
            if (d <= 196) p.Set(x, y, d > 144 ? Rgb(170, 120, 20) : Mix(Rgb(255, 230, 120), Rgb(230, 170, 30), y * 16));
        }
    // A two-wide bar, x 7-8 and y 4-11, is drawn over the coin as its mark.
    p.Fill(7, 4, 9, 12, Rgb(170, 120, 20));
    return p;
}

enum class Shape { Disc, Ring, Folder, Cup, Square, Diamond };

// The tree's icons: a shape in a colour, optionally with a mark.
Picture TreeIcon(Shape shape, uint32_t colour, char mark, bool redRim) {
    Picture p(16, 16, kKey);
    const uint32_t dark = Mix(colour, 0, 110);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
            switch (shape) {
            case Shape::Disc:
            case Shape::Ring:
                // Disc and Ring share this branch. The face covers d <= 110 and the rim d > 72.
                // The weight 60 - y * 4 falls from 60 at the top to 0 at row 15, so the face is
                // lighter at the top. `redRim` only swaps the rim colour.
                if (d <= 110) p.Set(x, y, d > 72 ? (redRim ? Rgb(220, 30, 30) : dark) : Mix(colour, kWhite, 60 - y * 4));
                // The Ring is a disc with a white centre punched out to d <= 20.
                if (shape == Shape::Ring && d <= 20) p.Set(x, y, kWhite);
                break;
            case Shape::Folder:
                if ((y >= 3 && y <= 4 && x >= 1 && x <= 6) || (y >= 5 && y <= 13 && x >= 1 && x <= 14))
                    p.Set(x, y, (y == 5 || y == 13 || x == 1 || x == 14) ? dark : colour);
                break;
            case Shape::Cup:
                // The four parts are the bowl (rows 2-8), the stem, the base and the two handle
                // columns at x 1 and x 14.
                if ((y >= 2 && y <= 8 && x >= 3 && x <= 12) || (y >= 9 && y <= 11 && x >= 7 && x <= 8) ||
                    (y >= 12 && y <= 13 && x >= 4 && x <= 11) || (y >= 3 && y <= 5 && (x == 1 || x == 14)))
                    p.Set(x, y, y == 2 || y == 13 ? dark : colour);
                break;
            case Shape::Square:
                if (x >= 1 && x <= 14 && y >= 1 && y <= 14)
                    p.Set(x, y, (x == 1 || x == 14 || y == 1 || y == 14) ? dark : colour);
                break;
            case Shape::Diamond:
                if (std::abs(x - 7) + std::abs(y - 7) <= 7)
                    p.Set(x, y, std::abs(x - 7) + std::abs(y - 7) == 7 ? dark : colour);
                break;
            }
        }
    // Digits 1-9 use the 3 x 5 table at (6,5), indexed by mark - '1', so '1' selects row 0. Any
    // other mark except a space is drawn as a 5 x 7 glyph at (5,4); a mark with no glyph draws
    // nothing.
    if (mark >= '1' && mark <= '9') {
        static const char* const kSmall[9][5] = {
            {" # ", "## ", " # ", " # ", "###"}, {"## ", "  #", " # ", "#  ", "###"}, {"## ", "  #", " # ", "  #", "## "},
            {"# #", "# #", "###", "  #", "  #"}, {"###", "#  ", "## ", "  #", "## "}, {" ##", "#  ", "###", "# #", "###"},
            {"###", "  #", " # ", " # ", " # "}, {"###", "# #", "###", "# #", "###"}, {"###", "# #", "###", "  #", "## "},
        };
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                if (kSmall[mark - '1'][r][c] == '#') p.Set(6 + c, 5 + r, kWhite);
    } else if (mark != ' ') {
        Text(p, std::string(1, mark), 5, 4, kWhite, false);
    }
    return p;
}

}  // namespace

bool WritePaneSkins(const std::filesystem::path& root) {
    // The strip paths below use '/', which std::filesystem accepts as a separator on every
    // platform when they are appended to root.
    const std::filesystem::path win = root / "WinMain", common = root / "common";
    struct Strip {
        const char* file;
        int cellW, cellH;
        const char* label;
        bool vertical, quiet;
    };
    // file, cell size, label, vertical label, grey (not shown) face.
    static const Strip kStrips[] = {
        {"WinMain/btn_gamelist2.bmp", 24, 80, "GAME", true, false},
        {"WinMain/btn_gamelist1.bmp", 24, 80, "GAME", true, true},
        {"WinMain/btn_servicelist2.bmp", 24, 80, "SERVICE", true, false},
        {"WinMain/btn_servicelist1.bmp", 24, 80, "SERVICE", true, true},
        {"WinMain/btn_accountbind.bmp", 52, 20, "BIND", false, false},
        {"WinMain/btn_releasebind.bmp", 52, 20, "UNBIND", false, false},
        {"WinMain/btn_avatar.bmp", 20, 20, "p", false, false},
        {"WinMain/btn_brush.bmp", 20, 20, "b", false, false},
        {"WinMain/btn_history.bmp", 20, 20, "h", false, false},
        {"WinMain/btn_expchangemoney.bmp", 20, 20, "x", false, false},
        {"WinMain/btn_exchangejetton.bmp", 20, 20, "e", false, false},
        {"WinMain/btn_presentjetton.bmp", 20, 20, "g", false, false},
        {"common/btn_switchleft.bmp", 8, 56, "<", false, false},
        {"common/btn_switchright.bmp", 8, 56, ">", false, false},
    };
    bool ok = true;
    // `ok &&` short-circuits, so after the first failed write no further picture in the function
    // is drawn or written.
    for (const Strip& s : kStrips)
        ok = ok && WriteBmp(root / s.file, ButtonStrip(s.cellW, s.cellH, s.label, s.vertical, s.quiet));
    ok = ok && WriteBmp(win / "userinfo.bmp", UserCard(kCardWidth, kCardHeight));
    ok = ok && WriteBmp(win / "treetitle_game.bmp", TreeTitle(kCardWidth, kTitleHeight, "GAMES"));
    ok = ok && WriteBmp(win / "treetitle_service.bmp", TreeTitle(kCardWidth, kTitleHeight, "SERVICES"));
    // The tree background is 40 high while its width follows the card. Separator likewise uses 6 x
    // 40.
    ok = ok && WriteBmp(win / "treeback.bmp", TreeBack(kCardWidth, 40));
    ok = ok && WriteBmp(win / "webframe.bmp", WebFrame());
    ok = ok && WriteBmp(common / "separate.bmp", Separator(6, 40));
    ok = ok && WriteBmp(root / "res" / "bitmap" / "141.bmp", Coin());
    // The tree's image list, in its order (resource ids of WndMain_TreeCtrl).
    struct Icon {
        unsigned id;
        // These are the fields TreeIcon needs; `id` only names the output file.
        Shape shape;
        uint32_t colour;
        char mark;
        bool redRim;
    };
    const uint32_t blue = Rgb(60, 120, 210), yellow = Rgb(236, 188, 60), green = Rgb(60, 170, 70);
    // Ids 153-160 are the eight second-level kinds, each a square with its digit mark. The last
    // five room-state entries repeat earlier shapes with the red rim.
    const Icon icons[] = {
        {144, Shape::Disc, blue, ' ', false},                 // root
        {153, Shape::Square, Rgb(70, 130, 200), '1', false},  // second-level kinds 1-8
        {154, Shape::Square, Rgb(60, 160, 90), '2', false},
        {155, Shape::Square, Rgb(210, 130, 40), '3', false},
        {156, Shape::Square, Rgb(170, 80, 190), '4', false},
        {157, Shape::Square, Rgb(200, 60, 60), '5', false},
        {158, Shape::Square, Rgb(40, 160, 170), '6', false},
        {159, Shape::Square, Rgb(120, 120, 120), '7', false},
        {160, Shape::Square, Rgb(150, 110, 60), '8', false},
        {152, Shape::Folder, Rgb(240, 150, 60), ' ', false},  // recent games
        {136, Shape::Folder, yellow, ' ', false},             // directory or area
        {165, Shape::Cup, Rgb(230, 180, 30), ' ', false},     // match
        {135, Shape::Disc, green, ' ', false},                // room states
        {137, Shape::Disc, blue, ' ', false},
        {149, Shape::Disc, Rgb(230, 140, 30), ' ', false},
        {150, Shape::Disc, Rgb(150, 150, 150), ' ', false},
        {166, Shape::Ring, Rgb(50, 150, 200), ' ', false},    // service
        {161, Shape::Disc, blue, ' ', true},                  // room states, flag 0x80
        {162, Shape::Disc, green, ' ', true},
        {163, Shape::Disc, Rgb(230, 140, 30), ' ', true},
        {164, Shape::Disc, Rgb(150, 150, 150), ' ', true},
        {167, Shape::Ring, Rgb(50, 150, 200), ' ', true},
        {138, Shape::Diamond, Rgb(150, 80, 200), ' ', false},  // game
        {134, Shape::Diamond, Rgb(120, 120, 120), ' ', false},
    };
    for (const Icon& icon : icons)
        ok = ok && WriteIcon(root / "res" / "icon" / (std::to_string(icon.id) + ".ico"),
                             TreeIcon(icon.shape, icon.colour, icon.mark, icon.redRim));
    // Returns false as soon as any write fails; the pictures written before the failure stay on
    // disk.
    return ok;
}

}  // namespace hallskins
