// The chat's pictures: the face picker's grid "chat\images\face.bmp" (24 x
// 24 cells, ten to a row) and each face alone for the chat page
// ("chat\images\fNN.bmp", what the sample face table's HTML names), the
// list header of the action picker, and the private chat dialog's title
// strips and send button. Magenta is the colour key.
//
// The lobby's "hall\..." skin folder is written as "Hall": the program
// `hall` itself lies in the installation folder, and a file and a folder
// cannot share one name there.
#include "ChatSkins.h"

#include <cstdio>
#include <cstdlib>

namespace hallskins {

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;

constexpr int kCell = 24;

// Face n drawn into the 24 x 24 cell at (ox, oy): a round face whose
// colour, eyes and mouth vary with n, so every cell can be told apart.
void DrawFace(Picture& p, int ox, int oy, int n) {
    static const uint32_t kSkins[] = {Rgb(255, 214, 64), Rgb(255, 190, 90), Rgb(250, 150, 140), Rgb(150, 210, 255),
                                      Rgb(170, 230, 140)};
    const uint32_t skin = kSkins[n % 5], ink = Rgb(90, 50, 20);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            const int dx = 2 * x - 23, dy = 2 * y - 23, d = dx * dx + dy * dy;
            if (d <= 20 * 20) p.Set(ox + x, oy + y, d > 18 * 18 ? Mix(skin, ink, 140) : skin);
        }
    // Eyes: dots, lines or wide open.
    const int eyes = (n / 5) % 3;
    for (int side = 0; side < 2; ++side) {
        const int ex = ox + (side ? 15 : 8), ey = oy + 9;
        if (eyes == 0) p.Fill(ex, ey, ex + 2, ey + 3, ink);
        if (eyes == 1) p.Fill(ex - 1, ey + 1, ex + 3, ey + 2, ink);
        if (eyes == 2) {
            p.Fill(ex - 1, ey - 1, ex + 3, ey + 3, 0xFFFFFF);
            p.Fill(ex, ey, ex + 2, ey + 2, ink);
        }
    }
    // Mouth: smile, frown, open, flat, grin.
    const int mouth = n % 5;
    for (int x = 7; x <= 16; ++x) {
        const int t = x - 7;
        const int curve = (t * (9 - t)) / 8;  // 0 at the ends, 2 in the middle
        int y = 16;
        if (mouth == 0) y = 15 + curve;
        if (mouth == 1) y = 18 - curve;
        if (mouth == 3) y = 17;
        if (mouth == 2 && x >= 9 && x <= 14) {
            p.Fill(ox + x, oy + 15, ox + x + 1, oy + 19, ink);
            continue;
        }
        if (mouth == 2) continue;
        p.Set(ox + x, oy + y, ink);
        if (mouth == 4) p.Set(ox + x, oy + y + 1, 0xFFFFFF), p.Set(ox + x, oy + y + 2, ink);
    }
    // A mark of the face's number in the corner: one pip per tens.
    for (int i = 0; i < n / 10; ++i) p.Set(ox + 20, oy + 3 + 2 * i, Rgb(200, 40, 40));
}

Picture FaceGrid(int count) {
    const int rows = (count + 9) / 10;
    Picture p(10 * kCell, rows * kCell, Rgb(250, 250, 246));
    for (int n = 0; n < count; ++n) DrawFace(p, (n % 10) * kCell, (n / 10) * kCell, n);
    // Faint cell lines, as the picker's grid.
    for (int x = 0; x < p.width; x += kCell) p.Fill(x, 0, x + 1, p.height, Rgb(226, 226, 220));
    for (int y = 0; y < p.height; y += kCell) p.Fill(0, y, p.width, y + 1, Rgb(226, 226, 220));
    return p;
}

Picture OneFace(int n) {
    Picture p(kCell, kCell, 0xFFFFFF);
    DrawFace(p, 0, 0, n);
    return p;
}

// The list header cell: a soft blue gradient with a light right edge.
Picture ListHead() {
    Picture p(60, 22, 0);
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 60; ++x)
            p.Set(x, y, x == 59 || y == 0 ? Rgb(200, 225, 250) : Mix(Rgb(110, 165, 225), Rgb(60, 120, 190), y * 255 / 21));
    return p;
}

// The header's sort arrows (up, then down), white on magenta.
Picture ListArrow() {
    Picture p(14, 5, kKey);
    for (int r = 0; r < 4; ++r)
        for (int x = 3 - r; x <= 3 + r; ++x) {
            p.Set(x, r, 0xFFFFFF);
            p.Set(7 + x, 3 - r, 0xFFFFFF);
        }
    return p;
}

// A title strip over a column of the private chat dialog.
Picture TitleStrip(int w, uint32_t tint) {
    Picture p(w, 24, 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < w; ++x) p.Set(x, y, Mix(Mix(tint, 0xFFFFFF, 150), tint, y * 255 / 23));
    p.Fill(0, 23, w, 24, Mix(tint, 0, 60));
    return p;
}

// The send button: four cells (normal, hover, pressed, disabled) with a
// paper-plane mark, rounded corners keyed out.
Picture SendButton() {
    constexpr int w = 88, h = 56;
    Picture p(w * 4, h, kKey);
    const uint32_t top = Rgb(120, 185, 245), bottom = Rgb(40, 110, 200);
    for (int cell = 0; cell < 4; ++cell) {
        uint32_t t = top, b = bottom;
        if (cell == 1) t = Mix(top, 0xFFFFFF, 90), b = Mix(bottom, 0xFFFFFF, 60);
        if (cell == 2) t = bottom, b = top;
        if (cell == 3) t = Rgb(225, 225, 225), b = Rgb(190, 190, 190);
        const int ox = cell * w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool corner = (x < 2 || x > w - 3) && (y < 2 || y > h - 3);
                if (corner) continue;
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                p.Set(ox + x, y, edge ? Rgb(30, 70, 140) : Mix(t, b, y * 255 / (h - 1)));
            }
        // The plane: a white triangle pointing right.
        const uint32_t mark = cell == 3 ? Rgb(160, 160, 160) : 0xFFFFFF;
        for (int x = 0; x < 30; ++x)
            for (int y = -x / 2; y <= x / 2; ++y) p.Set(ox + 58 - x, h / 2 + y, mark);
        p.Fill(ox + 29, h / 2 - 1, ox + 46, h / 2 + 1, Mix(t, b, 128));
    }
    return p;
}

}  // namespace

bool WriteChatSkins(const std::filesystem::path& root) {
    const std::filesystem::path images = root / "chat" / "images", room = root / "Hall" / "room";
    bool ok = WriteBmp(images / "face.bmp", FaceGrid(kChatFaceCount));
    for (int n = 0; n < kChatFaceCount && ok; ++n) {
        char name[24];
        std::snprintf(name, sizeof name, "f%02d.bmp", n);
        ok = WriteBmp(images / name, OneFace(n));
    }
    return ok && WriteBmp(root / "common" / "listhead.bmp", ListHead()) &&
           WriteBmp(root / "common" / "listarrow.bmp", ListArrow()) &&
           WriteBmp(room / "pchatitle1.bmp", TitleStrip(334, Rgb(70, 130, 200))) &&
           WriteBmp(room / "pchatitle2.bmp", TitleStrip(98, Rgb(70, 130, 200))) &&
           WriteBmp(room / "btn_sendpchat.bmp", SendButton());
}

}  // namespace hallskins
