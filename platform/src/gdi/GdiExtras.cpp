// Ellipses and rounded rectangles through the metafile canvas's shapes,
// icons on a DC, and the FlashWindow record.
#include "platform/GdiExtras.h"

#include "metafile/MetafileCanvas.h"
#include "platform/User.h"

#include <climits>
#include <mutex>

namespace {

// The canvas clips to its destination; shapes here clip to the DC only.
constexpr RECT kEverywhere{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};

std::mutex g_flashMutex;
std::vector<platform::FlashRecord>& FlashLog() {
    static auto* log = new std::vector<platform::FlashRecord>;
    return *log;
}

}  // namespace

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (!hdc) return FALSE;
    platform::metafile::Canvas canvas(hdc, kEverywhere, {});
    canvas.Ellipse(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight) {
    if (!hdc) return FALSE;
    platform::metafile::Canvas canvas(hdc, kEverywhere, {});
    canvas.RoundRect(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)},
                     cornerWidth, cornerHeight);
    return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
    ICONINFO info{};
    if (!hdc || !GetIconInfo(icon, &info)) return FALSE;
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    int width = mask.bmWidth;
    int height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    if (cx <= 0) cx = width;
    if (cy <= 0) cy = height;
    if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
    HDC src = CreateCompatibleDC(hdc);
    bool blended = false;
    if (info.hbmColor && (flags & DI_IMAGE)) {
        // An image with any alpha is blended with it (premultiplied first).
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        BITMAPINFO bi{};
        bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), colour.bmWidth, -colour.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<uint8_t> px(size_t(colour.bmWidth) * size_t(colour.bmHeight) * 4);
        GetDIBits(src, info.hbmColor, 0, UINT(colour.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
        bool alpha = false;
        for (size_t i = 3; i < px.size() && !alpha; i += 4) alpha = px[i] != 0;
        if (alpha) {
            for (size_t i = 0; i + 3 < px.size(); i += 4)
                for (int c = 0; c < 3; ++c) px[i + size_t(c)] = uint8_t(px[i + size_t(c)] * px[i + 3] / 255);
            void* bits = nullptr;
            HBITMAP pre = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (pre && bits) {
                std::copy(px.begin(), px.end(), static_cast<uint8_t*>(bits));
                HGDIOBJ old = SelectObject(src, pre);
                BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
                AlphaBlend(hdc, x, y, cx, cy, src, 0, 0, colour.bmWidth, colour.bmHeight, blend);
                SelectObject(src, old);
                blended = true;
            }
            if (pre) DeleteObject(pre);
        }
    }
    if (!blended) {
        HGDIOBJ old = SelectObject(src, info.hbmMask);
        if (flags & DI_MASK) StretchBlt(hdc, x, y, cx, cy, src, 0, 0, width, height, SRCAND);
        if (flags & DI_IMAGE) {
            if (info.hbmColor) {
                SelectObject(src, info.hbmColor);
                StretchBlt(hdc, x, y, cx, cy, src, 0, 0, width, height, SRCINVERT);
            } else {
                StretchBlt(hdc, x, y, cx, cy, src, 0, height, width, height, SRCINVERT);
            }
        }
        SelectObject(src, old);
    }
    DeleteDC(src);
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) { return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL FlashWindow(HWND hwnd, BOOL invert) {
    std::lock_guard<std::mutex> lock(g_flashMutex);
    FlashLog().push_back({hwnd, invert});
    return GetForegroundWindow() == hwnd;
}

namespace platform {
std::vector<FlashRecord> FlashWindowLog() {
    std::lock_guard<std::mutex> lock(g_flashMutex);
    return FlashLog();
}
void ClearFlashWindowLog() {
    std::lock_guard<std::mutex> lock(g_flashMutex);
    FlashLog().clear();
}
}  // namespace platform
