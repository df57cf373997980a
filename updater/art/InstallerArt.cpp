// Draws the installer programs' own pictures into the installation folder
// (the programs' folder):
//   res/lunthe/bitmap/130.bmp   the updater's picture, 293 x 102, 24 bits
//   res/lunthe/icon/128.ico     the updater's icon, 32 x 32
//   res/skellan/bitmap/202.bmp  the download dialog's picture, 54 x 63
// Shapes are drawn with 4 x 4 samples per pixel, so their edges are smooth.
#include "SkinPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using skintools::Mix;
using skintools::Picture;
using skintools::Rgb;

using Shape = std::function<bool(double x, double y)>;

// Paints `colour` over the part of each pixel that `inside` covers.
void Paint(Picture& p, const Shape& inside, uint32_t colour, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = p.width;
    if (y1 < 0) y1 = p.height;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
            if (hits == 0) continue;
            uint32_t& at = p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
            at = hits == 16 ? colour : Mix(at, colour, hits * 255 / 16);
        }
}

Shape Disc(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape RoundBox(double left, double top, double right, double bottom, double r) {
    return [=](double x, double y) {
        if (x < left || x > right || y < top || y > bottom) return false;
        const double dx = std::max({left + r - x, 0.0, x - (right - r)});
        const double dy = std::max({top + r - y, 0.0, y - (bottom - r)});
        return dx * dx + dy * dy <= r * r;
    };
}

// A ring from angle `from` to `to` (degrees, clockwise from twelve o'clock).
Shape Arc(double cx, double cy, double inner, double outer, double from, double to) {
    return [=](double x, double y) {
        const double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
        if (d2 < inner * inner || d2 > outer * outer) return false;
        double a = std::atan2(dx, -dy) * 180.0 / M_PI;
        if (a < 0) a += 360.0;
        return a >= from && a <= to;
    };
}

// A triangle (points in order, either turn).
Shape Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
    return [=](double x, double y) {
        const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
        const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
        const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
        return !(negative && positive);
    };
}

// A turning arrow: three quarters of a ring ending in a head, the sign of
// a program being renewed.
void RenewArrow(Picture& p, double cx, double cy, double r, double width, uint32_t colour) {
    Paint(p, Arc(cx, cy, r - width / 2, r + width / 2, 40, 320), colour);
    // The head at the arc's end (320 degrees), pointing clockwise.
    const double a = 320 * M_PI / 180.0;
    const double ex = cx + r * std::sin(a), ey = cy - r * std::cos(a);
    const double tx = std::cos(a), ty = std::sin(a);  // the way the arc runs at its end
    const double nx = std::sin(a), ny = -std::cos(a);  // outwards
    const double h = width * 1.6;
    Paint(p, Triangle(ex + nx * h, ey + ny * h, ex - nx * h, ey - ny * h, ex + tx * h * 1.4, ey + ty * h * 1.4),
          colour);
}

// The updater's picture: a sky-blue field with the renewing arrow round a
// stack of game cards on the left, and a calm strip where the status line
// is written (from x 100, baseline near y 90).
Picture UpdaterPicture() {
    Picture p(293, 102, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.Set(x, y, Mix(Mix(Rgb(236, 243, 255), Rgb(186, 211, 247), y * 255 / 101), Rgb(255, 255, 255),
                            x > 90 ? 0 : (90 - x)));
    // Two cards, fanned, inside the arrow.
    auto card = [&](double cx, double cy, double tilt, uint32_t mark) {
        const double c = std::cos(tilt), s = std::sin(tilt);
        auto local = [=](const Shape& shape) {
            return [=](double x, double y) {
                const double dx = x - cx, dy = y - cy;
                return shape(dx * c + dy * s, -dx * s + dy * c);
            };
        };
        Paint(p, local(RoundBox(-12, -17, 12, 17, 3)), Rgb(90, 90, 110));
        Paint(p, local(RoundBox(-11, -16, 11, 16, 2.5)), Rgb(255, 255, 252));
        Paint(p, local(Triangle(0, -8, -6, 0, 0, 8)), mark);
        Paint(p, local(Triangle(0, -8, 6, 0, 0, 8)), mark);
    };
    card(42, 52, -0.25, Rgb(200, 40, 40));
    card(54, 50, 0.2, Rgb(40, 40, 60));
    RenewArrow(p, 48, 51, 36, 7, Rgb(34, 139, 70));
    // The program's name plate and the status strip.
    Paint(p, RoundBox(100, 16, 282, 54, 6), Rgb(58, 110, 190));
    Paint(p, RoundBox(102, 18, 280, 52, 5), Rgb(80, 136, 214));
    for (int i = 0; i < 3; ++i) Paint(p, RoundBox(112 + i * 58, 28, 158 + i * 58, 42, 3), Rgb(236, 243, 255));
    Paint(p, RoundBox(96, 70, 288, 96, 5), Rgb(248, 251, 255));
    return p;
}

// The updater's icon: the renewing arrow on a blue disc.
Picture UpdaterIcon() {
    Picture p(32, 32, skintools::kKey);
    // The rim has a hard edge: an icon pixel is shown or not.
    const Shape rim = Disc(16, 16, 15.5);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (rim(x + 0.5, y + 0.5)) p.Set(x, y, Rgb(40, 90, 170));
    Paint(p, Disc(16, 16, 14), Rgb(70, 130, 210));
    RenewArrow(p, 16, 16, 8.5, 3.2, Rgb(255, 255, 255));
    return p;
}

// The download dialog's picture: an arrow coming down into a tray, on a
// pale blue tile.
Picture DownloadPicture() {
    Picture p(54, 63, 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.Set(x, y, Mix(Rgb(250, 252, 255), Rgb(200, 220, 248), y * 255 / 62));
    Paint(p, RoundBox(0.5, 0.5, 53.5, 62.5, 5), Rgb(120, 150, 200));
    Paint(p, RoundBox(1.5, 1.5, 52.5, 61.5, 4), Rgb(240, 246, 255));
    for (int y = 2; y < 61; ++y)
        for (int x = 2; x < 52; ++x) p.Set(x, y, Mix(Rgb(246, 250, 255), Rgb(206, 224, 250), y * 255 / 62));
    // The tray.
    Paint(p, RoundBox(9, 42, 45, 54, 3), Rgb(70, 80, 100));
    Paint(p, RoundBox(12, 42, 42, 50, 2), Rgb(180, 190, 210));
    // The arrow.
    Paint(p, RoundBox(22, 8, 32, 30, 1.5), Rgb(34, 139, 70));
    Paint(p, Triangle(13, 27, 41, 27, 27, 44), Rgb(34, 139, 70));
    Paint(p, RoundBox(24, 10, 27, 28, 1), Rgb(90, 190, 120));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installer_art <installation folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const bool ok = skintools::WriteBmp(root / "res" / "lunthe" / "bitmap" / "130.bmp", UpdaterPicture()) &&
                    skintools::WriteIcon(root / "res" / "lunthe" / "icon" / "128.ico", UpdaterIcon()) &&
                    skintools::WriteBmp(root / "res" / "skellan" / "bitmap" / "202.bmp", DownloadPicture());
    if (!ok) std::fprintf(stderr, "installer_art: cannot write the pictures under %s\n", argv[1]);
    return ok ? 0 : 1;
}
