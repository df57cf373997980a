// Small helpers for the image core tests: images built pixel by pixel and
// a probe that reaches the protected parts of ZImage.
#pragma once

#include "image/ZImage.h"
#include "image/ZImgFile.h"

#include <gtest/gtest.h>

#include <cstring>

// Exposes what codecs and the library use internally.
class ImageProbe : public ZImage {
public:
    using ZImage::ZImage;
    using ZImage::b3spline;
    using ZImage::Bitfield2RGB;
    using ZImage::EncodeSafeCheck;
    using ZImage::RGBtoBGR;
    const BITMAPINFOHEADER& Header() const { return head; }
    const BITMAPINFOHEADER* DibHeader() const { return static_cast<const BITMAPINFOHEADER*>(pDib); }
    void MakeGhostOf(const ZImage& src) { Ghost(&src); }
    bool IsGhost() const { return info.pGhost != nullptr; }
};

inline RGBQUAD Rgb(BYTE r, BYTE g, BYTE b, BYTE a = 0)
{
    RGBQUAD q;
    q.rgbRed = r;
    q.rgbGreen = g;
    q.rgbBlue = b;
    q.rgbReserved = a;
    return q;
}

inline bool SameRgb(const RGBQUAD& a, const RGBQUAD& b)
{
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

// A distinct colour per pixel, so any misplaced pixel shows.
inline RGBQUAD Tag(long x, long y)
{
    return Rgb(static_cast<BYTE>(10 + x), static_cast<BYTE>(100 + y), static_cast<BYTE>(x * 7 + y * 3));
}

// A 24-bit image whose pixel (x, y) is Tag(x, y).
inline void FillTagged(ZImage& img, DWORD w, DWORD h)
{
    ASSERT_TRUE(img.Create(w, h, 24, 0));
    for (long y = 0; y < static_cast<long>(h); ++y)
        for (long x = 0; x < static_cast<long>(w); ++x)
            img.SetPixelColor(x, y, Tag(x, y));
}

// An indexed image whose pixel (x, y) has index (x + 3 * y) mod colours,
// with a palette of distinct colours.
inline void FillIndexed(ZImage& img, DWORD w, DWORD h, DWORD bpp)
{
    ASSERT_TRUE(img.Create(w, h, bpp, 0));
    const DWORD n = img.GetNumColors();
    for (DWORD i = 0; i < n; ++i)
        img.SetPaletteColor(static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                            static_cast<BYTE>(i * 3));
    for (long y = 0; y < static_cast<long>(h); ++y)
        for (long x = 0; x < static_cast<long>(w); ++x)
            img.SetPixelIndex(x, y, static_cast<BYTE>((x + 3 * y) % n));
}

inline ::testing::AssertionResult PixelEq(ZImage& img, long x, long y, const RGBQUAD& want)
{
    const RGBQUAD got = img.GetPixelColor(x, y, false);
    if (SameRgb(got, want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is (" << int(got.rgbRed) << ","
                                         << int(got.rgbGreen) << "," << int(got.rgbBlue) << "), want ("
                                         << int(want.rgbRed) << "," << int(want.rgbGreen) << ","
                                         << int(want.rgbBlue) << ")";
}
