/*
 * Draws a one-line tip in the default GUI font and returns it as a 32-bit picture. The text is
 * measured on a memory DC, then drawn into a top-down DIB section sized to the text plus margins:
 * info background, window frame, info text colour. The pixels are then copied out with every pixel
 * made opaque. Empty text, or any failed DC or bitmap creation, gives an empty picture.
 */
#include "desktopshell/TipPicture.h"

#include "platform/Gdi.h"
#include "platform/Handles.h"

#include <algorithm>

namespace platform::desktopshell {

gdi::ArgbPicture Tip_Picture(std::u16string_view text) {
    gdi::ArgbPicture picture;
    if (text.empty()) return picture;
    platform::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return picture;
    // At most 1024 UTF-16 units are used, and both the measuring and drawing calls take this same
    // length, so the picture fits what is drawn.
    const int length = int(std::min<size_t>(text.size(), 1024));
    RECT measured{0, 0, 10000, 0};
    {
        platform::SelectedObject font(dc.get(), GetStockObject(DEFAULT_GUI_FONT));
        // With DT_CALCRECT nothing is drawn; right and bottom get the text's extent, so text 60 by
        // 13 pixels makes a 68 by 17 picture.
        DrawTextW(dc.get(), text.data(), length, &measured, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    }
    // The tooltip control's margins: four pixels beside the text, two above and below.
    const int width = int(measured.right - measured.left) + 8, height = int(measured.bottom - measured.top) + 4;
    BITMAPINFO bi{};
    // The negative height makes the DIB top-down, so the first row in bits is the picture's top
    // row.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    platform::UniqueGdiObject<HBITMAP> bitmap(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return picture;
    {
        platform::SelectedObject selected(dc.get(), bitmap.get());
        platform::SelectedObject font(dc.get(), GetStockObject(DEFAULT_GUI_FONT));
        RECT all{0, 0, width, height};
        platform::UniqueGdiObject<HBRUSH> back(CreateSolidBrush(GetSysColor(COLOR_INFOBK)));
        FillRect(dc.get(), &all, back.get());
        FrameRect(dc.get(), &all, GetSysColorBrush(COLOR_WINDOWFRAME));
        SetBkMode(dc.get(), TRANSPARENT);
        SetTextColor(dc.get(), GetSysColor(COLOR_INFOTEXT));
        RECT inside{4, 2, width - 4, height - 2};
        DrawTextW(dc.get(), text.data(), length, &inside, DT_NOPREFIX | DT_SINGLELINE);
    }
    picture.width = width;
    picture.height = height;
    const auto* words = static_cast<const uint32_t*>(bits);
    // The product is taken in size_t so it cannot overflow int; bits stays valid only while bitmap
    // lives, so the copy happens here.
    picture.pixels.assign(words, words + size_t(width) * size_t(height));
    // The top byte of each pixel is set to 0xFF so every pixel counts as opaque, whatever GDI left
    // there.
    for (uint32_t& w : picture.pixels) w |= 0xFF000000u;
    return picture;
}

}  // namespace platform::desktopshell
