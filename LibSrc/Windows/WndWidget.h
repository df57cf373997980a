// Helpers shared by the toolkit's widgets.
#pragma once

#include "Windows/OstrelWnd.h"

namespace wndwidget {

// The widget window: 1x1 at the corner of its parent window, the logical
// rect (x, y, x + w, y + h) set afterwards. 0, or 0x80004005.
template <class Parent>
LONG Create(OstrelWnd& wnd, const char* name, DWORD style, int x, int y, int w, int h, Parent parent, UINT id) {
    const LONG r = wnd.OstrelWnd::Create(OstrelWnd::m_ClassName, name, style, 0, 0, 1, 1, parent, id);
    if (r != 0) return r;
    wnd.SetRect(x, y, w, h);
    return 0;
}

// Signed x and y of a mouse message's lParam.
inline LONG X(DWORD lParam) { return static_cast<short>(lParam & 0xFFFF); }
inline LONG Y(DWORD lParam) { return static_cast<short>((lParam >> 16) & 0xFFFF); }

// An unsigned decimal table cell (digits only, at most 1,000,000).
bool ParseUnsigned(const char* text, LONG& value);

// Releases a sprite handle through its device (or directly) and nulls it.
void FreeSprite(ZGraph* graph, ZSprite*& sprite);

// A new sub-sprite of `skin` for `r` limited to the skin's buffer, or null.
ZSprite* SubSprite(ZSprite* skin, RECT r);

// Whether (x, y), counted from the sprite's corner, is an opaque pixel of
// it: false outside its rectangle or buffer and on keyed pixels.
bool HitPixel(ZSprite* sprite, LONG x, LONG y);

// Copies at most size - 1 bytes of `text` (null: empty), never ending on
// the lead byte of a two-byte character; the rest is zero-filled.
void CopyText(char* dst, size_t size, const char* text);

}  // namespace wndwidget
