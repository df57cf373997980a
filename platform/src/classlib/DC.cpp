// CDC, the DC guards and the GDI object wrappers.
#include "platform/classlib/DC.h"

#include "platform/classlib/Wnd.h"

#include <memory>
#include <map>
#include <unordered_map>

namespace {

// Temporary wrappers of the calling thread (FromHandle of a handle with no
// object of ours): they never own what they wrap.
struct TempGdi {
    // Keyed by handle, so repeated FromHandle calls for one DC return the same wrapper.
    std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
    // Keyed by handle and kind, so one handle requested as different wrapper types gets one
    // wrapper per type.
    std::map<std::pair<HGDIOBJ, int>, std::unique_ptr<CGdiObject>> objects;
    void Clear() {
        // The handles are cleared before the wrappers are destroyed, so their destructors find
        // nothing to delete or release.
        for (auto& [h, dc] : dcs) dc->m_hDC = nullptr;
        for (auto& [h, object] : objects) object->m_hObject = nullptr;
        dcs.clear();
        objects.clear();
    }
    ~TempGdi() { Clear(); }
};
// Per thread: a pointer returned by FromHandle or SelectObject stays valid until
// AfxDeleteTempDCMap runs on the same thread or the thread ends.
thread_local TempGdi t_gdi;

}  // namespace

void AfxDeleteTempDCMap() { t_gdi.Clear(); }

// ---- CGdiObject ------------------------------------------------------------------------

BOOL CGdiObject::Attach(HGDIOBJ object) {
    // A null handle is refused and the current one is kept. Otherwise the held object is deleted
    // before the new one is taken.
    if (!object) return FALSE;
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

// Gives up ownership: deleting the returned handle becomes the caller's job.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detaching first leaves the wrapper empty even if the system call fails.
    HGDIOBJ object = Detach();
    return ::DeleteObject(object);
}

BOOL CGdiObject::CreateStockObject(int index) {
    // Stock objects are never deleted (DeleteObject on them is a no-op).
    return Attach(::GetStockObject(index));
}

// make builds the wrapper of the right derived type, and only on the first request for this handle
// and kind. Later requests return the same pointer.
CGdiObject* platform::classlib::TempGdiObject(HGDIOBJ object, int kind, CGdiObject* (*make)()) {
    if (!object) return nullptr;
    auto& slot = t_gdi.objects[{object, kind}];
    if (!slot) {
        slot.reset(make());
        slot->m_hObject = object;
    }
    return slot.get();
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    return platform::classlib::TempGdiObjectAs<CGdiObject>(object, 0);
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCWSTR face, CDC* dc) {
    HDC hdc = dc ? dc->m_hDC : ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(hdc, LOGPIXELSY);
    if (!dc) ::ReleaseDC(nullptr, hdc);
    if (dpi <= 0) dpi = 96;
    LOGFONTW font{};
    // Rounds tenths of a point to pixels at the vertical resolution, with a negative value meaning
    // character height. For example, 120 at 96 dpi gives (11520 + 360) / 720 = 16, so -16.
    font.lfHeight = -((pointSizeTenths * dpi + 360) / 720);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters, so the zeroed structure keeps its terminator.
    for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) font.lfFaceName[i] = face[i];
    return CreateFontIndirect(&font);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---- CDC -------------------------------------------------------------------------------

CDC::~CDC() {
    // Only a DC taken over with Attach is deleted here. FromHandle wrappers are never marked
    // owned.
    if (m_owned) DeleteDC();
}

CDC* CDC::FromHandle(HDC hdc) {
    if (!hdc) return nullptr;
    auto& slot = t_gdi.dcs[hdc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->m_hDC = hdc;
    }
    return slot.get();
}

BOOL CDC::Attach(HDC hdc) {
    // Refuses while a DC is already held, so a held DC is never silently dropped.
    if (!hdc || m_hDC) return FALSE;
    m_hDC = hdc;
    m_owned = true;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return hdc;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    HDC hdc = Detach();
    return ::DeleteDC(hdc);
}

namespace {
template <typename T, typename H>
T* SelectTyped(HDC hdc, CGdiObject* object) {
    // Returns a temporary wrapper of the previously selected object, which the caller can select
    // back. That wrapper lives in the thread's temporary map.
    HGDIOBJ old = ::SelectObject(hdc, object ? object->m_hObject : nullptr);
    return T::FromHandle(static_cast<H>(old));
}
}  // namespace

CPen* CDC::SelectObject(CPen* pen) { return SelectTyped<CPen, HPEN>(m_hDC, pen); }
CBrush* CDC::SelectObject(CBrush* brush) { return SelectTyped<CBrush, HBRUSH>(m_hDC, brush); }
CFont* CDC::SelectObject(CFont* font) { return SelectTyped<CFont, HFONT>(m_hDC, font); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) { return SelectTyped<CBitmap, HBITMAP>(m_hDC, bitmap); }

CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
    HPALETTE old = ::SelectPalette(m_hDC, palette ? static_cast<HPALETTE>(palette->m_hObject) : nullptr, forceBackground);
    return CPalette::FromHandle(old);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    // ExtTextOut with ETO_OPAQUE and no text paints the rectangle in the background colour, which
    // is then restored.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

// The top and left lines stop one pixel short, so the bottom-right colour owns the top-right and
// bottom-left corners. For example, at 0,0 with cx 4 and cy 3, the top covers x 0-2 and the right
// covers rows 0-2.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

// ---- DC guards ---------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
    if (m_hDC) ::EndPaint(m_hWnd, &m_ps);
    // Nulled so the base CDC destructor finds no DC to act on.
    m_hDC = nullptr;
}

// A null window gives the screen's DC. Either way it is released in the destructor.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetDC(m_hWnd); }

CClientDC::~CClientDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { m_hDC = ::GetWindowDC(m_hWnd); }

CWindowDC::~CWindowDC() {
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}
