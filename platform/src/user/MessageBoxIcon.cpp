// The pictures of the message box's four icons, drawn from shapes.
//
// Each picture is a disc or a triangle with an outline and a sign on it,
// described by distances in a 32 x 32 square. Every pixel averages 4 x 4
// samples, so the edges are smooth on any background without a picture
// file or a font, and the pictures are the same on every machine.
#include "user/MessageBoxWindow.h"

#include "platform/Gdi.h"
#include "platform/User.h"

#include <algorithm>
#include <cmath>

namespace platform::user {

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;

struct Point {
    double x, y;
};

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b.
double ToSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Distance(p, Point{a.x + t * dx, a.y + t * dy});
}

// What covers one sample: the body (disc or triangle) with its outline,
// and the sign on it.
enum class Layer { Background, Outline, Body, Sign };

struct Colours {
    COLORREF outline, top, bottom, sign;
};

bool OnCross(Point p) {
    return ToSegment(p, {10.5, 10.5}, {21.5, 21.5}) < 2.3 || ToSegment(p, {21.5, 10.5}, {10.5, 21.5}) < 2.3;
}

bool OnExclamation(Point p) {
    return ToSegment(p, {16, 11}, {16, 20}) < 2.0 || Distance(p, {16, 25}) < 2.1;
}

bool OnI(Point p) { return Distance(p, {16, 9}) < 2.2 || ToSegment(p, {16, 14}, {16, 24}) < 2.0; }

// A hook over the top of a ring, turning down into a short stem, and a dot.
bool OnQuestion(Point p) {
    const Point centre{16, 12.5};
    const double radius = 5.2;
    if (std::abs(Distance(p, centre) - radius) < 1.9) {
        // Angles with y up: the hook runs from just below the left, over
        // the top, round the right side down to the bottom of the ring.
        const double angle = std::atan2(centre.y - p.y, p.x - centre.x) * 180.0 / 3.14159265358979;
        if (angle >= -90.0 || angle <= -160.0) return true;
    }
    return ToSegment(p, {16, centre.y + radius}, {16, 20.5}) < 1.9 || Distance(p, {16, 25}) < 2.1;
}

Layer DiscLayer(Point p, bool (*sign)(Point)) {
    const double r = Distance(p, {16, 16});
    if (r >= 15.2) return Layer::Background;
    if (r >= 14.0) return Layer::Outline;
    return sign(p) ? Layer::Sign : Layer::Body;
}

Layer TriangleLayer(Point p) {
    // Corners at the top middle and the bottom left and right; the distance
    // inside each edge decides body or outline.
    const Point a{16, 1.5}, b{30.5, 29.5}, c{1.5, 29.5};
    auto inside = [&](Point from, Point to) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        return ((p.y - from.y) * dx - (p.x - from.x) * dy) / std::hypot(dx, dy);
    };
    const double depth = std::min({inside(a, b), inside(b, c), inside(c, a)});
    if (depth <= 0) return Layer::Background;
    if (depth < 1.3) return Layer::Outline;
    return OnExclamation(p) ? Layer::Sign : Layer::Body;
}

COLORREF Mix(COLORREF a, COLORREF b, double t) {
    auto channel = [&](int shift) {
        const double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
        return static_cast<COLORREF>(std::lround(x)) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

}  // namespace

bool User_MessageBoxHasIcon(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
    case MB_ICONWARNING:
    case MB_ICONINFORMATION:
    case MB_ICONQUESTION: return true;
    default: return false;
    }
}

void User_DrawMessageBoxIcon(HDC dc, int x, int y, UINT type, COLORREF background) {
    const UINT icon = type & MB_ICONMASK;
    Colours colours{};
    bool (*sign)(Point) = nullptr;
    switch (icon) {
    case MB_ICONERROR:
        colours = {RGB(0x8C, 0x10, 0x10), RGB(0xF2, 0x55, 0x4C), RGB(0xC4, 0x1A, 0x16), RGB(0xFF, 0xFF, 0xFF)};
        sign = OnCross;
        break;
    case MB_ICONWARNING:
        colours = {RGB(0x7A, 0x5A, 0x00), RGB(0xFF, 0xE8, 0x5C), RGB(0xF2, 0xB8, 0x00), RGB(0x10, 0x10, 0x10)};
        break;
    case MB_ICONINFORMATION:
    case MB_ICONQUESTION:
        colours = {RGB(0x10, 0x3A, 0x8C), RGB(0x5A, 0x9A, 0xF0), RGB(0x1C, 0x58, 0xC8), RGB(0xFF, 0xFF, 0xFF)};
        sign = icon == MB_ICONINFORMATION ? OnI : OnQuestion;
        break;
    default:
        return;
    }
    for (int py = 0; py < kSize; ++py) {
        // The body shades from light at the top to deep at the bottom.
        const COLORREF body = Mix(colours.top, colours.bottom, py / double(kSize - 1));
        for (int px = 0; px < kSize; ++px) {
            int r = 0, g = 0, b = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Point p{px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples};
                    const Layer layer = sign ? DiscLayer(p, sign) : TriangleLayer(p);
                    COLORREF c = background;
                    if (layer == Layer::Outline) c = colours.outline;
                    else if (layer == Layer::Body) c = body;
                    else if (layer == Layer::Sign) c = colours.sign;
                    r += GetRValue(c);
                    g += GetGValue(c);
                    b += GetBValue(c);
                }
            }
            constexpr int n = kSamples * kSamples;
            SetPixelV(dc, x + px, y + py, RGB((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    }
}

}  // namespace platform::user
