// Skin bitmaps: the pictures every skinned window of the lobby and of the
// game modules draws itself from.
//
// CODBitmap is a bitmap with an optional colour key (0: none, so pure black
// is never a key). CODThemeBitmap keeps its source unchanged and draws from
// a tinted copy that follows the user's theme colour: pixels whose hue lies
// in the skin's "accent" band take the theme's hue, keeping saturation and
// lightness; magenta (the skin's never-tint colour) and greys keep theirs.
// A window that owns theme bitmaps re-tints them on WM_RENDERTHEME.
#pragma once

#include "controls/CODApi.h"
#include "platform/Handles.h"
#include "platform/classlib/ClassLib.h"

#include <optional>

// Sent (posted) to every open skinned window when the user picks a theme
// colour: wParam is the new theme COLORREF, lParam is 0; handlers return 0.
#define WM_RENDERTHEME (WM_USER + 1979)

// True on an NT-family system (GetVersionExW platform id 2); asked once.
bool IsWindowsNT();

namespace COD {

class COD_API CODBitmap {
public:
    CODBitmap() = default;
    virtual ~CODBitmap();
    CODBitmap(const CODBitmap&) = delete;
    CODBitmap& operator=(const CODBitmap&) = delete;

    // Loads a BMP file (path in code page 936, relative to the current
    // directory) in the screen's format. A loaded object answers 1 and
    // keeps what it has. 0 when the file cannot be read.
    int Init(const char* path, DWORD key);
    // The program's bitmap resource `resourceId`.
    int Init(UINT resourceId, DWORD key = 0);
    // A PNG file, on screens of 16 or 32 bits only; the key is kept.
    int LoadPNG(const char* path);
    // Pixels already decoded: 0x00RRGGBB, top row first, `width` x `height`
    // of them, on screens of 16 or 32 bits only; the key is kept.
    int LoadPixels(const uint32_t* pixels, int width, int height);

    // Draws the part of the bitmap at (srcX, srcY) the size of `dest`: with
    // `rop` when there is no key, else leaving destination pixels under
    // key-coloured source pixels (rop unused). 0 when nothing is loaded.
    int Draw(CDC* dc, const CRect& dest, UINT srcX, UINT srcY, DWORD rop);
    // The whole bitmap at (x, y) with SRCCOPY (the key still applies).
    int Draw(CDC* dc, int x, int y);

    int IsValidate() const { return m_bitmap.GetSafeHandle() != nullptr; }
    DWORD GetColorKey() const { return m_key; }
    int GetBitmapW() const { return m_width; }
    int GetBitmapH() const { return m_height; }

    // The pixel in the middle of the top edge: controls fill with it to
    // continue the skin. 0 when nothing is loaded.
    virtual COLORREF GetEdgeColor();
    // Frees the bitmap and zeroes the size; the key stays.
    virtual void Release();

protected:
    // Sets the bitmap, size and key from a freshly loaded handle.
    int Adopt(HBITMAP bitmap, DWORD key);
    static int DrawFrom(HBITMAP bitmap, DWORD key, CDC* dc, const CRect& dest, UINT srcX, UINT srcY, DWORD rop);
    static COLORREF EdgeColorOf(HBITMAP bitmap, int width, int height);

    int m_width = 0;
    int m_height = 0;
    CBitmap m_bitmap;
    DWORD m_key = 0;
};

class COD_API CODThemeBitmap : public CODBitmap {
public:
    // A pixel as colour (blue, green, red, 0: the memory order of a 32-bit
    // pixel) or as HSL (lightness, saturation, hue, 0), all on 0-255.
    struct tagRGBQUAD {
        BYTE b0, b1, b2, b3;
    };

    CODThemeBitmap() = default;
    ~CODThemeBitmap() override;

    // Loads the source (CODBitmap::Init) and renders it for `theme`.
    int Init(const char* path, DWORD theme, DWORD key);
    // Rebuilds the tinted copy for `theme` (0: an exact copy); the same
    // theme as last time with a copy present does nothing. Always 1.
    int RenderTheme(DWORD theme);

    // As CODBitmap::Draw, from the tinted copy.
    int Draw(CDC* dc, const CRect& dest, UINT srcX, UINT srcY, DWORD rop);
    int Draw(CDC* dc, int x, int y);
    // Stretches `src` of the tinted copy onto `dest` (no key); an empty
    // `src` is first set to the whole bitmap, in the caller's object.
    int DrawStretch(CDC* dc, const CRect& dest, CRect& src);
    // The same for a source the caller keeps unchanged (a constant or a
    // temporary); an empty one still means the whole bitmap.
    int DrawStretch(CDC* dc, const RECT& dest, const RECT& src) {
        CRect whole(src);
        return DrawStretch(dc, CRect(dest), whole);
    }
    // The pixels that are not the colour key, as a region (for window
    // shapes); leaves `rgn` untouched for an empty bitmap. Always 1.
    int GetBitmapRgn(CRgn& rgn);
    DWORD GetColorTheme() const { return m_theme; }

    COLORREF GetEdgeColor() override;
    void Release() override;

    // The conversions the tinting uses, exactly: integer RGB to HSL on a
    // 0-255 scale (greys: saturation 0, hue 170), and single-precision HSL
    // to RGB with truncation.
    static tagRGBQUAD RGBtoHSL(tagRGBQUAD rgb);
    static tagRGBQUAD HSLtoRGB(tagRGBQUAD hsl);
    static float HueToRGB(float m1, float m2, float h);

    // The tinted copy (for tests and painting code that blits it itself).
    HBITMAP GetThemeBitmap() const { return static_cast<HBITMAP>(m_themed.GetSafeHandle()); }

private:
    int m_initialised = 0;
    CBitmap m_themed;
    DWORD m_theme = 0;
};

}  // namespace COD

// A double buffer for paint handlers: drawing goes to a memory context of
// the target's format, in the target's coordinates; the destructor copies
// the rectangle back to the target.
class MemoryDC : public CDC {
public:
    MemoryDC(CDC* target, const RECT& rect);
    ~MemoryDC() override;

private:
    CDC* m_target;
    CRect m_rect;
    CBitmap m_bitmap;
    // The buffer selected in; declared after it so the selection ends first.
    std::optional<platform::SelectedObject> m_selected;
};
