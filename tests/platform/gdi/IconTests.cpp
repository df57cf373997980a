// Icons keep their own copies of the bitmaps they are made from and hand
// out fresh copies; their handles are not GDI objects.
#include "platform/Gdi.h"
#include "platform/GenericNames.h"
#include "platform/Kernel.h"
#include "platform/User.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Asks for the byte count first with a null buffer, then reads exactly that many bytes, so whole
// bitmaps can be compared byte for byte.
std::vector<BYTE> Bits(HBITMAP bitmap)
{
    std::vector<BYTE> out(size_t(GetBitmapBits(bitmap, 0, nullptr)));
    GetBitmapBits(bitmap, LONG(out.size()), out.data());
    return out;
}

BITMAP Info(HBITMAP bitmap)
{
    // Zero-initialised, so a failed GetObject leaves width and depth at 0 and the checks below
    // fail instead of reading garbage.
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    return bm;
}

TEST(Icon, KeepsCopiesAndHandsOutNewOnes)
{
    // Each 1-bit mask row is padded to two bytes, so only the top three bits of each first byte
    // are pixels.
    const uint32_t colourBits[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0, 0xFFFFFF}};
    const BYTE maskBits[2][2] = {{0x40, 0}, {0xA0, 0}};
    HBITMAP colour = CreateBitmap(3, 2, 1, 32, colourBits);
    HBITMAP mask = CreateBitmap(3, 2, 1, 1, maskBits);
    const std::vector<BYTE> wantColour = Bits(colour), wantMask = Bits(mask);
    // The hot spot 7,7 is given but ignored for an icon; the test expects 1,1, which is 3/2 and
    // 2/2.
    ICONINFO in{TRUE, 7, 7, mask, colour};
    HICON icon = CreateIconIndirect(&in);
    ASSERT_NE(icon, nullptr);
    // The caller's bitmaps are its own: changing or deleting them leaves the icon as made.
    const BYTE ones[16] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Overwriting the caller's mask after creation must not reach the icon's own copy.
    SetBitmapBits(mask, sizeof ones, ones);
    ASSERT_TRUE(DeleteObject(colour));
    ASSERT_TRUE(DeleteObject(mask));

    // Two rounds show each GetIconInfo call hands out new bitmaps: the first round's overwrite and
    // deletion leave the second round's copies matching the original bits.
    for (int round = 0; round < 2; ++round) {
        ICONINFO out{};
        ASSERT_TRUE(GetIconInfo(icon, &out));
        EXPECT_TRUE(out.fIcon);
        EXPECT_EQ(out.xHotspot, 1u);  // an icon's hot spot is its centre
        EXPECT_EQ(out.yHotspot, 1u);
        ASSERT_NE(out.hbmColor, nullptr);
        ASSERT_NE(out.hbmMask, nullptr);
        EXPECT_NE(out.hbmColor, out.hbmMask);
        EXPECT_EQ(Info(out.hbmColor).bmWidth, 3);
        EXPECT_EQ(Info(out.hbmMask).bmBitsPixel, 1);
        EXPECT_EQ(Bits(out.hbmColor), wantColour);
        EXPECT_EQ(Bits(out.hbmMask), wantMask);
        // The copies are the caller's to change and delete.
        SetBitmapBits(out.hbmMask, sizeof ones, ones);
        EXPECT_TRUE(DeleteObject(out.hbmColor));
        EXPECT_TRUE(DeleteObject(out.hbmMask));
    }
    // An icon handle is refused by DeleteObject, and the icon still has to be released with
    // DestroyIcon.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(icon)));  // not a GDI object
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST(Icon, CursorsAndMonochromeIcons)
{
    // With no colour bitmap, the 8x16 mask holds an AND half above an XOR half, so the image is
    // 8x8.
    HBITMAP mask = CreateBitmap(8, 16, 1, 1, nullptr);
    ICONINFO cursorInfo{FALSE, 3, 5, mask, nullptr};
    HICON cursor = CreateIconIndirect(&cursorInfo);
    ICONINFO iconInfo{TRUE, 0, 0, mask, nullptr};
    HICON mono = CreateIconIndirect(&iconInfo);
    // Both icons were made from the same mask, which is deleted before either is queried, so each
    // must hold its own copy.
    DeleteObject(mask);
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(mono, nullptr);
    EXPECT_NE(cursor, mono);

    ICONINFO out{};
    ASSERT_TRUE(GetIconInfo(cursor, &out));
    EXPECT_FALSE(out.fIcon);
    EXPECT_EQ(out.xHotspot, 3u);
    EXPECT_EQ(out.yHotspot, 5u);
    EXPECT_EQ(out.hbmColor, nullptr);
    EXPECT_EQ(Info(out.hbmMask).bmHeight, 16);
    DeleteObject(out.hbmMask);

    ASSERT_TRUE(GetIconInfo(mono, &out));
    // Half of 8, the AND half's height, not half of the mask's full 16 rows.
    EXPECT_EQ(out.yHotspot, 4u);  // the centre of the AND half
    DeleteObject(out.hbmMask);
    EXPECT_TRUE(DestroyIcon(cursor));
    EXPECT_TRUE(DestroyIcon(mono));
}

TEST(Icon, Refusals)
{
    ICONINFO noMask{TRUE, 0, 0, nullptr, nullptr};
    SetLastError(0);
    // Only the missing-mask case sets ERROR_INVALID_PARAMETER; the null-pointer call is checked
    // for failure alone.
    EXPECT_EQ(CreateIconIndirect(&noMask), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);

    HBITMAP mask = CreateBitmap(2, 2, 1, 1, nullptr);
    ICONINFO badColour{TRUE, 0, 0, mask, reinterpret_cast<HBITMAP>(uintptr_t(0x12345))};
    // A made-up colour handle makes creation fail even with a valid mask.
    EXPECT_EQ(CreateIconIndirect(&badColour), nullptr);
    ICONINFO good{TRUE, 0, 0, mask, nullptr};
    HICON icon = CreateIconIndirect(&good);
    DeleteObject(mask);
    ASSERT_TRUE(DestroyIcon(icon));

    // Destroyed, never made, or a fixed system icon: none has bitmaps to give.
    const HICON handles[] = {icon, nullptr, reinterpret_cast<HICON>(uintptr_t(0xC0000000u) | 0x3FFFFFF0u),
                             LoadIconA(nullptr, MAKEINTRESOURCEA(32512))};
    for (HICON h : handles) {
        // Starts with null bitmaps so the check below shows a failed call leaves hbmMask
        // untouched.
        ICONINFO out{TRUE, 0, 0, nullptr, nullptr};
        SetLastError(0);
        EXPECT_FALSE(GetIconInfo(h, &out));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_CURSOR_HANDLE));
        EXPECT_EQ(out.hbmMask, nullptr);
    }
    SetLastError(0);
    // A second destroy of the same handle fails with the same cursor-handle error.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_CURSOR_HANDLE));
}

}  // namespace
