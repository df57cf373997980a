// Geometric transformations. Each builds its result in a new image (this
// image's information, type, resolution and palette) and moves it into the
// destination at the end, so a failure leaves this image as it was. Long
// operations report progress per row and stop at the escape flag, keeping
// what was built so far.
#include "image/ZImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Progress at the start of a row; false when the escape flag asks to stop.
bool Proceed(ZImage& img, long done, long total) {
    // The escape flag is tested before any progress is reported, so a stopped operation reports
    // nothing for the row it will not build.
    if (img.GetEscape()) return false;
    // The product is taken in 64 bits so 100 * done cannot overflow a long: row 50 of 200 reports
    // 25, and a total of 0 reports 0 instead of dividing by zero.
    img.SetProgress(total > 0 ? static_cast<long>((100LL * done) / total) : 0);
    return true;
}

// Truncation toward zero that stays defined for any value.
long Trunc(double v) {
    // NaN is the only value unequal to itself; it maps to 0.
    if (!(v == v)) return 0;
    // Values past the 32-bit range stick at its ends instead of reaching an undefined conversion:
    // 3e9 gives 2147483647.
    if (v >= 2147483647.0) return 2147483647L;
    if (v <= -2147483648.0) return -2147483647L - 1;
    // In range, the cast drops the fraction toward zero, so -2.7 gives -2 and 2.7 gives 2.
    return static_cast<long>(v);
}

// Truncation that first snaps values within rounding noise of a whole
// number, so a point mapped onto itself (or its mirror) stays exact.
long TruncSnap(double v) {
    const double r = std::round(v);
    // 4.9999999999 lies within 1e-9 of 5 and gives 5, where plain truncation would give 4; 4.6 is
    // not that close and gives 4.
    if (std::fabs(v - r) < 1e-9) return Trunc(r);
    return Trunc(v);
}

// Rounds toward minus infinity before truncating, so -0.5 gives -1 where Trunc gives 0.
long Floor(double v) { return Trunc(std::floor(v)); }

long ClampL(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Gives `result` an alpha plane (all 255) when its source has one; false
// when it cannot be had.
bool MatchAlpha(ZImage& result, bool sourceHasAlpha) {
    // Having an alpha plane is read back through AlphaIsValid, so a failed allocation becomes
    // false and the caller stops before building anything.
    if (!sourceHasAlpha) return true;
    result.AlphaCreate();
    return result.AlphaIsValid();
}

// a + b, held at the ends of long: edges and margins come from callers and
// may be anything.
long SatAdd(long a, long b) {
    // When a + b overflows, a alone is a valid long, so the sign of b tells which end the true sum
    // lies past.
    long r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
    return r;
}

BYTE ToByte(double v) {
    // The negated test also sends NaN to 0; 254.9 truncates to 254 and anything from 255 up gives
    // 255.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<BYTE>(v);
}

}  // namespace

// Cubic B-spline weight built from the cubes of positive parts: it is 2/3 at x = 0, 1/6 at x = ±1
// and 0 from |x| = 2 outward. So the four weights for the offsets -1 to 2 around a point add to 1.
float ZImage::b3spline(float x) {
    auto p3 = [](float t) { return t > 0.0f ? t * t * t : 0.0f; };
    return (p3(x + 2.0f) - 4.0f * p3(x + 1.0f) + 6.0f * p3(x) - 4.0f * p3(x - 1.0f)) / 6.0f;
}

bool ZImage::Flip() {
    if (!pDib) return false;
    const DWORD w = GetWidth(), h = GetHeight();
    ZImage tmp;
    if (!MakeResult(tmp, w, h, GetBpp())) return false;
    // Each row moves to the mirrored row h - 1 - y, and each copy is a whole stored row of
    // dwEffWidth bytes, padding included, so every bit depth is handled without touching single
    // pixels.
    for (DWORD y = 0; y < h; ++y) memcpy(tmp.GetBits(h - 1 - y), GetBits(y), info.dwEffWidth);
    // The alpha plane is copied into the result and flipped there, so this image's plane stays as
    // it is if a later step fails.
    if (pAlpha) {
        tmp.AlphaCopy(*this);
        tmp.AlphaFlip();
    }
    return Deliver(tmp, nullptr);
}

bool ZImage::Mirror() {
    if (!pDib) return false;
    const long w = head.biWidth, h = head.biHeight;
    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(w), static_cast<DWORD>(h), GetBpp())) return false;
    for (long y = 0; y < h; ++y) {
        const BYTE* s = GetBits(static_cast<DWORD>(y));
        BYTE* d = tmp.GetBits(static_cast<DWORD>(y));
        // 8- and 24-bit rows are reversed a byte or a 3-byte group at a time; every other depth
        // goes pixel by pixel through the index accessors.
        switch (head.biBitCount) {
        case 8:
            // With w = 4, source x = 0 lands at 3 and x = 3 lands at 0.
            for (long x = 0; x < w; ++x) d[w - 1 - x] = s[x];
            break;
        case 24:
            for (long x = 0; x < w; ++x) memcpy(d + 3 * (w - 1 - x), s + 3 * x, 3);
            break;
        default:
            for (long x = 0; x < w; ++x) tmp.BlindSetPixelIndex(w - 1 - x, y, BlindGetPixelIndex(x, y));
            break;
        }
    }
    if (pAlpha) {
        tmp.AlphaCopy(*this);
        tmp.AlphaMirror();
    }
    return Deliver(tmp, nullptr);
}

// Shared by the quarter and half turns: each result pixel (x, y) takes the source pixel that `map`
// names. The map must keep every (sx, sy) inside the source, because both the Blind accessors and
// the raw alpha index below use it as given.
template <class Map>
bool ZImage::Turn(ZImage* iDst, DWORD rw, DWORD rh, Map map) {
    if (!pDib) return false;
    ZImage tmp;
    if (!MakeResult(tmp, rw, rh, GetBpp())) return false;
    // Alpha is set up before the loop, so a failure returns false before any pixel work is done.
    if (!MatchAlpha(tmp, pAlpha != nullptr)) return false;
    const long w = head.biWidth;
    for (long y = 0; y < static_cast<long>(rh); ++y) {
        // On an escape the rows built so far are kept and the partial result is still delivered.
        if (!Proceed(*this, y, static_cast<long>(rh))) break;
        for (long x = 0; x < static_cast<long>(rw); ++x) {
            long sx, sy;
            map(x, y, sx, sy);
            // Palette images copy indices, so they keep the palette the result was created with;
            // true-colour images copy colours.
            if (head.biClrUsed)
                tmp.BlindSetPixelIndex(x, y, BlindGetPixelIndex(sx, sy));
            else
                tmp.SetPixelColor(x, y, BlindGetPixelColor(sx, sy, false), false);
            // Both alpha planes are plain byte arrays indexed row * width + x: rw wide in the
            // result, w wide in the source.
            if (pAlpha) tmp.pAlpha[static_cast<size_t>(y) * rw + x] = pAlpha[static_cast<size_t>(sy) * w + sx];
        }
    }
    return Deliver(tmp, iDst);
}

bool ZImage::RotateLeft(ZImage* iDst) {
    // Result (x, y) = source (y, h - 1 - x); the result is h wide, w high.
    const long h = head.biHeight;
    return Turn(iDst, GetHeight(), GetWidth(), [h](long x, long y, long& sx, long& sy) {
        // With h = 2, result pixel (0, 2) reads source (2, 1), and result pixel (1, 2) reads
        // source (2, 0).
        sx = y;
        sy = h - 1 - x;
    });
}

bool ZImage::RotateRight(ZImage* iDst) {
    // Result (x, y) = source (w - 1 - y, x).
    const long w = head.biWidth;
    return Turn(iDst, GetHeight(), GetWidth(), [w](long x, long y, long& sx, long& sy) {
        // With w = 3, result pixel (x, 0) reads source (2, x), and result pixel (x, 2) reads
        // source (0, x).
        sx = w - 1 - y;
        sy = x;
    });
}

bool ZImage::Rotate180(ZImage* iDst) {
    const long w = head.biWidth, h = head.biHeight;
    // The size stays the same and both coordinates reflect: with w = 4 and h = 3, result (0, 0)
    // reads source (3, 2).
    return Turn(iDst, GetWidth(), GetHeight(), [w, h](long x, long y, long& sx, long& sy) {
        sx = w - 1 - x;
        sy = h - 1 - y;
    });
}

bool ZImage::Rotate(float angle, ZImage* iDst) {
    if (!pDib) return false;
    const double pi = 2.0 * std::acos(0.0);
    // The angle in degrees is negated and turned into radians. c and s then drive the forward map
    // of the corners below and, in the pixel loop, the inverse map from result back to source.
    const double a = -static_cast<double>(angle) * pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const long w = head.biWidth, h = head.biHeight;

    const double px[4] = {0.0, static_cast<double>(w), 0.0, static_cast<double>(w - 1)};
    const double py[4] = {0.0, 0.0, static_cast<double>(h), static_cast<double>(h)};
    long minx = 0, maxx = 0, miny = 0, maxy = 0;
    // The corner bounds start from 0, so the origin is always inside. Floor keeps negative
    // coordinates rounding downward.
    for (int i = 0; i < 4; ++i) {
        const long nx = Floor(px[i] * c - py[i] * s);
        const long ny = Floor(px[i] * s + py[i] * c);
        minx = std::min(minx, nx);
        maxx = std::max(maxx, nx);
        miny = std::min(miny, ny);
        maxy = std::max(maxy, ny);
    }
    // For angle 0 and a 4×3 image, the corners give maxx 4 and maxy 3, so the result is 6×5.
    const long long nw = static_cast<long long>(maxx) + 2 - minx;
    const long long nh = static_cast<long long>(maxy) + 2 - miny;
    // The sizes are computed in long long so they can be checked against LONG before they are
    // narrowed to DWORD.
    if (nw <= 0 || nh <= 0 || nw > std::numeric_limits<LONG>::max() || nh > std::numeric_limits<LONG>::max())
        return false;

    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(nw), static_cast<DWORD>(nh), GetBpp())) return false;
    if (!MatchAlpha(tmp, pAlpha != nullptr)) return false;
    tmp.AlphaClear();  // pixels an escape leaves unbuilt are transparent
    for (long j = 0; j < nh; ++j) {
        if (!Proceed(*this, j, static_cast<long>(nh))) break;
        const double Y = static_cast<double>(miny + j);
        for (long i = 0; i < nw; ++i) {
            const double X = static_cast<double>(minx + i);
            // The result point is rotated back into the source and shifted by half a pixel before
            // truncation. Points that fall outside the source give the outside values of
            // GetPixelIndex, GetPixelColor and AlphaGet.
            const long sx = Trunc(c * X + s * Y - 0.5);
            const long sy = Trunc(c * Y - s * X - 0.5);
            if (head.biClrUsed)
                tmp.BlindSetPixelIndex(i, j, GetPixelIndex(sx, sy));
            else
                tmp.SetPixelColor(i, j, GetPixelColor(sx, sy, true), false);
            // The result's alpha plane is nw bytes per row.
            if (pAlpha) tmp.pAlpha[static_cast<size_t>(j) * nw + i] = AlphaGet(sx, sy);
        }
    }
    return Deliver(tmp, iDst);
}

bool ZImage::Crop(const RECT& rect, ZImage* iDst) { return Crop(rect.left, rect.top, rect.right, rect.bottom, iDst); }

// top and bottom count rows from the top edge. Storage rows run bottom-up, so they become y0 = h -
// top and y1 = h - bottom. Edges are clamped first: a rectangle partly outside is cut to the
// image, and one wholly outside collapses onto an edge.
bool ZImage::Crop(long left, long top, long right, long bottom, ZImage* iDst) {
    if (!pDib) return false;
    const long w = head.biWidth, h = head.biHeight;
    left = ClampL(left, 0, w);
    right = ClampL(right, 0, w);
    top = ClampL(top, 0, h);
    bottom = ClampL(bottom, 0, h);
    long y0 = h - top, y1 = h - bottom;
    // Zero width or height fails, while reversed edges are accepted and swapped. With h = 10, top
    // 2 and bottom 5, y0 = 8 and y1 = 5 become rows 5 to 7, so nh = 3.
    if (left == right || y0 == y1) return false;
    if (left > right) std::swap(left, right);
    if (y0 > y1) std::swap(y0, y1);
    const long nw = right - left, nh = y1 - y0;

    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(nw), static_cast<DWORD>(nh), GetBpp())) return false;
    if (!MatchAlpha(tmp, pAlpha != nullptr)) return false;
    const WORD bpp = head.biBitCount;
    for (long y = y0; y < y1; ++y) {
        if (!Proceed(*this, y - y0, nh)) break;
        const long dy = y - y0;
        // For byte-aligned depths each row is one slice: at 24 bits, with left 2 and nw 3, 9 bytes
        // are copied from byte offset 6.
        if (bpp == 8 || bpp == 24) {
            const size_t bytes = static_cast<size_t>(bpp) * nw / 8;
            const size_t offset = static_cast<size_t>(bpp) * left / 8;
            memcpy(tmp.GetBits(static_cast<DWORD>(dy)), GetBits(static_cast<DWORD>(y)) + offset, bytes);
        } else {
            for (long x = 0; x < nw; ++x) tmp.BlindSetPixelIndex(x, dy, BlindGetPixelIndex(left + x, y));
        }
        // Source alpha rows are w bytes long and result rows nw bytes long.
        if (pAlpha)
            memcpy(tmp.pAlpha + static_cast<size_t>(dy) * nw, pAlpha + static_cast<size_t>(y) * w + left,
                   static_cast<size_t>(nw));
    }
    return Deliver(tmp, iDst);
}

bool ZImage::CropRotatedRectangle(long topx, long topy, long width, long height, float angle, ZImage* iDst) {
    if (!pDib) return false;
    // An angle under 0.0002 radians counts as none and becomes a plain crop. SatAdd keeps huge
    // widths from wrapping, so the edges are clamped instead.
    if (std::fabs(angle) < 0.0002f) return Crop(topx, topy, SatAdd(topx, width), SatAdd(topy, height), iDst);
    // The angle here is in radians. From the top corner, the box reaches left by height·sin, right
    // by width·cos and down by width·sin + height·cos.
    const double c = std::cos(angle), s = std::sin(angle);
    const long startx = std::min(topx, SatAdd(topx, -Trunc(static_cast<double>(height) * s)));
    const long endx = SatAdd(topx, Trunc(static_cast<double>(width) * c));
    const long endy = SatAdd(topy, Trunc(static_cast<double>(width) * s + static_cast<double>(height) * c));
    // Fails unless IsInside accepts both corners of the box.
    if (!IsInside(startx, topy) || !IsInside(endx, endy)) return false;

    // Works on a copy, so the crop and the rotation leave this image alone until the final
    // Deliver.
    ZImage tmp(*this, true, false, true);
    if (!tmp.IsValid()) return false;
    if (!tmp.Crop(startx, topy, endx, endy)) return false;
    // The angle is turned into degrees, at 57.2957... per radian, and negated before it is passed
    // to Rotate.
    if (!tmp.Rotate(static_cast<float>(-angle * 57.29577951308232))) return false;
    const long W = tmp.head.biWidth, H = tmp.head.biHeight;
    // Keeps a width × height block centred in the rotated picture: W = 100 and width = 40 give
    // columns 30 to 70.
    if (!tmp.Crop((W - width) / 2, (H + height) / 2, (W + width) / 2, (H - height) / 2)) return false;
    return Deliver(tmp, iDst);
}

bool ZImage::Expand(long left, long top, long right, long bottom, RGBQUAD canvascolor, ZImage* iDst) {
    // Negative margins are refused.
    if (!pDib || left < 0 || top < 0 || right < 0 || bottom < 0) return false;
    const long w = head.biWidth, h = head.biHeight;
    // The sums saturate, so oversized margins fail the LONG check below instead of wrapping.
    const long nw = SatAdd(SatAdd(w, left), right);
    const long nh = SatAdd(SatAdd(h, top), bottom);
    if (nw > std::numeric_limits<LONG>::max() || nh > std::numeric_limits<LONG>::max()) return false;

    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(nw), static_cast<DWORD>(nh), GetBpp())) return false;
    const WORD bpp = head.biBitCount;
    // Palette images fill with the entry nearest the canvas colour; true-colour images use the
    // colour and ignore the index.
    const BYTE canvasIndex = head.biClrUsed ? GetNearestIndex(canvascolor) : 0;
    for (long y = 0; y < nh; ++y) {
        if (!Proceed(*this, y, static_cast<long>(nh))) break;
        BYTE* d = tmp.GetBits(static_cast<DWORD>(y));
        // Rows are stored bottom-up, so the bottom margin comes first: with bottom = 2, result
        // rows 0 and 1 are canvas and result row 2 holds source row 0.
        const long sy = y - bottom;
        const bool sourceRow = sy >= 0 && sy < h;
        // Byte-aligned depths fill the whole row with the canvas, then copy the source row over it
        // at byte offset left · bpp / 8.
        if (bpp == 8 || bpp == 24) {
            if (bpp == 8) {
                memset(d, canvasIndex, static_cast<size_t>(nw));
            } else {
                for (long x = 0; x < nw; ++x) {
                    d[3 * x] = canvascolor.rgbBlue;
                    d[3 * x + 1] = canvascolor.rgbGreen;
                    d[3 * x + 2] = canvascolor.rgbRed;
                }
            }
            if (sourceRow)
                memcpy(d + static_cast<size_t>(bpp / 8) * left, GetBits(static_cast<DWORD>(sy)),
                       static_cast<size_t>(bpp / 8) * w);
        } else {
            // Packed depths, where pixels share bytes, are built pixel by pixel, and every pixel
            // outside the source takes the canvas index.
            for (long x = 0; x < nw; ++x) {
                const long sx = x - left;
                const bool inside = sourceRow && sx >= 0 && sx < w;
                tmp.BlindSetPixelIndex(x, y, inside ? BlindGetPixelIndex(sx, sy) : canvasIndex);
            }
        }
    }
    return Deliver(tmp, iDst);
}

bool ZImage::Expand(long newx, long newy, RGBQUAD canvascolor, ZImage* iDst) {
    if (!pDib) return false;
    const long w = head.biWidth, h = head.biHeight;
    // The target must be at least as large as the picture in both sizes.
    if (newx < w || newy < h) return false;
    // Spare space is split with the odd pixel going right and up: w = 10 and newx = 15 give left 2
    // and right 3.
    const long left = (newx - w) / 2;
    const long top = (newy - h) / 2;
    return Expand(left, top, newx - w - left, newy - h - top, canvascolor, iDst);
}

bool ZImage::Thumbnail(long newx, long newy, RGBQUAD canvascolor, ZImage* iDst) {
    if (!pDib || newx <= 0 || newy <= 0) return false;
    // Works on a copy, so a failed resample or expand leaves this image untouched.
    ZImage tmp(*this);
    if (!tmp.IsValid()) return false;
    const long w = head.biWidth, h = head.biHeight;
    if (w > newx || h > newy) {
        // Floating point: the box's aspect ratio is rarely a whole number.
        const float boxRatio = static_cast<float>(newx) / static_cast<float>(newy);
        float scale;
        // The side that limits decides the scale: 200×100 into 50×50 has boxRatio 1, and 100 ≤ 200
        // gives scale 0.25. That makes 50×25, which Expand then pads to 50×50.
        if (static_cast<float>(h) * boxRatio <= static_cast<float>(w))
            scale = static_cast<float>(newx) / static_cast<float>(w);
        else
            scale = static_cast<float>(newy) / static_cast<float>(h);
        // A very thin picture still keeps one row or column.
        const long rw = std::max(1L, Trunc(static_cast<double>(w) * scale));
        const long rh = std::max(1L, Trunc(static_cast<double>(h) * scale));
        // Mode 0 falls through to the box filter for 24-bit shrinking, and to bilinear otherwise.
        if (!tmp.Resample(rw, rh, 0)) return false;
    }
    if (!tmp.Expand(newx, newy, canvascolor)) return false;
    return Deliver(tmp, iDst);
}

bool ZImage::Resample(long newx, long newy, int mode, ZImage* iDst) {
    if (!pDib || newx <= 0 || newy <= 0) return false;
    const long w = head.biWidth, h = head.biHeight;
    // At the same size nothing is resampled: a separate destination receives a plain copy, and
    // this image stays as it is.
    if (newx == w && newy == h) {
        if (iDst && iDst != this) return iDst->Copy(*this);
        return true;
    }
    // These are source pixels per result pixel: shrinking 100 to 40 gives 2.5.
    const float xs = static_cast<float>(w) / static_cast<float>(newx);
    const float ys = static_cast<float>(h) / static_cast<float>(newy);

    ZImage tmp;
    if (!MakeResult(tmp, static_cast<DWORD>(newx), static_cast<DWORD>(newy), GetBpp())) return false;
    const bool indexed = head.biClrUsed != 0;
    const size_t eff = info.dwEffWidth;

    if (mode == 1) {
        for (long y = 0; y < newy; ++y) {
            if (!Proceed(*this, y, newy)) break;
            // Nearest neighbour: with ys = 2.5, result rows 0, 1 and 2 read source rows 0, 2 and
            // 5, each capped at h - 1.
            const long sy = std::min(h - 1, Trunc(static_cast<double>(y) * ys));
            for (long x = 0; x < newx; ++x) {
                const long sx = std::min(w - 1, Trunc(static_cast<double>(x) * xs));
                // Palette images keep the index (a colour lookup could land
                // on another entry of the same colour).
                if (indexed)
                    tmp.BlindSetPixelIndex(x, y, BlindGetPixelIndex(sx, sy));
                else
                    tmp.SetPixelColor(x, y, BlindGetPixelColor(sx, sy, false), false);
            }
        }
    } else if (mode == 2) {
        for (long y = 0; y < newy; ++y) {
            if (!Proceed(*this, y, newy)) break;
            // Bicubic B-spline: for each result pixel a 4×4 block of source pixels around (x·xs -
            // 0.5, y·ys - 0.5) is weighted. Rows and columns past the edges repeat the edge
            // through clamping.
            const float fy = static_cast<float>(y) * ys - 0.5f;
            const long iy = Floor(fy);
            const float dy = fy - static_cast<float>(iy);
            for (long x = 0; x < newx; ++x) {
                const float fx = static_cast<float>(x) * xs - 0.5f;
                const long ix = Floor(fx);
                const float dx = fx - static_cast<float>(ix);
                float r = 0, g = 0, b = 0;
                for (int m = -1; m <= 2; ++m) {
                    const long sy = ClampL(iy + m, 0, h - 1);
                    // With dy = 0, the row weights for m = -1 to 2 are 1/6, 2/3, 1/6 and 0.
                    const float wy = b3spline(static_cast<float>(m) - dy);
                    for (int n = -1; n <= 2; ++n) {
                        const long sx = ClampL(ix + n, 0, w - 1);
                        const float wgt = wy * b3spline(dx - static_cast<float>(n));
                        const RGBQUAD c = BlindGetPixelColor(sx, sy, false);
                        r += c.rgbRed * wgt;
                        g += c.rgbGreen * wgt;
                        b += c.rgbBlue * wgt;
                    }
                }
                // The float sums are clamped to 0–255 by ToByte. The braces fill blue, green, red
                // and reserved in that order.
                RGBQUAD o{ToByte(b), ToByte(g), ToByte(r), 0};
                tmp.SetPixelColor(x, y, o, false);
            }
        }
    } else if (newx < w && newy < h && head.biBitCount == 24) {
        // Box filter in thousandths: each source column and row lies in one
        // result column/row, or straddles two and splits its weight.
        struct Span {
            long first;
            long cover;  // thousandths in `first`; the rest goes to first + 1
        };
        // For source index i, first is the result cell the pixel starts in, trunc(i / scale),
        // capped at nOut - 1. If the pixel [i, i+1) crosses that cell's end at (first+1)·scale,
        // only the part before the edge stays in first. With scale 2.5, i = 2 has edge 2.5 and
        // cover 500, while i = 1 has cover 1000.
        auto spans = [](long n, long nOut, float scale) {
            std::vector<Span> v(static_cast<size_t>(n));
            for (long i = 0; i < n; ++i) {
                long first = std::min(nOut - 1, Trunc(static_cast<double>(i) / scale));
                const double edge = static_cast<double>(first + 1) * scale;
                long cover = 1000;
                // The last cell keeps everything it receives, so no weight spills past nOut - 1.
                if (static_cast<double>(i + 1) > edge && first + 1 < nOut)
                    cover = Trunc((edge - static_cast<double>(i)) * 1000.0);
                v[static_cast<size_t>(i)] = Span{first, ClampL(cover, 0, 1000)};
            }
            return v;
        };
        const std::vector<Span> cols = spans(w, newx, xs);
        const std::vector<Span> rows = spans(h, newy, ys);
        // Each result pixel is divided by the weight it actually gathered.
        // The box's nominal area, trunc(xs * ys * 1000), is a little larger
        // than what the coverages add up to once they are truncated to
        // thousandths column by column and row by row, and dividing by it
        // turned a plain 255 into 254. The gathered weight keeps a plain
        // colour itself and rounds a mixed box to its nearest mean.
        auto gathered = [](const std::vector<Span>& list, long nOut) {
            std::vector<long long> weight(static_cast<size_t>(nOut), 0);
            for (const Span& s : list) {
                weight[static_cast<size_t>(s.first)] += s.cover;
                if (s.cover < 1000) weight[static_cast<size_t>(s.first) + 1] += 1000 - s.cover;
            }
            return weight;
        };
        const std::vector<long long> colWeight = gathered(cols, newx);
        const std::vector<long long> rowWeight = gathered(rows, newy);
        // Sums are kept in 64 bits because each source pixel adds up to 255 · 10^6 per channel.
        std::vector<long long> acc(static_cast<size_t>(newx) * 3);
        long sy = 0;
        for (long y = 0; y < newy; ++y) {
            if (!Proceed(*this, y, newy)) break;
            std::fill(acc.begin(), acc.end(), 0);
            // Source rows feeding result row y: those whose span starts at y
            // or at y - 1 (their remainder).
            while (sy < h && rows[static_cast<size_t>(sy)].first < y - 1) ++sy;
            // first never decreases along rows, so sy only moves forward across result rows. A
            // source row stays in reach while its first is y - 1 or y.
            for (long r = sy; r < h && rows[static_cast<size_t>(r)].first <= y; ++r) {
                const Span& rs = rows[static_cast<size_t>(r)];
                // A row that starts in cell y gives its cover to it; a row that started in y - 1
                // gives only its remainder. A row fully inside y - 1 gives 0 and is skipped.
                const long wy = rs.first == y ? rs.cover : 1000 - rs.cover;
                if (wy == 0) continue;
                // Source row r is read straight from info.pImage at r · eff bytes.
                const BYTE* src = info.pImage + static_cast<size_t>(r) * eff;
                for (long x = 0; x < w; ++x) {
                    const Span& cs = cols[static_cast<size_t>(x)];
                    const BYTE* p = src + 3 * x;
                    // The weight is the column thousandths times the row thousandths, at most
                    // 10^6. A straddling column splits it between cells first and first + 1.
                    const long long w1 = static_cast<long long>(cs.cover) * wy;
                    long long* a = &acc[static_cast<size_t>(cs.first) * 3];
                    a[0] += p[0] * w1;
                    a[1] += p[1] * w1;
                    a[2] += p[2] * w1;
                    if (cs.cover < 1000) {
                        const long long w2 = static_cast<long long>(1000 - cs.cover) * wy;
                        a += 3;
                        a[0] += p[0] * w2;
                        a[1] += p[1] * w2;
                        a[2] += p[2] * w2;
                    }
                }
            }
            BYTE* d = tmp.GetBits(static_cast<DWORD>(y));
            for (long x = 0; x < newx; ++x) {
                // The floor of 1 keeps the division defined even for a cell that gathered nothing.
                const long long weight =
                    std::max(1LL, colWeight[static_cast<size_t>(x)] * rowWeight[static_cast<size_t>(y)]);
                for (int k = 0; k < 3; ++k) {
                    // Adding half the weight rounds to the nearest value: an acc of 1500 with
                    // weight 1000 gives 2.
                    const long long v = (acc[static_cast<size_t>(x) * 3 + k] + weight / 2) / weight;
                    d[3 * x + k] = static_cast<BYTE>(v > 255 ? 255 : (v < 0 ? 0 : v));
                }
            }
        }
    } else {
        // Bilinear.
        for (long y = 0; y < newy; ++y) {
            if (!Proceed(*this, y, newy)) break;
            // The source position is y·ys with no half-pixel shift, and the neighbour row is
            // capped at h - 1, so the last row repeats. With ys 2.5 and y 1: fy 2.5, iy 2, dy 0.5,
            // so rows 2 and 3 are mixed equally.
            const float fy = static_cast<float>(y) * ys;
            const long iy = std::min(h - 1, Trunc(fy));
            const float dy = fy - static_cast<float>(iy);
            const long iy1 = std::min(h - 1, iy + 1);
            for (long x = 0; x < newx; ++x) {
                const float fx = static_cast<float>(x) * xs;
                const long ix = std::min(w - 1, Trunc(fx));
                const float dx = fx - static_cast<float>(ix);
                const long ix1 = std::min(w - 1, ix + 1);
                const RGBQUAD c00 = BlindGetPixelColor(ix, iy, false);
                const RGBQUAD c10 = BlindGetPixelColor(ix1, iy, false);
                const RGBQUAD c01 = BlindGetPixelColor(ix, iy1, false);
                const RGBQUAD c11 = BlindGetPixelColor(ix1, iy1, false);
                // The four weights always add to 1.
                const float w00 = (1 - dx) * (1 - dy), w10 = dx * (1 - dy), w01 = (1 - dx) * dy, w11 = dx * dy;
                RGBQUAD o;
                o.rgbBlue = ToByte(c00.rgbBlue * w00 + c10.rgbBlue * w10 + c01.rgbBlue * w01 + c11.rgbBlue * w11);
                o.rgbGreen = ToByte(c00.rgbGreen * w00 + c10.rgbGreen * w10 + c01.rgbGreen * w01 + c11.rgbGreen * w11);
                o.rgbRed = ToByte(c00.rgbRed * w00 + c10.rgbRed * w10 + c01.rgbRed * w01 + c11.rgbRed * w11);
                o.rgbReserved = 0;
                tmp.SetPixelColor(x, y, o, false);
            }
        }
    }

    // In every mode, alpha is resampled by nearest neighbour. If AlphaCreate yields no plane, the
    // result is delivered without alpha.
    if (pAlpha) {
        tmp.AlphaCreate();
        if (tmp.pAlpha) {
            for (long y = 0; y < newy; ++y) {
                const long sy = std::min(h - 1, Trunc(static_cast<double>(y) * ys));
                for (long x = 0; x < newx; ++x) {
                    const long sx = std::min(w - 1, Trunc(static_cast<double>(x) * xs));
                    tmp.pAlpha[static_cast<size_t>(y) * newx + x] = pAlpha[static_cast<size_t>(sy) * w + sx];
                }
            }
        }
    }
    return Deliver(tmp, iDst);
}

namespace {

// Pixel (x, y) of `dst` takes the index or colour and the alpha value of
// pixel (sx, sy) of `src`, which may lie outside (its outside values).
void CopyPixel(ZImage& dst, long x, long y, ZImage& src, long sx, long sy) {
    // Unlike the Blind calls in Turn, these accessors accept points outside the image.
    if (src.IsIndexed())
        dst.SetPixelIndex(x, y, src.GetPixelIndex(sx, sy));
    else
        dst.SetPixelColor(x, y, src.GetPixelColor(sx, sy, true), false);
    if (src.AlphaIsValid()) dst.AlphaSet(x, y, src.AlphaGet(sx, sy));
}

// The selection box clamped to the image, or the whole image.
RECT Region(const RECT& box, bool hasSelection, long w, long h) {
    // In this RECT, top is larger than bottom: it is the exclusive upper storage row, and
    // RemapRegion runs y from bottom up to it. With no selection the region is the whole image.
    if (!hasSelection) return RECT{0, static_cast<LONG>(h), static_cast<LONG>(w), 0};
    RECT r;
    // The selection box is clamped to the image.
    r.left = static_cast<LONG>(ClampL(box.left, 0, w));
    r.right = static_cast<LONG>(ClampL(box.right, 0, w));
    r.bottom = static_cast<LONG>(ClampL(box.bottom, 0, h));
    r.top = static_cast<LONG>(ClampL(box.top, 0, h));
    return r;
}

// Every selected pixel (x, y) of `region` in `dst` takes the pixel of `src`
// that source(x, y, sx, sy) names; progress and escape per row of `src`.
template <class Source>
void RemapRegion(ZImage& src, ZImage& dst, const RECT& region, Source source) {
    // Progress is counted over the region's rows, not the image's.
    const long rows = region.top - region.bottom;
    for (long y = region.bottom; y < region.top; ++y) {
        if (!Proceed(src, y - region.bottom, rows)) break;
        for (long x = region.left; x < region.right; ++x) {
            // Unselected pixels are left as they are in dst.
            if (!src.SelectionIsInside(x, y)) continue;
            long sx, sy;
            source(x, y, sx, sy);
            CopyPixel(dst, x, y, src, sx, sy);
        }
    }
}

}  // namespace

bool ZImage::Skew(float xgain, float ygain, long xpivot, long ypivot) {
    if (!pDib) return false;
    ZImage tmp(*this, pSelection != nullptr, true, true);
    if (!tmp.IsValid()) return false;
    const RECT region = Region(info.rSelectionBox, pSelection != nullptr, head.biWidth, head.biHeight);
    RemapRegion(*this, tmp, region, [=](long x, long y, long& sx, long& sy) {
        // Each pixel reads from a point shifted sideways in proportion to its row's distance from
        // ypivot, and vertically in proportion to its column's distance from xpivot. With xgain
        // 0.5 and ypivot 0, row 10 reads from x + 5.
        sx = x + Trunc((static_cast<double>(y) - static_cast<double>(ypivot)) * xgain);
        sy = y + Trunc((static_cast<double>(x) - static_cast<double>(xpivot)) * ygain);
    });
    return Deliver(tmp, nullptr);
}

bool ZImage::CircleTransform(int type, long rmax, float Koeff) {
    if (!pDib) return false;
    ZImage tmp(*this, pSelection != nullptr, true, true);
    if (!tmp.IsValid()) return false;
    const long w = head.biWidth, h = head.biHeight;
    const RECT region = Region(info.rSelectionBox, pSelection != nullptr, w, h);
    const long xmid = w / 2, ymid = h / 2;
    // rmax 0 means the distance from the centre to the region's lower-left corner. For a whole
    // 100×80 image, xmid 50 and ymid 40 give sqrt(4100), truncated to 64.
    if (rmax == 0) {
        const double ddx = static_cast<double>(xmid - region.left), ddy = static_cast<double>(ymid - region.bottom);
        rmax = Trunc(std::sqrt(ddx * ddx + ddy * ddy));
    }
    // Type 2 divides by Koeff, so 0 is turned into 1.
    if (Koeff == 0.0f) Koeff = 1.0f;
    const double pi2 = 4.0 * std::acos(0.0);
    RemapRegion(*this, tmp, region, [=](long x, long y, long& sx, long& sy) {
        const double dx = static_cast<double>(xmid - x), dy = static_cast<double>(ymid - y);
        const double r = std::sqrt(dx * dx + dy * dy);
        // Every type works inside the circle only; the wave of the types
        // above 3 too leaves the corners to the outside value.
        if (r >= static_cast<double>(rmax)) {
            // (-1, -1) lies outside the image, so the pixel takes the outside value.
            sx = -1;
            sy = -1;
        } else if (type >= 0 && type <= 2) {
            double phi = std::atan2(dy, dx);
            double nr;
            // Type 0 reads radius r²/rmax: with rmax 100, r = 50 reads radius 25, which enlarges
            // the middle. Type 1 reads sqrt(rmax·r): r = 25 reads 50, which shrinks the middle.
            // Type 2 keeps the radius and turns the angle by r / Koeff.
            if (type == 0) {
                nr = r * r / static_cast<double>(rmax);
            } else if (type == 1) {
                nr = std::sqrt(static_cast<double>(rmax) * r);
            } else {
                nr = r;
                phi += r / Koeff;
            }
            // TruncSnap keeps coordinates exact where the cosine and sine should rebuild a whole
            // number.
            sx = xmid + TruncSnap(std::cos(phi) * nr);
            sy = ymid - TruncSnap(std::sin(phi) * nr);
        } else if (type == 3) {
            const double phi = std::atan2(dy, dx);
            // Type 3 sends the angle to a column, as |phi| / 2π of region.right, and the radius to
            // a row, as r / rmax of region.top.
            sx = Trunc(std::fabs(phi * region.right / pi2));
            sy = Trunc(std::fabs(static_cast<double>(region.top) * r / static_cast<double>(rmax)));
        } else {
            // Above type 3, the offset x % 32 - 16 runs from -16 to +15 every 32 columns: x = 40
            // reads x = 32.
            sx = x + (x % 32) - 16;
            sy = y;
        }
    });
    return Deliver(tmp, nullptr);
}
