// Draws the kit's own skin files into the installation folder at build
// time: the default skin INI with its title, frame, caption-button and
// message-box button strips, the message box icon, the combo box arrow, the
// progress bar, the list header cell and sort arrows, the slider's channel
// and thumb, and the lobby's hand cursor (resource 148).
//
// Colours: accents are greens of hue byte ~80 (inside the tinted band), so
// they follow the user's theme; magenta 0xFF00FF marks pixels cut away by
// colour keys; the progress bar holds neither, so it never tints.
//
// Usage: kit_skins <installation folder>
#include "SkinPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using skintools::kKey;
using skintools::Mix;
using skintools::Picture;
using skintools::PutLE;
using skintools::Rgb;
using skintools::WriteBmp;
using skintools::WriteBytes;

constexpr uint32_t kWhite = 0xFFFFFF;

// Accent greens: hue byte about 80 at every lightness used here.
const uint32_t kAccentDark = Rgb(48, 110, 38), kAccent = Rgb(76, 168, 64), kAccentLight = Rgb(156, 214, 150);

// A 32 x 32 cursor (32-bit colour with an AND mask) with its hot spot.
bool WriteCursor(const std::filesystem::path& path, const Picture& p, const std::vector<bool>& opaque, int hotX,
                 int hotY) {
    const int w = 32, h = 32;
    const uint32_t maskRow = 4, colourBytes = uint32_t(w * h * 4), maskBytes = maskRow * uint32_t(h);
    const uint32_t dibBytes = 40 + colourBytes + maskBytes;
    std::vector<uint8_t> out(6 + 16 + dibBytes, 0);
    PutLE(out, 2, 2, 2);  // cursor
    PutLE(out, 4, 1, 2);
    out[6] = uint8_t(w);
    out[7] = uint8_t(h);
    PutLE(out, 10, uint32_t(hotX), 2);
    PutLE(out, 12, uint32_t(hotY), 2);
    PutLE(out, 14, dibBytes, 4);
    PutLE(out, 18, 22, 4);
    size_t at = 22;
    PutLE(out, at, 40, 4);
    PutLE(out, at + 4, uint32_t(w), 4);
    PutLE(out, at + 8, uint32_t(h * 2), 4);
    PutLE(out, at + 12, 1, 2);
    PutLE(out, at + 14, 32, 2);
    PutLE(out, at + 20, colourBytes + maskBytes, 4);
    at += 40;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const uint32_t c = opaque[i] ? p.pixels[i] : 0;
            PutLE(out, at, c | (opaque[i] ? 0xFF000000u : 0), 4);
            at += 4;
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x)
            if (!opaque[size_t(y) * size_t(w) + size_t(x)]) out[at + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        at += maskRow;
    }
    return WriteBytes(path, out);
}

// The title: a vertical accent gradient with a light top line. It has no
// magenta: frames draw it without a colour key (their 3-pixel border frames
// it), and dialogs round their top corners with their window region.
Picture Title(int width, int height) {
    Picture p(width, height, 0);
    p.Each([&](int, int y, uint32_t) {
        uint32_t c = Mix(kAccent, kAccentDark, y * 255 / (height - 1));
        if (y == 0) c = kAccentLight;
        return c;
    });
    return p;
}

// The frame: a dark accent outer line, a light inner one, white inside.
Picture Frame(int size) {
    Picture p(size, size, kWhite);
    p.Each([&](int x, int y, uint32_t c) {
        const int edge = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
        if (edge == 0) return kAccentDark;
        if (edge == 1) return kAccent;
        if (edge == 2) return kAccentLight;
        return c;
    });
    return p;
}

enum class Glyph { Close, Max, Min, Restore };

// A caption button strip: four cells (normal, over, pressed, disabled),
// each a rounded square on magenta with a white glyph.
Picture CaptionStrip(int cell, Glyph glyph) {
    Picture p(cell * 4, cell, kKey);
    const uint32_t faces[] = {kAccent, kAccentLight, kAccentDark, Rgb(160, 160, 160)};
    for (int i = 0; i < 4; ++i) {
        const int ox = i * cell, shift = i == 2 ? 1 : 0;
        for (int y = 1; y < cell - 1; ++y)
            for (int x = 1; x < cell - 1; ++x) {
                const bool corner = (x == 1 || x == cell - 2) && (y == 1 || y == cell - 2);
                if (!corner) p.at(ox + x, y) = faces[i];
            }
        const uint32_t ink = i == 3 ? Rgb(220, 220, 220) : kWhite;
        const int a = cell / 4 + shift, b = cell - 1 - cell / 4 + shift;
        for (int t = a; t <= b; ++t) {
            switch (glyph) {
            case Glyph::Close:
                p.at(ox + t, t) = ink;
                p.at(ox + t, cell - 1 - t + 2 * shift) = ink;
                if (t + 1 <= b) p.at(ox + t + 1, t) = ink, p.at(ox + t + 1, cell - 1 - t + 2 * shift) = ink;
                break;
            case Glyph::Max:
                p.at(ox + t, a) = p.at(ox + t, a + 1) = p.at(ox + t, b) = ink;
                p.at(ox + a, t) = p.at(ox + b, t) = ink;
                break;
            case Glyph::Min:
                p.at(ox + t, b - 1) = p.at(ox + t, b) = ink;
                break;
            case Glyph::Restore:
                break;  // drawn below: two overlapping windows
            }
        }
        if (glyph == Glyph::Restore) {
            // The front window (lower left) and the back one peeking out above right.
            const int fx0 = a, fy0 = a + 3, fx1 = b - 3, fy1 = b;
            for (int x = fx0; x <= fx1; ++x) p.at(ox + x, fy0) = p.at(ox + x, fy0 + 1) = p.at(ox + x, fy1) = ink;
            for (int y = fy0; y <= fy1; ++y) p.at(ox + fx0, y) = p.at(ox + fx1, y) = ink;
            const int bx0 = a + 3, by0 = a, bx1 = b, by1 = b - 3;
            for (int x = bx0; x <= bx1; ++x) p.at(ox + x, by0) = ink;
            for (int y = by0; y <= by1; ++y) p.at(ox + bx1, y) = ink;
            for (int y = by0; y < fy0; ++y) p.at(ox + bx0, y) = ink;
            for (int x = fx1 + 1; x <= bx1; ++x) p.at(ox + x, by1) = ink;
        }
    }
    return p;
}

// The message box button strip: four cells of a rounded push button.
Picture ButtonStrip(int cellW, int cellH) {
    Picture p(cellW * 4, cellH, kKey);
    const uint32_t tops[] = {Rgb(250, 250, 250), kAccentLight, kAccent, Rgb(225, 225, 225)};
    const uint32_t bottoms[] = {Rgb(214, 214, 214), kAccent, kAccentDark, Rgb(200, 200, 200)};
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x) {
                const bool corner = (x == 0 || x == cellW - 1) && (y == 0 || y == cellH - 1);
                if (corner) continue;
                const bool border = x == 0 || y == 0 || x == cellW - 1 || y == cellH - 1;
                p.at(i * cellW + x, y) = border ? (i == 3 ? Rgb(170, 170, 170) : kAccentDark)
                                                : Mix(tops[i], bottoms[i], y * 255 / (cellH - 1));
            }
    }
    return p;
}

// The message box icon: a blue disc with a white "i" on white.
Picture Info() {
    Picture p(32, 32, kWhite);
    p.Each([](int x, int y, uint32_t c) {
        const double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy);
        if (d > 15) return c;
        uint32_t disc = Mix(Rgb(80, 140, 230), Rgb(30, 80, 180), int(d * 255 / 15));
        const bool dot = (x - 15.5) * (x - 15.5) + (y - 9.5) * (y - 9.5) < 6.5;
        const bool stem = x >= 14 && x <= 17 && y >= 13 && y <= 24;
        return dot || stem ? kWhite : disc;
    });
    return p;
}

// The combo box arrow: four 16 x 16 cells. The box always shows the one
// at x = 16 and never tints it, so that cell is a neutral grey that sits
// with any theme.
Picture DropArrow() {
    Picture p(64, 16, kWhite);
    const uint32_t faces[] = {Rgb(236, 236, 236), Rgb(232, 232, 232), Rgb(214, 214, 214), Rgb(240, 240, 240)};
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool border = x == 0 || y == 0 || x == 15 || y == 15;
                p.at(i * 16 + x, y) = border ? Rgb(170, 170, 170) : faces[i];
            }
        const uint32_t ink = i == 3 ? Rgb(180, 180, 180) : Rgb(40, 40, 40);
        for (int r = 0; r < 4; ++r)
            for (int x = 4 + r; x <= 11 - r; ++x) p.at(i * 16 + x, 6 + r) = ink;
    }
    return p;
}

// The progress bar: the track over the bar, two stacked halves; blues and
// greys only (no magenta, nothing in the tinted hue band).
Picture Progress() {
    Picture p(200, 24, 0);
    p.Each([](int x, int y, uint32_t) {
        if (y < 12) return y == 0 || y == 11 || x == 0 || x == 199 ? Rgb(180, 180, 180) : Rgb(236, 236, 236);
        const int t = (y - 12) * 255 / 11;
        return Mix(Rgb(120, 180, 250), Rgb(30, 100, 200), t);
    });
    return p;
}

// The list header cell: a vertical accent gradient, stretched over every
// item; its last column is a light separator.
Picture HeaderCell() {
    Picture p(60, 22, 0);
    p.Each([](int x, int y, uint32_t) {
        if (x == 59) return kAccentLight;
        if (y == 0) return kAccentLight;
        return Mix(kAccent, kAccentDark, y * 255 / 21);
    });
    return p;
}

// The header's sort arrows on magenta: ascending (pointing up), then
// descending; white, so they show on the accent.
Picture SortArrow() {
    Picture p(14, 5, kKey);
    for (int r = 0; r < 4; ++r)
        for (int x = 3 - r; x <= 3 + r; ++x) {
            p.at(x, r) = kWhite;
            p.at(7 + x, 3 - r) = kWhite;
        }
    return p;
}

// The slider channel: a thin sunken groove with an accent fill.
Picture SliderChannel() {
    Picture p(120, 4, 0);
    p.Each([](int x, int y, uint32_t) {
        if (y == 0 || x == 0) return Rgb(150, 150, 150);
        if (y == 3 || x == 119) return kWhite;
        return kAccentLight;
    });
    return p;
}

// The slider thumb: a rounded accent knob on magenta, 11 x 16.
Picture SliderThumb() {
    Picture p(11, 16, kKey);
    p.Each([](int x, int y, uint32_t c) {
        const bool corner = (x == 0 || x == 10) && (y == 0 || y == 15);
        if (corner) return c;
        if (x == 0 || y == 0 || x == 10 || y == 15) return kAccentDark;
        return Mix(kAccentLight, kAccent, y * 255 / 15);
    });
    return p;
}

// The hand cursor: a pointing hand, hot spot at the fingertip.
void Hand(Picture& p, std::vector<bool>& opaque) {
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) opaque[size_t(y) * 32 + size_t(x)] = true, p.at(x, y) = kWhite;
    };
    fill(6, 0, 9, 12);    // index finger
    fill(9, 6, 12, 12);   // other fingers
    fill(12, 7, 15, 12);
    fill(15, 8, 18, 13);
    fill(2, 9, 6, 13);    // thumb
    fill(4, 12, 18, 19);  // palm
    fill(6, 19, 16, 21);
    // A black outline around the white hand.
    std::vector<bool> inside = opaque;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (inside[size_t(y) * 32 + size_t(x)]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < 32 && ny < 32 && inside[size_t(ny) * 32 + size_t(nx)]) near = true;
                }
            if (near) opaque[size_t(y) * 32 + size_t(x)] = true, p.at(x, y) = 0;
        }
}

const char kDefaultIni[] =
    "[GeneralInfo]\r\n"
    "TitlePath=common\\title.bmp\r\n"
    "FramePath=common\\frame.bmp\r\n"
    "IsTitleRect=1\r\n"
    "T1=40\r\n"
    "T2=60\r\n"
    "IsButtonCloseExist=1\r\n"
    "IsButtonMaxExist=1\r\n"
    "IsButtonMinExist=1\r\n"
    "ButtonClosePath=common\\close.bmp\r\n"
    "ButtonMaxPath=common\\max.bmp\r\n"
    "ButtonMinPath=common\\min.bmp\r\n"
    "ButtonRstPath=common\\restore.bmp\r\n"
    "ButtondefaultPath=common\\button.bmp\r\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kit_skins <installation folder>\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]), common = root / "common";
    bool ok = WriteBytes(common / "default.ini", kDefaultIni, sizeof kDefaultIni - 1);
    ok = ok && WriteBmp(common / "title.bmp", Title(100, 28));
    ok = ok && WriteBmp(common / "frame.bmp", Frame(40));
    ok = ok && WriteBmp(common / "close.bmp", CaptionStrip(18, Glyph::Close));
    ok = ok && WriteBmp(common / "max.bmp", CaptionStrip(18, Glyph::Max));
    ok = ok && WriteBmp(common / "min.bmp", CaptionStrip(18, Glyph::Min));
    ok = ok && WriteBmp(common / "restore.bmp", CaptionStrip(18, Glyph::Restore));
    ok = ok && WriteBmp(common / "button.bmp", ButtonStrip(64, 22));
    ok = ok && WriteBmp(common / "info.bmp", Info());
    ok = ok && WriteBmp(common / "droparrow.bmp", DropArrow());
    ok = ok && WriteBmp(common / "progress.bmp", Progress());
    ok = ok && WriteBmp(common / "header.bmp", HeaderCell());
    ok = ok && WriteBmp(common / "sortarrow.bmp", SortArrow());
    ok = ok && WriteBmp(common / "channel.bmp", SliderChannel());
    ok = ok && WriteBmp(common / "thumb.bmp", SliderThumb());
    Picture hand(32, 32, 0);
    std::vector<bool> opaque(32 * 32, false);
    Hand(hand, opaque);
    ok = ok && WriteCursor(root / "res" / "cursor" / "148.cur", hand, opaque, 7, 0);
    if (!ok) {
        std::fprintf(stderr, "kit_skins: cannot write into %s\n", root.string().c_str());
        return 1;
    }
    return 0;
}
