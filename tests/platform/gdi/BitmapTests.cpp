// Bitmaps and DIBs: depths, row padding, orientation and conversions.
#include "GdiTestSupport.h"

#include <cstring>
#include <vector>

using namespace gditest;

namespace {

// The three DWORD masks sit directly after the header, where BI_BITFIELDS data is looked for.
struct BitfieldsInfo {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

TEST(Dib, SetDIBitsToDeviceDrawsTopDown565) {
    // 3x2 top-down 565 image, rows padded to 4 bytes (8 bytes per row).
    const uint16_t rows[2][4] = {{0xF800, 0x07E0, 0x001F, 0}, {0xFFFF, 0x0000, 0x8410, 0}};
    BitfieldsInfo bi{};
    bi.header.biSize = sizeof(BITMAPINFOHEADER);
    bi.header.biWidth = 3;
    // A negative height marks the image top-down, so rows[0] is the top row.
    bi.header.biHeight = -2;
    bi.header.biPlanes = 1;
    bi.header.biBitCount = 16;
    bi.header.biCompression = BI_BITFIELDS;
    bi.masks[0] = 0xF800;
    bi.masks[1] = 0x07E0;
    bi.masks[2] = 0x001F;
    Canvas dst(5, 4, 0x00123456);
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 1, 1, 3, 2, 0, 0, 0, 2, rows,
                                reinterpret_cast<const BITMAPINFO*>(&bi), DIB_RGB_COLORS),
              2);
    EXPECT_EQ(dst.rgb(1, 1), 0xFF0000u);
    EXPECT_EQ(dst.rgb(2, 1), 0x00FF00u);
    EXPECT_EQ(dst.rgb(3, 1), 0x0000FFu);
    EXPECT_EQ(dst.rgb(1, 2), 0xFFFFFFu);
    EXPECT_EQ(dst.rgb(2, 2), 0x000000u);
    EXPECT_EQ(dst.rgb(3, 2), 0x848284u);  // 10000/100000/10000 widened by repeating high bits
    // Untouched corners show the drawing stayed inside the 3x2 target.
    EXPECT_EQ(dst.rgb(0, 0), 0x123456u);
    EXPECT_EQ(dst.rgb(4, 3), 0x123456u);

    // A sub-rectangle of the same image: source (1,1), one pixel.
    dst.Fill(0);
    // Source (1,1) is rows[1][1] = 0x0000, black. With the canvas cleared to 0 first, CountNot(0)
    // == 0 shows nothing else was drawn.
    SetDIBitsToDevice(dst.dc(), 0, 0, 1, 1, 1, 1, 0, 2, rows, reinterpret_cast<const BITMAPINFO*>(&bi),
                      DIB_RGB_COLORS);
    EXPECT_EQ(dst.rgb(0, 0), 0x000000u);
    EXPECT_EQ(dst.CountNot(0), 0);

    // A source row far below the lines given draws nothing (and the start
    // scan taken from it does not overflow).
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 3, 2, 0, INT32_MIN, 1, 1, rows,
                                reinterpret_cast<const BITMAPINFO*>(&bi), DIB_RGB_COLORS),
              1);
    // The call still returns the 1 line it was given, though nothing is drawn.
    EXPECT_EQ(dst.CountNot(0), 0);
}

TEST(Dib, SixteenBitsWithoutMasksAre555) {
    // Without masks, red takes bits 10 to 14, so 0x7C00 is full red, and 0x0210 has green and blue
    // each at 10000.
    const uint16_t row[2] = {0x7C00, 0x0210};
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 2;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 16;
    Canvas dst(2, 1);
    ASSERT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 2, 1, 0, 0, 0, 1, row, &bi, DIB_RGB_COLORS), 1);
    EXPECT_EQ(dst.rgb(0, 0), 0xFF0000u);
    EXPECT_EQ(dst.rgb(1, 0), 0x008484u);  // green 10000 and blue 10000 widened
}

// compression stays 0 (BI_RGB) from the zeroing. A positive height makes the DIB bottom-up, and
// each 3-byte row of a 1-pixel image pads to 4.
BITMAPINFO Header24(int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    return bi;
}

TEST(Dib, BottomUpDibsDrawUprightWithALowerLeftOrigin) {
    // 1x3 bottom-up: first row in memory is the bottom of the image.
    const BYTE bits[3][4] = {{0, 0, 0xFF, 0}, {0, 0xFF, 0, 0}, {0xFF, 0, 0, 0}};  // red, green, blue (BGR)
    BITMAPINFO bi = Header24(1, 3);
    Canvas dst(1, 3);
    ASSERT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 3, 0, 0, 0, 3, bits, &bi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(dst.rgb(0, 0), 0x0000FFu);  // top: blue
    EXPECT_EQ(dst.rgb(0, 1), 0x00FF00u);
    EXPECT_EQ(dst.rgb(0, 2), 0xFF0000u);  // bottom: red
    // ySrc counts from the bottom: one line from ySrc=2 is the top (blue).
    dst.Fill(0);
    SetDIBitsToDevice(dst.dc(), 0, 0, 1, 1, 0, 2, 0, 3, bits, &bi, DIB_RGB_COLORS);
    EXPECT_EQ(dst.rgb(0, 0), 0x0000FFu);
    // StretchDIBits doubles it upright.
    Canvas big(2, 6);
    // 1x3 stretches to 2x6, so each source pixel becomes a 2x2 block. Blue lands in rows 0 to 1,
    // green in rows 2 to 3 and red in rows 4 to 5. The return is the 3 source lines.
    ASSERT_EQ(StretchDIBits(big.dc(), 0, 0, 2, 6, 0, 0, 1, 3, bits, &bi, DIB_RGB_COLORS, SRCCOPY), 3);
    EXPECT_EQ(big.rgb(1, 0), 0x0000FFu);
    EXPECT_EQ(big.rgb(0, 3), 0x00FF00u);
    EXPECT_EQ(big.rgb(1, 5), 0xFF0000u);
}

TEST(Dib, GetDIBitsRoundTripsAndReportsHeaders) {
    Canvas src(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.at(x, y) = uint32_t(0x10 * (y * 3 + x + 1)) << 8;
    HBITMAP ddb = CreateCompatibleBitmap(src.dc(), 3, 2);
    ASSERT_NE(ddb, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, ddb);
    ASSERT_TRUE(BitBlt(mem, 0, 0, 3, 2, src.dc(), 0, 0, SRCCOPY));
    // The bitmap is deselected before GetDIBits reads it, since GetDIBits expects a bitmap that is
    // not selected into a DC.
    SelectObject(mem, old);

    BITMAPINFO query{};
    query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With 0 lines and no buffer, the call only fills in the header: 3x2 at 32 bits.
    ASSERT_NE(GetDIBits(mem, ddb, 0, 0, nullptr, &query, DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.bmiHeader.biWidth, 3);
    EXPECT_EQ(query.bmiHeader.biHeight, 2);
    EXPECT_EQ(query.bmiHeader.biBitCount, 32);

    BITMAPINFO bi = Header24(3, 2);
    // 3 pixels at 24 bits take 9 bytes, padded to 12 per row. The 0xCD fill would show any row
    // left unwritten.
    BYTE bits[2][12];
    std::memset(bits, 0xCD, sizeof bits);
    ASSERT_EQ(GetDIBits(mem, ddb, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
    // Bottom-up: the first row in memory is the image's lower row.
    for (int x = 0; x < 3; ++x) {
        // Bytes are BGR, so offset x*3+1 is green. bits[0] is image row 1 (0x40, 0x50, 0x60) and
        // bits[1] is row 0.
        EXPECT_EQ(bits[0][x * 3 + 1], 0x10 * (3 + x + 1)) << x;
        EXPECT_EQ(bits[1][x * 3 + 1], 0x10 * (x + 1)) << x;
        EXPECT_EQ(bits[0][x * 3], 0);
    }
    // And back in through SetDIBits into a fresh bitmap.
    HBITMAP copy = CreateCompatibleBitmap(src.dc(), 3, 2);
    // Reading the bottom-up rows back must restore the layout: (2,1) gets 0x60 green and (0,0)
    // gets 0x10.
    ASSERT_EQ(SetDIBits(mem, copy, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
    SelectObject(mem, copy);
    EXPECT_EQ(GetPixel(mem, 2, 1), RGB(0, 0x60, 0));
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0x10, 0));
    SelectObject(mem, old);
    DeleteObject(copy);
    DeleteDC(mem);
    DeleteObject(ddb);
}

TEST(Bitmap, DeviceBitmapsPadRowsToWords) {
    struct Case {
        int width, bpp, widthBytes;
    };
    // Rows round up to whole 16-bit words. 17 pixels at 1 bit is 17 bits, 2 words, 4 bytes. 3
    // pixels at 24 bits is 9 bytes, padded to 10.
    const Case cases[] = {{3, 1, 2}, {17, 1, 4}, {3, 4, 2}, {3, 8, 4}, {3, 16, 6}, {3, 24, 10}, {3, 32, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "px at " << c.bpp << " bpp");
        HBITMAP bm = CreateBitmap(c.width, 2, 1, UINT(c.bpp), nullptr);
        ASSERT_NE(bm, nullptr);
        BITMAP info{};
        ASSERT_EQ(GetObject(bm, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmBitsPixel, c.bpp);
        EXPECT_EQ(info.bmWidthBytes, c.widthBytes);
        // With no buffer, the call returns the full size: two rows of widthBytes.
        EXPECT_EQ(GetBitmapBits(bm, 0, nullptr), 2 * c.widthBytes);
        std::vector<BYTE> in(size_t(2 * c.widthBytes)), out(in.size());
        for (size_t i = 0; i < in.size(); ++i) in[i] = BYTE(i * 37 + 1);
        // Only depths of 16 bits and more are round-tripped. Of each row only width*bpp/8 bytes
        // are compared, e.g. 3*24/8 = 9 of 10, so padding bytes may differ.
        if (c.bpp >= 16) {
            // Round trip holds for the bytes that carry pixels.
            EXPECT_EQ(SetBitmapBits(bm, DWORD(in.size()), in.data()), LONG(in.size()));
            EXPECT_EQ(GetBitmapBits(bm, LONG(out.size()), out.data()), LONG(out.size()));
            const int used = c.width * c.bpp / 8;
            for (int row = 0; row < 2; ++row)
                for (int i = 0; i < used; ++i)
                    EXPECT_EQ(out[size_t(row * c.widthBytes + i)], in[size_t(row * c.widthBytes + i)]);
        }
        DeleteObject(bm);
    }
}

TEST(Bitmap, CompatibleBitmapsFollowTheSelectedBitmap) {
    HDC fresh = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(fresh, 8, 8);  // the classic surprise: monochrome
    BITMAP info{};
    GetObject(mono, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 1);
    Canvas colour(2, 2);
    HBITMAP rgb = CreateCompatibleBitmap(colour.dc(), 8, 8);
    GetObject(rgb, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    // A DC made from nullptr reports a 32-bit, 96-dpi device without a palette, yet its first
    // compatible bitmap is monochrome.
    EXPECT_EQ(GetDeviceCaps(fresh, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(fresh, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(fresh, RASTERCAPS) & RC_PALETTE, 0);

    DIBSECTION ds{};
    // The canvas bitmap is a DIB section with visible bits. It is top-down (height -2) with 8
    // bytes per row for 2 pixels at 32 bits.
    ASSERT_EQ(GetObject(colour.bitmap(), sizeof ds, &ds), int(sizeof ds));
    EXPECT_NE(ds.dsBm.bmBits, nullptr);
    EXPECT_EQ(ds.dsBmih.biHeight, -2);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
    DeleteObject(mono);
    DeleteObject(rgb);
    DeleteDC(fresh);
}

TEST(Bitmap, CompatibleBitmapsTakeTheSelectedDepthOrTheScreens) {
    struct Case { int screen; UINT selected; int fromMemory; int fromScreen; };
    // A bitmap compatible with the memory DC takes the depth of the bitmap selected into it. One
    // compatible with the screen DC takes the screen's depth.
    const Case cases[] = {{32, 16, 16, 32}, {32, 24, 24, 32}, {16, 32, 32, 16}, {24, 8, 8, 24}, {16, 1, 1, 16}};
    for (const Case& c : cases) {
        platform::SetVirtualScreen(1024, 768, nullptr, c.screen);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.screen);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP selected = CreateBitmap(3, 3, 1, c.selected, nullptr);
        HGDIOBJ old = SelectObject(memory, selected);
        HBITMAP fromMemory = CreateCompatibleBitmap(memory, 5, 5);
        HBITMAP fromScreen = CreateCompatibleBitmap(screen, 5, 5);
        BITMAP info{};
        GetObject(fromMemory, sizeof info, &info);
        EXPECT_EQ(info.bmBitsPixel, c.fromMemory) << c.screen << "/" << c.selected;
        GetObject(fromScreen, sizeof info, &info);
        EXPECT_EQ(info.bmBitsPixel, c.fromScreen) << c.screen;
        SelectObject(memory, old);
        DeleteObject(selected);
        DeleteObject(fromMemory);
        DeleteObject(fromScreen);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    // Called without a depth, the screen goes back to 32 bits, as checked next.
    platform::SetVirtualScreen(1024, 768);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32) << "the depth goes back to 32 by default";
    ReleaseDC(nullptr, screen);
}

TEST(Dib, RefusesHeadersItCannotDraw) {
    BITMAPINFO bi = Header24(4, 4);
    // bits starts non-null so the first case can show that a refused call writes nullptr into it.
    void* bits = reinterpret_cast<void*>(1);
    bi.bmiHeader.biCompression = BI_RLE8;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    // Each header below is refused in turn: RLE8 above, then a 70000x70000 image, a zero width and
    // a 13-bit depth.
    bi = Header24(70000, 70000);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    bi = Header24(0, 4);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    bi = Header24(4, 4);
    bi.bmiHeader.biBitCount = 13;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    Canvas dst(2, 2);
    bi = Header24(4, 4);
    // With no bits given, no lines are drawn and 0 is returned.
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 2, 2, 0, 0, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 0);
}

}  // namespace
