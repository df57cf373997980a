// The window presenter: the device's back screen goes to the window's
// surface through SetDIBitsToDevice, as a top-down R5G6B5 bit-field image.
#include "graphics/ZGraphPresenter.h"

#include "platform/Gdi.h"
#include "platform/User.h"

namespace {

// The presentation header: 40 bytes, then the three colour masks. Filled
// per call, so devices on different threads never share it.
struct Header565 {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};
static_assert(sizeof(Header565) == 52, "header and three masks");

class WindowPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND window, RECT& rect) override { return ::GetWindowRect(window, &rect) != FALSE; }
    bool GetClientRect(HWND window, RECT& rect) override { return ::GetClientRect(window, &rect) != FALSE; }
    bool QueryDisplay() override {
        HDC screen = ::GetDC(nullptr);
        if (!screen) return false;
        ::ReleaseDC(nullptr, screen);
        return true;
    }
    bool Present(HWND window, const SPRITE_DATA* buffer, const RECT& src) override {
        HDC dc = ::GetDC(window);
        if (!dc) return false;
        const LONG rows = src.bottom - src.top;
        Header565 info = {};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = buffer->nPitchBytes / 2;
        info.header.biHeight = -rows;
        info.header.biPlanes = 1;
        info.header.biBitCount = 16;
        info.header.biCompression = BI_BITFIELDS;
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        const int done = ::SetDIBitsToDevice(dc, src.left, src.top, static_cast<DWORD>(src.right - src.left),
                                             static_cast<DWORD>(rows), src.left, 0, 0, static_cast<UINT>(rows),
                                             SpriteRow8(buffer, src.top), reinterpret_cast<BITMAPINFO*>(&info),
                                             DIB_RGB_COLORS);
        ::ReleaseDC(window, dc);
        return done != 0;
    }
};

}  // namespace

std::unique_ptr<ZGraphPresenter> CreateWindowPresenter() { return std::make_unique<WindowPresenter>(); }
