// ZSprite: the handle through which drawing code addresses an image: a
// pixel buffer (SPRITE_DATA), an optional 8-bit alpha plane of the same
// geometry, a rectangle selecting the part of the buffer the sprite stands
// for, and the render engine through which it reaches its device.
//
// Drawing members come in two families with the same arguments:
//  - recorded members (Blt..., Draw..., Clear, Line, Rect, Printf) append an
//    operation to the render engine; nothing is drawn before the next frame;
//  - immediate members (_blt..., _clear, _line, _rect, _printf) call the
//    device's pixel operation at once.
//
// Ownership: a handle owns one use of each buffer it points to. Copies and
// sub-sprites share the buffers and raise their use counts; Release (also
// run by the destructor and before an assignment) gives them back through
// the device. Every handle that has a render engine is known to it: when
// the device is destroyed its handles are detached (left empty) instead of
// being left pointing at freed buffers, so a handle may outlive its device.
//
// Members do not check for an empty handle (recorded members on one record
// nothing; immediate ones return 0x80004005); pixel members check the
// colour mode and coordinates.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"

class ZFont;
class ZGraph;
class ZRenderEngine;

class OSTREL_API ZSprite {
public:
    ZSprite() = default;
    // A sub-sprite: shares the parent's buffers, with `rect` (in the parent
    // buffer's coordinates) as its rectangle.
    ZSprite(ZSprite& parent, RECT& rect);
    ZSprite(const ZSprite& other);
    // Releases this handle's buffers, then shares the other's.
    ZSprite& operator=(const ZSprite& other);
    ~ZSprite();

    void Release();

    // Geometry.
    DWORD GetWidth() const;
    DWORD GetHeight() const;
    DWORD GetRectWidth() const { return static_cast<DWORD>(m_rect.right - m_rect.left); }
    DWORD GetRectHeight() const { return static_cast<DWORD>(m_rect.bottom - m_rect.top); }
    void SetRect(const RECT& rect) { m_rect = rect; }
    void SetRect(LONG left, LONG top, LONG right, LONG bottom) { m_rect = RECT{left, top, right, bottom}; }
    void SetRect();  // the whole buffer
    const RECT& GetRect() const { return m_rect; }
    bool IsInited() const { return m_pData != nullptr; }
    SPRITE_DATA* GetData() const { return m_pData; }
    SPRITE_DATA* GetAlpha() const { return m_pAlpha; }
    void SetRenderEngine(ZRenderEngine* engine);
    ZRenderEngine* GetRenderEngine() const { return m_pEngine; }
    // The device behind the render engine, or null.
    ZGraph* GetGraph() const;

    // Takes over one use of each buffer (the caller's), releasing the old
    // ones first. The rectangle becomes the whole buffer.
    void Attach(SPRITE_DATA* data, SPRITE_DATA* alpha);

    // Recorded members with this sprite as destination.
    void Blt(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b);
    void Blt_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b);
    void Blt_zoom(LONG x, LONG y, LONG w, LONG h, ZSprite* src, LONG sx, LONG sy, LONG sw, LONG sh);
    void Blt_zoom_alpha(LONG x, LONG y, LONG w, LONG h, ZSprite* src, LONG sx, LONG sy, LONG sw, LONG sh,
                        BYTE alpha);
    void Blt_additive(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE level);
    void Blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha);
    void Blt_alpha_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha);
    // With src's own alpha plane at (l, t); an opaque copy without one.
    void Blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b);
    // With alpha's buffer at (its rectangle's left, top).
    void Blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, ZSprite* alpha);
    // One colour through mask's buffer at (its rectangle's left, top).
    void Blt_alpha(LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b, ZSprite* mask);
    void Clear(LONG l, LONG t, LONG w, LONG h, DWORD colour);  // {l, t, l + w, t + h}
    void Clear(const RECT& rect, DWORD colour);
    void Clear(DWORD colour);  // the sprite's rectangle
    void Line(LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour);
    // Four lines: (l,t)-(r,t), (l,t)-(l,b), (r-1,t)-(r-1,b), (l,b-1)-(r,b-1).
    void Rect(LONG l, LONG t, LONG r, LONG b, DWORD colour);
    // Formatted into 256 bytes (longer results are cut), then recorded.
    void Printf(ZFont* font, LONG x, LONG y, DWORD colour, const char* format, ...) Z_PRINTF_FORMAT(6, 7);
    void Printf(int height, LONG x, LONG y, DWORD colour, const char* format, ...) Z_PRINTF_FORMAT(6, 7);
    void Printf(ZFont* font, LONG x, LONG y, DWORD colour, LONG length, const char* format, ...)
        Z_PRINTF_FORMAT(7, 8);
    void Printf(int height, LONG x, LONG y, DWORD colour, LONG length, const char* format, ...)
        Z_PRINTF_FORMAT(7, 8);
    // The pixels were changed directly: operations reading this buffer
    // count as new at the next frame.
    void Updata();

    // Recorded members drawing this sprite's rectangle onto the back screen.
    void Draw(LONG x, LONG y);
    void Draw(LONG x, LONG y, DWORD flags);  // bit 0: colour-keyed
    void Draw_ck(LONG x, LONG y);
    void Draw_zoom(LONG x, LONG y, LONG w, LONG h);
    void Draw_additive(LONG x, LONG y, BYTE level);
    void Draw_alpha(LONG x, LONG y, BYTE alpha);
    void Draw_alpha_ck(LONG x, LONG y, BYTE alpha);
    void Draw_alpha(LONG x, LONG y, ZSprite* alpha);
    void Draw_alpha(LONG x, LONG y);

    // Immediate members (destination: this sprite's buffer).
    LONG _blt(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b);
    LONG _blt_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b);
    LONG _blt_zoom(LONG x, LONG y, LONG w, LONG h, ZSprite* src, LONG sx, LONG sy, LONG sw, LONG sh);
    LONG _blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha);
    LONG _blt_alpha_ck(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha);
    LONG _blt_alpha(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, ZSprite* alpha);
    LONG _blt_alpha(LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b, ZSprite* mask);
    LONG _blt_additive(LONG x, LONG y, ZSprite* src, LONG l, LONG t, LONG r, LONG b, BYTE level);
    LONG _clear(LONG l, LONG t, LONG w, LONG h, DWORD colour);
    LONG _clear(const RECT& rect, DWORD colour);
    LONG _clear(DWORD colour);
    void _line(LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour);
    void _rect(LONG l, LONG t, LONG r, LONG b, DWORD colour);
    LONG _printf(ZFont* font, LONG x, LONG y, DWORD colour, const char* format, ...) Z_PRINTF_FORMAT(6, 7);
    LONG _printf(int height, LONG x, LONG y, DWORD colour, const char* format, ...) Z_PRINTF_FORMAT(6, 7);

    // Pixel access: bits = row 0, pitch in bytes, buffer width and height.
    LONG Lock(void** bits, DWORD& pitch, LONG& width, LONG& height);
    LONG Unlock();

    // Colour keys (16-bit buffers; the flag is set for every mode).
    // SetColorKey(x, y) takes the key from buffer pixel (x, y) and does
    // nothing when that lies outside the buffer.
    void SetColorKey(LONG x, LONG y);
    void SetColorKey(DWORD colour);
    void SetNoColorKey();
    // Whether the pixel (x, y) counted from the rectangle's corner is 0
    // (false outside the buffer and for 8-bit buffers).
    bool IsColorKey(LONG x, LONG y);
    // New 8-bit sprites made from the rectangle: 255 where the pixel is not
    // 0 (ChangeToMaskEx: the blue component, mode-4 sources only).
    ZSprite* ChangeToMask();
    ZSprite* ChangeToMaskEx();

    // Saving through the device: BMP, ZPC around a JPEG file, raw ZPC.
    LONG Save(const char* file);
    LONG SaveBmp(const char* file);
    LONG SaveZpc(const char* file, const char* jpegFile);
    LONG SaveZpc(const char* file, DWORD format);

private:
    friend class ZRenderEngine;  // keeps the list of handles and detaches them

    void Share(const ZSprite& other, const RECT& rect);
    void Detach();  // the device is gone: forget everything without releasing
    void ApplyColorKey(WORD key);
    ZSprite* MakeMask(bool blueOnly);

    SPRITE_DATA* m_pData = nullptr;
    SPRITE_DATA* m_pAlpha = nullptr;
    RECT m_rect = {0, 0, 0, 0};
    ZRenderEngine* m_pEngine = nullptr;
    // Links in the engine's list of handles.
    ZSprite* m_pPrevHandle = nullptr;
    ZSprite* m_pNextHandle = nullptr;
};
