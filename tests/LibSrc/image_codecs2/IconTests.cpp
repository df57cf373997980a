// Images from icons: the colour bitmap's pixels, with the mask's
// transparent pixels as alpha 0 and the rest as 255.
#include "image/ZImage.h"

#include "platform/Gdi.h"

#include <gtest/gtest.h>

namespace {

constexpr int kW = 4, kH = 2;

// Device rows, top row first: 0x00RRGGBB words.
const uint32_t kColour[kH][kW] = {{0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF},
                                  {0x00102030, 0x00405060, 0x00708090, 0x00000000}};
// Mask rows (1 = the screen shows through), padded to 2 bytes.
const BYTE kMask[kH][2] = {{0xA0, 0}, {0x30, 0}};  // 1010, 0011

bool MaskBit(int x, int y) { return (kMask[y][0] >> (7 - x)) & 1; }

HICON MakeIcon()
{
    HBITMAP colour = CreateBitmap(kW, kH, 1, 32, kColour);
    HBITMAP mask = CreateBitmap(kW, kH, 1, 1, kMask);
    ICONINFO ii{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

TEST(ImageFromIcon, PixelsAndTransparency)
{
    HICON icon = MakeIcon();
    ASSERT_NE(icon, nullptr);
    ZImage img;
    ASSERT_TRUE(img.CreateFromHICON(icon)) << img.GetLastError();
    ASSERT_EQ(img.GetWidth(), DWORD(kW));
    ASSERT_EQ(img.GetHeight(), DWORD(kH));
    ASSERT_TRUE(img.AlphaIsValid());
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const long row = kH - 1 - y;  // the image counts rows from the bottom
            const RGBQUAD q = img.GetPixelColor(x, row, false);
            const uint32_t rgb = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
            EXPECT_EQ(rgb, kColour[y][x]) << x << "," << y;
            EXPECT_EQ(img.AlphaGet(x, row), MaskBit(x, y) ? 0 : 255) << x << "," << y;
        }
    }
    // The icon is still the caller's and can be used again.
    ZImage again;
    EXPECT_TRUE(again.CreateFromHICON(icon));
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST(ImageFromIcon, Refusals)
{
    ZImage img;
    EXPECT_FALSE(img.CreateFromHICON(nullptr));
    HICON icon = MakeIcon();
    ASSERT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(img.CreateFromHICON(icon));  // destroyed
    EXPECT_FALSE(img.IsValid());

    // A monochrome icon has no colour bitmap to build from.
    HBITMAP mask = CreateBitmap(kW, 2 * kH, 1, 1, nullptr);
    ICONINFO ii{TRUE, 0, 0, mask, nullptr};
    HICON mono = CreateIconIndirect(&ii);
    DeleteObject(mask);
    ASSERT_NE(mono, nullptr);
    EXPECT_FALSE(img.CreateFromHICON(mono));
    DestroyIcon(mono);

    // A mask that does not fit the colour bitmap would leave the image opaque.
    HBITMAP colour = CreateBitmap(kW, kH, 1, 32, kColour);
    HBITMAP small = CreateBitmap(2, 2, 1, 1, nullptr);
    ICONINFO bad{TRUE, 0, 0, small, colour};
    HICON odd = CreateIconIndirect(&bad);
    DeleteObject(colour);
    DeleteObject(small);
    ASSERT_NE(odd, nullptr);
    EXPECT_FALSE(img.CreateFromHICON(odd));
    EXPECT_FALSE(img.IsValid());
    DestroyIcon(odd);
}

}  // namespace
