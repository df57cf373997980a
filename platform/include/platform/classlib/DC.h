// CDC and the GDI object wrappers. A CDC owns its HDC only when it made it
// (CreateCompatibleDC, CreateDC); CPaintDC, CClientDC and CWindowDC give
// theirs back to the window when they go. A CGdiObject owns its handle and
// deletes it; Detach hands it over. FromHandle wrappers are temporaries of
// the calling thread, freed with AfxDeleteTempMaps.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Gdi.h"
#include "platform/GdiExtras.h"
#include "platform/User.h"
#include "platform/classlib/Geometry.h"
#include "platform/classlib/Object.h"
#include "platform/classlib/String.h"

// Wraps GDI objects and device contexts in thin classes whose methods mostly forward straight to
// the Win32 GDI and USER calls on the stored handle (m_hObject or m_hDC) and return the API's own
// result. Each Create* method hands the new handle to Attach and answers Attach's result, so a
// failed API call reaches Attach as a null handle. The typed FromHandle methods go through
// TempGdiObjectAs with a separate kind number per class (1 pen, 2 brush, 3 font, 4 bitmap, 5
// palette), so one handle can have a distinct temporary wrapper for each type. The paint, client
// and window DC classes keep the window handle so their destructors can give the DC back to the
// same window.
class CWnd;
class CGdiObject;

namespace platform::classlib {
// The calling thread's temporary wrapper of `object` as the wrapper type
// `kind` (made by `make` the first time).
PLATFORM_API CGdiObject* TempGdiObject(HGDIOBJ object, int kind, CGdiObject* (*make)());
// The lambda captures nothing, so it converts to the plain function pointer TempGdiObject takes,
// and it builds a default-constructed T. The static_cast relies on each kind number being paired
// with only one T, as the FromHandle methods below do.
template <typename T>
T* TempGdiObjectAs(HGDIOBJ object, int kind) {
    return static_cast<T*>(TempGdiObject(object, kind, []() -> CGdiObject* { return new T; }));
}
}  // namespace platform::classlib

// ---- GDI objects ---------------------------------------------------------------------
class PLATFORM_API CGdiObject : public CObject {
public:
    // Null means no object is attached; the accessors and conversion operators pass it through
    // unchecked, so calls on an empty wrapper give GDI a null handle.
    HGDIOBJ m_hObject = nullptr;

    CGdiObject() = default;
    // Defined in the library: its virtual table and type information live
    // there once instead of in every program and module that uses the class.
    ~CGdiObject() override;
    // Copying is deleted so that one handle is not held by two owning wrappers.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // Fills buffer with at most size bytes describing the object and answers the number of bytes
    // written, or 0 on failure.
    int GetObject(int size, LPVOID buffer) const { return ::GetObjectW(m_hObject, size, buffer); }
    BOOL CreateStockObject(int index);
    static CGdiObject* FromHandle(HGDIOBJ object);
};

class PLATFORM_API CPen : public CGdiObject {
public:
    CPen() = default;
    ~CPen() override;
    // The constructor drops CreatePen's result; check GetSafeHandle to learn whether the pen was
    // made.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN pen) { return platform::classlib::TempGdiObjectAs<CPen>(pen, 1); }
};

class PLATFORM_API CBrush : public CGdiObject {
public:
    CBrush() = default;
    ~CBrush() override;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    // Makes a new solid brush of the system color as it is at the moment of the call rather than
    // sharing a system brush, so the brush keeps that color and is owned like any created brush.
    BOOL CreateSysColorBrush(int index) { return Attach(::CreateSolidBrush(::GetSysColor(index))); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH brush) { return platform::classlib::TempGdiObjectAs<CBrush>(brush, 2); }
};

class PLATFORM_API CFont : public CGdiObject {
public:
    ~CFont() override;
    BOOL CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCWSTR face) {
        return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                    charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
    }
    // Height in tenths of a point, as dialogs give it.
    BOOL CreatePointFont(int pointSizeTenths, LPCWSTR face, class CDC* dc = nullptr);
    // Answers the bytes copied; a complete read gives sizeof(LOGFONTW), 0 means failure.
    int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT font) { return platform::classlib::TempGdiObjectAs<CFont>(font, 3); }
};

class PLATFORM_API CBitmap : public CGdiObject {
public:
    ~CBitmap() override;
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
    // Copies at most count bytes of the bitmap's pixel rows into bits and answers the number
    // copied, 0 on failure.
    DWORD GetBitmapBits(DWORD count, LPVOID bits) const { return static_cast<DWORD>(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(count), bits)); }
    DWORD SetBitmapBits(DWORD count, const void* bits) { return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits)); }
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP bitmap) { return platform::classlib::TempGdiObjectAs<CBitmap>(bitmap, 4); }
};

class PLATFORM_API CRgn : public CGdiObject {
public:
    ~CRgn() override;
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rect) { return Attach(::CreateRectRgnIndirect(rect)); }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) { return Attach(::CreateRoundRectRgn(l, t, r, b, w, h)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    // The target region must already exist; a null a or b passes a null region, which RGN_COPY
    // accepts for the second source. The result is the kind of the combined region (NULLREGION,
    // SIMPLEREGION, COMPLEXREGION) or ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                            b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
    }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    int GetRgnBox(LPRECT rect) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), rect); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class PLATFORM_API CPalette : public CGdiObject {
public:
    BOOL CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
    static CPalette* FromHandle(HPALETTE palette) { return platform::classlib::TempGdiObjectAs<CPalette>(palette, 5); }
};

// ---- Device contexts -----------------------------------------------------------------
class PLATFORM_API CDC : public CObject {
public:
    // Null until Attach or a Create call succeeds; m_owned decides whether destruction deletes it.
    HDC m_hDC = nullptr;

    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    static CDC* FromHandle(HDC hdc);
    BOOL Attach(HDC hdc);
    HDC Detach();
    // A null dc passes a null HDC, which makes a memory DC compatible with the screen.
    BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
    BOOL DeleteDC();
    // The nonzero level answered here is the one to pass to RestoreDC; a negative value there
    // counts back from the latest save, so -1 restores the last saved state.
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    // Print preview and printing are not part of this system.
    BOOL IsPrinting() const { return FALSE; }

    // Selection answers the previous object as a temporary wrapper.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Answers the previous handle unwrapped, so no temporary is made; for a region GDI answers the
    // region kind instead of a handle.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    CGdiObject* SelectStockObject(int index);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    // Reads the font handle selected into the DC and wraps it through CFont::FromHandle, so
    // repeated calls for one font on one thread get the same temporary.
    CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
    // Answers the previous origin, so passing it back restores the mapping.
    CPoint SetViewportOrg(int x, int y) { CPoint old; ::SetViewportOrgEx(m_hDC, x, y, &old); return old; }
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const { CPoint p; ::GetViewportOrgEx(m_hDC, &p); return p; }
    CPoint SetWindowOrg(int x, int y) { CPoint old; ::SetWindowOrgEx(m_hDC, x, y, &old); return old; }
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const { CPoint p; ::GetWindowOrgEx(m_hDC, &p); return p; }
    CPoint SetBrushOrg(int x, int y) { CPoint old; ::SetBrushOrgEx(m_hDC, x, y, &old); return old; }

    // Clipping.
    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
    // A null region removes clipping; GDI clips with a copy of the region, so the CRgn may be
    // changed or deleted afterwards.
    int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(region->m_hObject) : nullptr); }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    // The LPCRECT overloads dereference r, so r must not be null.
    int ExcludeClipRect(LPCRECT r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(LPCRECT r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    BOOL RectVisible(LPCRECT rect) const { return ::RectVisible(m_hDC, rect); }

    // Drawing.
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    // Answers the previous current position, which LineTo draws from.
    CPoint MoveTo(int x, int y) { CPoint old; ::MoveToEx(m_hDC, x, y, &old); return old; }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    // FillRect paints up to but not including the right and bottom edges of rect.
    void FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
    void FrameRect(LPCRECT rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
    void InvertRect(LPCRECT rect) { ::InvertRect(m_hDC, rect); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(LPCRECT r, POINT corner) { return RoundRect(r->left, r->top, r->right, r->bottom, corner.x, corner.y); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL DrawEdge(LPRECT rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    void DrawFocusRect(LPCRECT rect) { ::DrawFocusRect(m_hDC, rect); }
    // Both pointers are dereferenced, so neither may be null, unlike FillRect and FrameRect.
    BOOL FillRgn(CRgn* region, CBrush* brush) {
        return ::FillRgn(m_hDC, static_cast<HRGN>(region->m_hObject), static_cast<HBRUSH>(brush->m_hObject));
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    // A null src passes a null source DC, which only works with raster operations that read no
    // source, such as PATCOPY.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc, hSrc, rop);
    }
    // key is the source color that is left out of the copy, so those pixels keep the destination.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, UINT key) {
        return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc, hSrc, key);
    }

    // Text (UTF-16; 8-bit texts through CString's 936 conversion).
    BOOL TextOut(int x, int y, const CString& text) { return ::TextOutW(m_hDC, x, y, text, text.GetLength()); }
    BOOL TextOut(int x, int y, LPCWSTR text, int length) { return ::TextOutW(m_hDC, x, y, text, length); }
    // rect is writable because DrawTextW changes it when format has DT_CALCRECT; the answer is the
    // drawn text's height.
    int DrawText(const CString& text, LPRECT rect, UINT format) {
        return ::DrawTextW(m_hDC, text, text.GetLength(), rect, format);
    }
    int DrawText(LPCWSTR text, int length, LPRECT rect, UINT format) { return ::DrawTextW(m_hDC, text, length, rect, format); }
    // Text (prefix text by default), a bitmap or an icon, plain or greyed
    // (DSS_DISABLED); a zero size takes the natural one.
    BOOL DrawState(POINT pt, SIZE size, LPCWSTR text, UINT flags, BOOL prefixText = TRUE, int textLength = 0,
                   HBRUSH brush = nullptr) {
        // prefixText picks DST_PREFIXTEXT, so "&File" draws with an underlined F; a textLength of
        // 0 lets DrawStateW take the text as null-terminated. The type bit is ORed into flags, so
        // flags should carry only state bits such as DSS_DISABLED.
        return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(text), static_cast<WPARAM>(textLength),
                            pt.x, pt.y, size.cx, size.cy, flags | (prefixText ? DST_PREFIXTEXT : DST_TEXT));
    }
    // A zero textLength becomes the string's own length, so the whole CString draws; a nonzero
    // length is passed on as given and must not exceed the string.
    BOOL DrawState(POINT pt, SIZE size, const CString& text, UINT flags, BOOL prefixText = TRUE, int textLength = 0,
                   HBRUSH brush = nullptr) {
        return DrawState(pt, size, static_cast<LPCWSTR>(text), flags, prefixText,
                         textLength ? textLength : text.GetLength(), brush);
    }
    BOOL DrawState(POINT pt, SIZE size, HBITMAP bitmap, UINT flags, HBRUSH brush = nullptr) {
        return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, pt.x, pt.y, size.cx, size.cy,
                            flags | DST_BITMAP);
    }
    BOOL DrawState(POINT pt, SIZE size, HICON icon, UINT flags, HBRUSH brush = nullptr) {
        return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(icon), 0, pt.x, pt.y, size.cx, size.cy,
                            flags | DST_ICON);
    }
    // Measures in logical units with the font selected at the time of the call; tabs are not
    // expanded and line breaks are not honoured.
    CSize GetTextExtent(const CString& text) const {
        CSize size;
        ::GetTextExtentPoint32W(m_hDC, text, text.GetLength(), &size);
        return size;
    }
    CSize GetTextExtent(LPCWSTR text, int length) const {
        CSize size;
        ::GetTextExtentPoint32W(m_hDC, text, length, &size);
        return size;
    }
    // Fills metrics for the font currently selected into the DC.
    BOOL GetTextMetrics(TEXTMETRICW* metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }

protected:
    // The friendship gives CWnd access to the protected m_owned.
    friend class CWnd;
    bool m_owned = false;  // DeleteDC on destruction
};

// The DC of a WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class PLATFORM_API CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Filled by BeginPaint: rcPaint is the update rectangle to redraw and fErase says whether the
    // background still needs erasing.
    PAINTSTRUCT m_ps{};

protected:
    // The window given to the constructor, kept because EndPaint needs it along with m_ps and CDC
    // holds only the DC.
    HWND m_hWnd;
};

// The client area's DC (GetDC), released on destruction.
class PLATFORM_API CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    // The window given to the constructor, kept so the destructor releases the DC to the window
    // GetDC took it from.
    HWND m_hWnd;
};

// The whole window's DC (GetWindowDC), released on destruction.
class PLATFORM_API CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    // The window given to the constructor, kept so the destructor releases the DC to the window
    // GetWindowDC took it from.
    HWND m_hWnd;
};

// Frees the calling thread's temporary DC and GDI object wrappers.
PLATFORM_API void AfxDeleteTempDCMap();
