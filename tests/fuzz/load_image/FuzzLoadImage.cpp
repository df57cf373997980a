// Picture files as LoadImage(LR_LOADFROMFILE) reads them: skins are files a
// patch can replace, so BMP, ICO and CUR bytes are outside input. The first
// byte picks the kind and the flags; the rest is the file. Whatever loads is
// drawn once and freed.
#include "platform/Windows.h"
#include "platform/classlib/Image.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const UINT types[3] = {IMAGE_BITMAP, IMAGE_ICON, IMAGE_CURSOR};
    UINT type = types[data[0] % 3];
    UINT flags = (data[0] & 0x10) ? LR_LOADMAP3DCOLORS : 0;
    int side = (data[0] & 0x20) ? 32 : 16;
    HANDLE h = platform::classlib::LoadImageFromMemory(data + 1, size - 1, type, side, side, flags);
    if (!h) return 0;
    if (type == IMAGE_BITMAP) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateCompatibleBitmap(dc, 8, 8);
        HGDIOBJ old = SelectObject(dc, target);
        HDC src = CreateCompatibleDC(nullptr);
        HGDIOBJ oldSrc = SelectObject(src, h);
        BitBlt(dc, 0, 0, 8, 8, src, 0, 0, SRCCOPY);
        SelectObject(src, oldSrc);
        DeleteDC(src);
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        DeleteObject(h);
    } else {
        ICONINFO info{};
        if (GetIconInfo(static_cast<HICON>(h), &info)) {
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
        DestroyIcon(static_cast<HICON>(h));
    }
    return 0;
}
