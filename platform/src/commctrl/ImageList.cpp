// Image lists: equal-sized images kept as 32-bit pixels with a mask.
#include "commctrl/Common.h"

#include <vector>

struct ImageListRecord {
    int cx = 16;
    int cy = 16;
    UINT flags = 0;
    // Image i holds cx*cy pixels; a pixel with the top byte 0 is transparent.
    std::vector<std::vector<uint32_t>> images;
};

namespace {

bool Usable(HIMAGELIST list) { return list != nullptr; }

// Reads a bitmap's pixels as 0x00RRGGBB, top-down.
bool ReadPixels(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* out) {
    BITMAP bm{};
    if (!bitmap || GetObjectW(bitmap, sizeof(bm), &bm) == 0) return false;
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    out->resize(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
    for (int y = 0; y < bm.bmHeight; ++y) {
        for (int x = 0; x < bm.bmWidth; ++x) {
            (*out)[static_cast<size_t>(y) * static_cast<size_t>(bm.bmWidth) + static_cast<size_t>(x)] =
                GetPixel(dc, x, y) & 0x00FFFFFFU;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return true;
}

int AddSlices(HIMAGELIST list, HBITMAP image, const std::vector<uint32_t>* mask, bool keyed, COLORREF key) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!Usable(list) || !ReadPixels(image, &w, &h, &pixels)) return -1;
    int slices = w / list->cx;
    if (slices <= 0) return -1;
    int first = static_cast<int>(list->images.size());
    for (int s = 0; s < slices; ++s) {
        std::vector<uint32_t> img(static_cast<size_t>(list->cx) * static_cast<size_t>(list->cy), 0);
        for (int y = 0; y < list->cy && y < h; ++y) {
            for (int x = 0; x < list->cx; ++x) {
                size_t src = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(s * list->cx + x);
                uint32_t p = pixels[src];
                bool clear = false;
                if (keyed) clear = p == (key & 0x00FFFFFFU);
                else if (mask) clear = src < mask->size() && ((*mask)[src] & 0x00FFFFFFU) != 0;
                // COLORREF 0x00BBGGRR with an opacity mark in the top byte.
                img[static_cast<size_t>(y) * static_cast<size_t>(list->cx) + static_cast<size_t>(x)] =
                    clear ? 0U : (p | 0xFF000000U);
            }
        }
        list->images.push_back(std::move(img));
    }
    return first;
}

}  // namespace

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
    const bool transparent = (style & ILD_TRANSPARENT) || (list->flags & ILC_MASK);
    for (int j = 0; j < list->cy; ++j) {
        for (int i = 0; i < list->cx; ++i) {
            uint32_t p = img[static_cast<size_t>(j) * static_cast<size_t>(list->cx) + static_cast<size_t>(i)];
            if (!(p & 0xFF000000U)) {
                if (transparent) continue;
                p = GetBkColor(hdc);
            }
            SetPixelV(hdc, x + i, y + j, p & 0x00FFFFFFU);
        }
    }
    return TRUE;
}
