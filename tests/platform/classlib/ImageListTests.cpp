// CImageList: strips cut into images with a mask or a colour key, icons,
// drawing with and without a background colour, replacing and removing,
// and ownership handed over or lent to a control.
#include "platform/classlib/ClassLib.h"
#include "platform/classlib/CommonControls.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kPaper = RGB(10, 20, 30);

// A strip of `count` cx x cy images: image i is filled with colour[i] and
// has a key-coloured (or, in the mask, white) one-pixel border.
struct Strip {
    CBitmap image, mask;
    Strip(int cx, int cy, const std::vector<COLORREF>& colours) {
        const int count = int(colours.size());
        std::vector<uint32_t> px(size_t(cx * count * cy));
        std::vector<BYTE> maskBits(size_t(((cx * count + 15) / 16) * 2 * cy), 0);
        for (int y = 0; y < cy; ++y) {
            for (int x = 0; x < cx * count; ++x) {
                const int i = x / cx, lx = x % cx;
                const bool edge = lx == 0 || y == 0 || lx == cx - 1 || y == cy - 1;
                const COLORREF c = edge ? kKey : colours[size_t(i)];
                px[size_t(y * cx * count + x)] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
                if (edge) maskBits[size_t(y * ((cx * count + 15) / 16) * 2 + x / 8)] |= BYTE(0x80 >> (x % 8));
            }
        }
        image.CreateBitmap(cx * count, cy, 1, 32, px.data());
        mask.CreateBitmap(cx * count, cy, 1, 1, maskBits.data());
    }
};

// Draws image `index` at (2,2) on a 24x24 canvas of paper colour.
struct Canvas {
    CBitmap bitmap;  // outlives the DC it is selected into
    CDC dc;
    Canvas() {
        dc.CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        bitmap.Attach(CreateCompatibleBitmap(screen, 24, 24));
        ReleaseDC(nullptr, screen);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 24, 24, kPaper);
    }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

TEST(ImageList, StripsWithMaskOrKeyDrawTransparently) {
    for (int size : {16, 18}) {
        SCOPED_TRACE(size);
        const std::vector<COLORREF> colours{RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)};
        Strip strip(size, size, colours);
        struct Case {
            const char* name;
            bool byKey;
        };
        for (const Case& cs : {Case{"mask", false}, Case{"key", true}}) {
            SCOPED_TRACE(cs.name);
            CImageList list;
            ASSERT_TRUE(list.Create(size, size, ILC_COLOR24 | ILC_MASK, 4, 4));
            EXPECT_FALSE(list.Create(size, size, ILC_COLOR24, 1, 1));  // holds one already
            ASSERT_EQ(cs.byKey ? list.Add(&strip.image, kKey) : list.Add(&strip.image, &strip.mask), 0);
            EXPECT_EQ(list.GetImageCount(), 3);
            EXPECT_EQ(list.Add(&strip.image, kKey), 3);  // next index
            for (int i = 0; i < 3; ++i) {
                Canvas c;
                ASSERT_TRUE(list.Draw(&c.dc, i, CPoint(2, 2), ILD_NORMAL));
                EXPECT_EQ(c.At(2 + size / 2, 2 + size / 2), colours[size_t(i)]);
                EXPECT_EQ(c.At(2, 2), kPaper);                        // the border is left out
                EXPECT_EQ(c.At(2 + size - 1, 2 + size - 1), kPaper);
            }
            // A background colour fills what the mask leaves out, except when
            // drawing transparently.
            EXPECT_EQ(list.SetBkColor(RGB(0, 0, 0)), CLR_NONE);
            EXPECT_EQ(list.GetBkColor(), RGB(0, 0, 0));
            Canvas filled, see;
            list.Draw(&filled.dc, 1, CPoint(2, 2), ILD_NORMAL);
            list.Draw(&see.dc, 1, CPoint(2, 2), ILD_TRANSPARENT);
            EXPECT_EQ(filled.At(2, 2), RGB(0, 0, 0));
            EXPECT_EQ(see.At(2, 2), kPaper);
            EXPECT_EQ(list.SetBkColor(CLR_NONE), RGB(0, 0, 0));
        }
    }
}

TEST(ImageList, IconsReplaceRemoveAndBadIndexes) {
    CImageList list;
    ASSERT_TRUE(list.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1));
    Strip strip(16, 16, {RGB(200, 0, 0), RGB(0, 200, 0)});
    ASSERT_EQ(list.Add(&strip.image, &strip.mask), 0);

    // An icon: a 16x16 blue square whose left half is transparent.
    std::vector<uint32_t> colour(256, 0x0000C8);
    std::vector<BYTE> mask(32, 0);
    for (int y = 0; y < 16; ++y) mask[size_t(y * 2)] = 0xFF;  // left eight pixels
    CBitmap colourBitmap, maskBitmap;
    colourBitmap.CreateBitmap(16, 16, 1, 32, colour.data());
    maskBitmap.CreateBitmap(16, 16, 1, 1, mask.data());
    ICONINFO info{TRUE, 0, 0, static_cast<HBITMAP>(maskBitmap), static_cast<HBITMAP>(colourBitmap)};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(list.Add(icon), 2);
    Canvas c;
    list.Draw(&c.dc, 2, CPoint(2, 2), ILD_NORMAL);
    EXPECT_EQ(c.At(3, 8), kPaper);
    EXPECT_EQ(c.At(14, 8), RGB(0, 0, 200));

    // Replacing keeps the count; the icon can stand in for a bitmap image.
    EXPECT_TRUE(list.Replace(0, &strip.image, &strip.mask));  // the strip's first image again
    EXPECT_EQ(list.Replace(1, icon), 1);
    EXPECT_EQ(list.GetImageCount(), 3);
    Canvas r;
    list.Draw(&r.dc, 1, CPoint(2, 2), ILD_NORMAL);
    EXPECT_EQ(r.At(14, 8), RGB(0, 0, 200));
    // Removing shifts the later images down.
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 2);
    Canvas s;
    list.Draw(&s.dc, 0, CPoint(2, 2), ILD_NORMAL);
    EXPECT_EQ(s.At(14, 8), RGB(0, 0, 200));

    // Indexes outside the list, and a bitmap narrower than one image.
    struct Bad {
        const char* name;
        bool ok;
    };
    CBitmap narrow;
    narrow.CreateBitmap(8, 16, 1, 32, colour.data());
    const Bad bad[] = {
        {"draw past the end", list.Draw(&c.dc, 2, CPoint(0, 0), ILD_NORMAL) != FALSE},
        {"draw negative", list.Draw(&c.dc, -1, CPoint(0, 0), ILD_NORMAL) != FALSE},
        {"replace past the end", list.Replace(5, &strip.image, &strip.mask) != FALSE},
        {"replace icon past the end", list.Replace(5, icon) != -1},
        {"add narrow", list.Add(&narrow, kKey) != -1},
        {"add null icon", list.Add(HICON(nullptr)) != -1},
        {"remove past the end", list.Remove(7) != FALSE},
    };
    for (const Bad& b : bad) EXPECT_FALSE(b.ok) << b.name;
    EXPECT_EQ(list.GetImageCount(), 2);
    EXPECT_TRUE(list.Remove(-1));
    EXPECT_EQ(list.GetImageCount(), 0);
    DestroyIcon(icon);

    // An empty object answers nothing.
    CImageList none;
    EXPECT_EQ(none.GetSafeHandle(), nullptr);
    EXPECT_EQ(none.Add(&strip.image, kKey), -1);
    EXPECT_EQ(none.GetImageCount(), 0);
    EXPECT_FALSE(none.DeleteImageList());
}

TEST(ImageList, OwnershipIsHandedOverOrLent) {
    CImageList a;
    ASSERT_TRUE(a.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1));
    HIMAGELIST handle = a.GetSafeHandle();
    EXPECT_EQ(CImageList::FromHandle(handle), &a);
    HIMAGELIST taken = a.Detach();
    EXPECT_EQ(taken, handle);
    EXPECT_EQ(a.GetSafeHandle(), nullptr);
    EXPECT_EQ(CImageList::FromHandle(handle), nullptr);
    {
        CImageList b;
        ASSERT_TRUE(b.Attach(taken));
        EXPECT_FALSE(b.Attach(taken));
        EXPECT_EQ(CImageList::FromHandle(taken), &b);

        // A list view borrows the list: it goes first, the list stays whole.
        InitCommonControls();
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"host", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr));
        {
            CListCtrl view;
            ASSERT_TRUE(view.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 100, 100), &parent, 5));
            EXPECT_EQ(view.SetImageList(&b, LVSIL_SMALL), nullptr);
            EXPECT_EQ(view.SetImageList(&b, LVSIL_SMALL), &b);
            view.DestroyWindow();
        }
        parent.DestroyWindow();
        EXPECT_EQ(b.GetImageCount(), 0);
        Strip strip(16, 16, {RGB(1, 2, 3)});
        EXPECT_EQ(b.Add(&strip.image, kKey), 0);
    }  // b destroys the list here
    EXPECT_EQ(CImageList::FromHandle(taken), nullptr);
}

}  // namespace
