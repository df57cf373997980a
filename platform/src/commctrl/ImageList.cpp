// Image lists: equal-sized images kept as 32-bit pixels with a mask.
#include "commctrl/Common.h"

#include "platform/GdiExtras.h"

#include <algorithm>
#include <vector>

// Record behind an HIMAGELIST handle. Each image is one cx by cy pixel vector stored row by row;
// bk is CLR_NONE or a colour with its top byte cleared.
struct ImageListRecord {
    int cx = 16;
    int cy = 16;
    UINT flags = 0;
    COLORREF bk = CLR_NONE;
    // Image i holds cx*cy pixels; a pixel with the top byte 0 is transparent.
    std::vector<std::vector<uint32_t>> images;
};

namespace {

// A handle counts as usable only when it is not null.
bool Usable(HIMAGELIST list) { return list != nullptr; }

// Reads a bitmap's pixels as 0x00RRGGBB, top-down.
bool ReadPixels(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* out) {
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof(bm), &bm) == 0) return false;
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    // Width and height are reported even for an empty bitmap, though the call then fails.
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
    platform::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    platform::SelectedObject selected(dc.get(), bitmap);
    // Fills a row-major buffer with GetPixel values, each with its top byte cleared.
    out->resize(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
    for (int y = 0; y < bm.bmHeight; ++y) {
        for (int x = 0; x < bm.bmWidth; ++x) {
            (*out)[static_cast<size_t>(y) * static_cast<size_t>(bm.bmWidth) + static_cast<size_t>(x)] =
                GetPixel(dc.get(), x, y) & 0x00FFFFFFU;
        }
    }
    return true;
}

// Cuts the bitmap into images; with `replace` >= 0 only the first slice,
// put in place of that image.
int AddSlices(HIMAGELIST list, HBITMAP image, const std::vector<uint32_t>* mask, bool keyed, COLORREF key,
              int replace = -1) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!Usable(list) || !ReadPixels(image, &w, &h, &pixels)) return -1;
    // The slice count is the number of whole cx-wide columns. A 40-wide strip at cx 16 gives 2
    // images, and the 8 leftover columns are dropped.
    int slices = w / list->cx;
    if (slices <= 0) return -1;
    // A replace index past the end fails before anything is written.
    if (replace >= static_cast<int>(list->images.size())) return -1;
    if (replace >= 0) slices = 1;
    int first = replace >= 0 ? replace : static_cast<int>(list->images.size());
    for (int s = 0; s < slices; ++s) {
        std::vector<uint32_t> img(static_cast<size_t>(list->cx) * static_cast<size_t>(list->cy), 0);
        // When the source bitmap is shorter than cy, the rows below it stay 0, which means
        // transparent.
        for (int y = 0; y < list->cy && y < h; ++y) {
            for (int x = 0; x < list->cx; ++x) {
                size_t src = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(s * list->cx + x);
                uint32_t p = pixels[src];
                bool clear = false;
                // With a key, pixels equal to the key colour become transparent. Otherwise, with a
                // mask, any nonzero mask pixel at the same position makes its pixel transparent;
                // with neither, every pixel is opaque.
                if (keyed) clear = p == (key & 0x00FFFFFFU);
                else if (mask) clear = src < mask->size() && ((*mask)[src] & 0x00FFFFFFU) != 0;
                // COLORREF 0x00BBGGRR with an opacity mark in the top byte.
                img[static_cast<size_t>(y) * static_cast<size_t>(list->cx) + static_cast<size_t>(x)] =
                    clear ? 0U : (p | 0xFF000000U);
            }
        }
        if (replace >= 0) list->images[static_cast<size_t>(replace)] = std::move(img);
        else list->images.push_back(std::move(img));
    }
    // Returns the index of the first new or replaced image.
    return first;
}

// The icon at the list's size: its colours where its mask is clear (or,
// for an icon with an alpha channel, where it is at least half opaque).
bool IconPixels(HIMAGELIST list, HICON icon, std::vector<uint32_t>* out) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return false;
    // GetIconInfo hands out copies of the icon's bitmaps; they are only
    // proof that the icon is live here.
    platform::UniqueGdiObject<HBITMAP> mask(info.hbmMask), colour(info.hbmColor);
    const int cx = list->cx, cy = list->cy;
    BITMAPINFO bi{};
    // A negative height makes the DIB top-down, so row 0 is the icon's top row, matching the
    // list's layout.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const size_t n = static_cast<size_t>(cx) * static_cast<size_t>(cy);
    // On black and on white: a pixel that stays put is the icon's own.
    std::vector<uint32_t> onBlack(n), onWhite(n);
    {
        platform::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
        void* bits = nullptr;
        platform::UniqueGdiObject<HBITMAP> canvas(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!canvas || !bits) return false;
        platform::SelectedObject selected(dc.get(), canvas.get());
        auto* px = static_cast<uint32_t*>(bits);
        // Pass 0 draws the icon on black and pass 1 on white.
        for (int pass = 0; pass < 2; ++pass) {
            std::fill(px, px + n, pass ? 0x00FFFFFFU : 0U);
            DrawIconEx(dc.get(), 0, 0, icon, cx, cy, 0, nullptr, DI_NORMAL);
            std::copy(px, px + n, pass ? onWhite.begin() : onBlack.begin());
        }
    }
    out->assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t b = onBlack[i] & 0x00FFFFFFU, w = onWhite[i] & 0x00FFFFFFU;
        // How much of the background shows through, from the green channel.
        const int through = static_cast<int>((w >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
        // A pixel identical on both backgrounds is opaque. Otherwise the rise in green from black
        // to white measures how much shows through, and below 128 the pixel still counts as
        // opaque: green 40 on black and 100 on white gives 60, so the pixel is kept.
        if (b == w || through < 128) {
            // DIB pixels are 0x00RRGGBB; the list keeps COLORREFs.
            const uint32_t rgb = ((b & 0xFF) << 16) | (b & 0xFF00) | ((b >> 16) & 0xFF);
            (*out)[i] = rgb | 0xFF000000U;
        }
    }
    return true;
}

}  // namespace

// grow is ignored, and sizes outside 1..256 fail. initial only reserves capacity, and only when it
// is below 4096.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
    (void)grow;
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return nullptr;
    auto* list = new ImageListRecord;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    if (initial > 0 && initial < 4096) list->images.reserve(static_cast<size_t>(initial));
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (!list) return FALSE;
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    std::vector<uint32_t> bits;
    int w = 0, h = 0;
    // A mask bitmap is read only when the list was created with ILC_MASK; otherwise it is ignored
    // and every pixel is stored opaque.
    bool hasMask = mask && (list && (list->flags & ILC_MASK)) && ReadPixels(mask, &w, &h, &bits);
    return AddSlices(list, image, hasMask ? &bits : nullptr, false, 0);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF key) {
    return AddSlices(list, image, nullptr, true, key);
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!list) return FALSE;
    if (cx) *cx = list->cx;
    if (cy) *cy = list->cy;
    return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (!list) return FALSE;
    // -1 removes every image. After a single removal the later images shift down one index.
    if (index == -1) {
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
    if (!list || !hdc || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
    const std::vector<uint32_t>& img = list->images[static_cast<size_t>(index)];
    // A list background colour fills transparent pixels unless the call passes ILD_TRANSPARENT.
    // With no list background, transparent pixels are skipped when the style or the list's
    // ILC_MASK asks for it, and are otherwise painted in the DC's background colour.
    const bool listBk = list->bk != CLR_NONE && !(style & ILD_TRANSPARENT);
    const bool transparent = !listBk && ((style & ILD_TRANSPARENT) || (list->flags & ILC_MASK));
    for (int j = 0; j < list->cy; ++j) {
        for (int i = 0; i < list->cx; ++i) {
            uint32_t p = img[static_cast<size_t>(j) * static_cast<size_t>(list->cx) + static_cast<size_t>(i)];
            if (!(p & 0xFF000000U)) {
                if (transparent) continue;
                p = listBk ? list->bk : GetBkColor(hdc);
            }
            // Draws one pixel at a time, clearing the opacity byte before passing the colour on.
            SetPixelV(hdc, x + i, y + j, p & 0x00FFFFFFU);
        }
    }
    return TRUE;
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
    if (!list || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
    std::vector<uint32_t> bits;
    int w = 0, h = 0;
    bool hasMask = mask && (list->flags & ILC_MASK) && ReadPixels(mask, &w, &h, &bits);
    // Only the first slice of the new bitmap replaces the image, and success means AddSlices
    // returned that same index.
    return AddSlices(list, image, hasMask ? &bits : nullptr, false, 0, index) == index ? TRUE : FALSE;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    // -1 appends the icon as a new image; any other index must already exist.
    if (!list || index < -1 || index >= static_cast<int>(list->images.size())) return -1;
    std::vector<uint32_t> img;
    if (!IconPixels(list, icon, &img)) return -1;
    if (index == -1) {
        list->images.push_back(std::move(img));
        return static_cast<int>(list->images.size()) - 1;
    }
    list->images[static_cast<size_t>(index)] = std::move(img);
    return index;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
    if (!list) return CLR_NONE;
    COLORREF old = list->bk;
    // Clearing the top byte means bk equals CLR_NONE only when CLR_NONE itself is passed.
    list->bk = colour == CLR_NONE ? CLR_NONE : (colour & 0x00FFFFFFU);
    return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) { return list ? list->bk : CLR_NONE; }
