// The login, registration and service dialogs' pictures: the check box,
// the login dialog's buttons, tab pages and on-screen keyboard, the about
// box's picture and the download servers' icon. Magenta is the colour key.
#include "DialogSkins.h"

#include <cstdlib>

namespace hallskins {

namespace {

using skintools::ButtonStrip;
using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;
using skintools::WriteBmp;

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

}  // namespace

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

}  // namespace hallskins
