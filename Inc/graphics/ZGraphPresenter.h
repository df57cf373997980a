// The window surface a GDI device draws on: the two window rectangles and
// "present this 16-bit R5G6B5 rectangle of a buffer at the same place of the
// client area". The default presenter goes through the platform's drawing
// layer (GetDC, SetDIBitsToDevice with a top-down BI_BITFIELDS header,
// ReleaseDC); tests install their own to see what a device presents.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"

#include <memory>

class OSTREL_API ZGraphPresenter {
public:
    virtual ~ZGraphPresenter() = default;
    virtual bool GetWindowRect(HWND window, RECT& rect) = 0;
    virtual bool GetClientRect(HWND window, RECT& rect) = 0;
    // Whether the display's current settings can be read (only logged).
    virtual bool QueryDisplay() = 0;
    // Shows `src` (already clipped to the buffer, not empty) of the 16-bit
    // buffer at (src.left, src.top) of the client area.
    virtual bool Present(HWND window, const SPRITE_DATA* buffer, const RECT& src) = 0;
};

// The presenter over the platform's window drawing.
OSTREL_API std::unique_ptr<ZGraphPresenter> CreateWindowPresenter();
