// The kit's owner-drawn buttons.
#include "controls/CODButton.h"

#include "controls/KitResources.h"
#include "platform/CodePage.h"

#include <cstring>

namespace COD {

namespace {

// The returned pointer points into `s` and is valid only while that string lives and is unchanged,
// so callers keep the converted text in a local until the call that uses it returns.
LPCWSTR Wide(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

}  // namespace

// ---- CODButton ----------------------------------------------------------------------------------

CODButton::CODButton() : m_hCursor(::LoadCursorW(nullptr, IDC_ARROW)) {}

// Only a tooltip whose window was actually created is destroyed here; the unique_ptr then frees
// the object itself.
CODButton::~CODButton() {
    if (m_pToolTip && m_pToolTip->GetSafeHwnd()) m_pToolTip->DestroyWindow();
}

int CODButton::LoadBitmapW(const char* path, DWORD theme, DWORD key) {
    // CODBitmap::Init on an already loaded object answers 1 and keeps the old pixels, so without
    // this release a new path would be silently ignored.
    if (m_bitmap.IsValidate()) ReleaseBitmap();
    if (!m_bitmap.Init(path, theme, key)) return 0;
    // The strip holds four cells side by side, so a 240-pixel strip gives 60-pixel cells; any
    // remainder of the division is dropped.
    m_nWidth = m_bitmap.GetBitmapW() / 4;
    m_nHeight = m_bitmap.GetBitmapH();
    return 1;
}

void CODButton::ReleaseBitmap() {
    m_bitmap.Release();
    // With the size zeroed, a later CreateButton or SetPlace makes a 0 by 0 window until a strip
    // is loaded again.
    m_nWidth = m_nHeight = 0;
}

void CODButton::SetPlace(int x, int y) {
    // The place is kept even when no window exists yet, because DrawCell paints at this place in
    // the parent rather than at the window's own position.
    m_nPlaceX = x;
    m_nPlaceY = y;
    if (GetSafeHwnd()) MoveWindow(x, y, m_nWidth, m_nHeight);
}

int CODButton::SetToolTipText(const char* text) {
    if (!text || !*text) return 0;
    // If creating the tooltip fails, m_pToolTip stays empty, so the next call tries again.
    if (!m_pToolTip) {
        auto tip = std::make_unique<CToolTipCtrl>();
        if (!tip->Create(this)) return 0;
        m_pToolTip = std::move(tip);
    }
    m_pToolTip->Activate(TRUE);
    std::u16string wide = platform::GbkToUtf16(text);
    m_pToolTip->AddTool(this, Wide(wide));
    return 1;
}

int CODButton::SetCursor(HICON cursor) {
    m_hCursor = cursor;
    m_bUseCursor = 1;
    return 1;
}

BOOL CODButton::PreTranslateMessage(MSG* msg) {
    if (m_pToolTip && m_pToolTip->GetSafeHwnd() && msg) {
        m_pToolTip->RelayEvent(msg);
        // Recording the message lets RelayToToolTip skip it when the same message reaches
        // WindowProc afterwards.
        m_relayed = *msg;
    }
    return CButton::PreTranslateMessage(msg);
}

void CODButton::RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_pToolTip || !m_pToolTip->GetSafeHwnd()) return;
    // A loop that calls PreTranslateMessage has relayed this one already.
    const bool already = m_relayed.hwnd == m_hWnd && m_relayed.message == message && m_relayed.wParam == wParam &&
                         m_relayed.lParam == lParam;
    // Clearing the record means each recorded message suppresses at most one relay, so a later
    // identical message (same position, same flags) is still relayed.
    m_relayed = MSG{};
    if (already) return;
    MSG msg{m_hWnd, message, wParam, lParam, 0, {0, 0}};
    m_pToolTip->RelayEvent(&msg);
}

void CODButton::PreSubclassWindow() {
    // Forcing owner-draw makes buttons subclassed from dialog templates paint through DrawItem as
    // well.
    ModifyStyle(0, BS_OWNERDRAW);
    CButton::PreSubclassWindow();
}

LRESULT CODButton::DefWindowProcW(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class is called directly rather than through the override below, which would
    // otherwise loop back into this function.
    if (message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
    return CButton::DefWindowProc(message, wParam, lParam);
}

LRESULT CODButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The class library's default handling goes through the kit's own.
    return DefWindowProcW(message, wParam, lParam);
}

LRESULT CODButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // This covers every message from WM_MOUSEMOVE to WM_MBUTTONDBLCLK, plus WM_MOUSELEAVE.
    if ((message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) || message == WM_MOUSELEAVE)
        RelayToToolTip(message, wParam, lParam);
    switch (message) {
    case WM_MOUSEMOVE:
        if (!m_bHover) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_HOVER | TME_LEAVE;
            track.hwndTrack = m_hWnd;
            track.dwHoverTime = 1;
            // Hover is set only when tracking is armed, so if TrackMouseEvent fails, the next
            // mouse move tries again.
            m_bHover = ::TrackMouseEvent(&track) ? 1 : 0;
            Invalidate();
        }
        break;
    case WM_MOUSELEAVE:
        m_bHover = 0;
        Invalidate();
        return 0;
    case WM_KILLFOCUS:
        // Focus loss clears the flag without a repaint; the next mouse move re-arms tracking.
        m_bHover = 0;
        break;
    case WM_ERASEBKGND:
        // Reporting the background as erased prevents the flicker of an erase, since the cell
        // covers the whole button.
        return 1;
    case WM_SETCURSOR:
        if (m_bUseCursor && m_hCursor) {
            ::SetCursor(m_hCursor);
            return TRUE;
        }
        break;
    case WM_RENDERTHEME:
        m_bitmap.RenderTheme(static_cast<DWORD>(wParam));
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        // WM_RENDERTHEME handlers return 0, and the message does not go on to the base class.
        return 0;
    default:
        break;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

int CODButton::CreateButton(const char16_t* text, int x, int y, CWnd* parent, UINT id, int visible) {
    DWORD style = WS_CHILD | BS_OWNERDRAW | (visible ? WS_VISIBLE : 0);
    m_nPlaceX = x;
    m_nPlaceY = y;
    // The window takes the current cell size, so a strip must already be loaded; both LoadButton
    // functions load it first.
    return Create(reinterpret_cast<LPCWSTR>(text), style, CRect(x, y, x + m_nWidth, y + m_nHeight), parent, id) ? 1 : 0;
}

void CODButton::DrawCell(int cell) {
    CWnd* parent = GetParent();
    if (!parent || !parent->GetSafeHwnd()) return;
    CClientDC dc(parent);
    if (!dc.GetSafeHdc()) return;
    // The source x is cell times cell width: cell 2 of 60-pixel cells starts at x 120. SRCCOPY
    // applies only when the strip has no colour key.
    m_bitmap.Draw(&dc, CRect(m_nPlaceX, m_nPlaceY, m_nPlaceX + m_nWidth, m_nPlaceY + m_nHeight), UINT(cell * m_nWidth),
                  0, SRCCOPY);
}

// ---- CODNormalButton ------------------------------------------------------------------------------

CODNormalButton::~CODNormalButton() = default;

int CODNormalButton::LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key,
                                int visible) {
    if (!LoadBitmapW(stripPath, theme, key)) return 0;
    return CreateButton(u"CODNormalButton", x, y, parent, id, visible);
}

int CODNormalButton::ChangeBitmap(const char* stripPath, DWORD key) {
    // Reusing the strip's current theme keeps the new strip tinted like the rest of the window.
    const DWORD theme = m_bitmap.GetColorTheme();
    if (!LoadBitmapW(stripPath, theme, key)) return 0;
    if (GetSafeHwnd()) MoveWindow(m_nPlaceX, m_nPlaceY, m_nWidth, m_nHeight);
    // Clearing the flag makes the next mouse move arm tracking again.
    m_bHover = 0;
    if (GetSafeHwnd()) Invalidate();
    return 1;
}

void CODNormalButton::SetBtnText(const char* text) {
    // A null text means no caption, and an empty one draws none either; the font is created only
    // once, with the first caption.
    m_hasCaption = text != nullptr;
    m_caption = text ? text : "";
    if (!m_font.GetSafeHandle()) m_font.CreateFontW();
}

void CODNormalButton::DrawItem(LPDRAWITEMSTRUCT item) {
    if (!item) return;
    const int cell = NormalButtonCell((item->itemState & ODS_DISABLED) != 0, (item->itemState & ODS_SELECTED) != 0,
                                      m_bHover != 0, m_bSelected != 0);
    DrawCell(cell);
    // The caption is drawn after the cell, in the parent's context, so it lies on top of the
    // picture.
    if (!m_hasCaption || m_caption.empty()) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    CClientDC dc(parent);
    if (!dc.GetSafeHdc()) return;
    CRect rect(m_nPlaceX, m_nPlaceY, m_nPlaceX + m_nWidth, m_nPlaceY + m_nHeight);
    m_font.DrawTextL(&dc, m_caption.c_str(), rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORDBREAK | DT_NOCLIP,
                     RGB(0, 0, 0));
}

// ---- CODCheckButton ---------------------------------------------------------------------------------

int CODCheckButton::LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key,
                               int visible) {
    if (!LoadBitmapW(stripPath, theme, key)) return 0;
    return CreateButton(u"CODCheckButton", x, y, parent, id, visible);
}

void CODCheckButton::SetCheck(int check) {
    // Setting the same value again causes no repaint.
    if (m_bChecked == check) return;
    m_bChecked = check;
    if (GetSafeHwnd()) Invalidate();
}

LRESULT CODCheckButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case BM_SETCHECK:
        // The kit keeps its own state; the system button's is not used.
        m_bChecked = (wParam == BST_CHECKED || wParam == BST_INDETERMINATE) ? 1 : 0;
        Invalidate();
        return 0;
    case BM_GETCHECK:
        return m_bChecked;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Both reach the button as a press (a double click is a second press).
        OnPress();
        Invalidate();
        break;
    default:
        break;
    }
    return CODButton::WindowProc(message, wParam, lParam);
}

void CODCheckButton::DrawItem(LPDRAWITEMSTRUCT item) {
    if (!item) return;
    DrawCell(CheckButtonCell(m_bChecked != 0, (item->itemState & ODS_DISABLED) != 0));
}

// ---- CODTextButton ------------------------------------------------------------------------------------

void CODRadioButton::OnPress() { m_bChecked = 1; }

void CODTextButton::Measure() {
    m_nWidth = int(m_font.GetFontWidth(m_szText));
    static const std::string square = platform::Utf8ToGbk("祝");
    // The height is the width of one full-width character, taken as the square size of a line of
    // text.
    m_nHeight = int(m_font.GetFontWidth(square.c_str()));
}

int CODTextButton::LoadButton(const char* text, int x, int y, CWnd* parent, UINT id, DWORD colour, int visible) {
    if (!text) return 0;
    // Text longer than 255 bytes is cut off, and the array always stays terminated.
    std::strncpy(m_szText, text, sizeof m_szText - 1);
    m_szText[sizeof m_szText - 1] = '\0';
    if (!m_font.CreateFontW()) return 0;
    static const std::string face = platform::Utf8ToGbk("宋体");
    if (!m_hoverFont.CreateFontW(face.c_str(), 12, true, colour)) return 0;
    // Measuring must come before CreateButton, which sizes the window from m_nWidth and m_nHeight.
    Measure();
    m_colour = colour;
    if (!CreateButton(u"CODCheckButton", x, y, parent, id, visible)) return 0;
    HCURSOR hand = LoadHandCursor();
    if (!hand) return 0;
    CODButton::SetCursor(hand);
    return 1;
}

void CODTextButton::SetBtnText(const char* text) {
    std::strncpy(m_szText, text ? text : "", sizeof m_szText - 1);
    m_szText[sizeof m_szText - 1] = '\0';
    // The window keeps its old size here; a later SetPlace moves it with the new measure.
    Measure();
    if (GetSafeHwnd()) Invalidate();
}

void CODTextButton::DrawItem(LPDRAWITEMSTRUCT item) {
    // An empty text draws nothing at all, not even the white background.
    if (!item || !m_szText[0]) return;
    CWnd* parent = GetParent();
    if (!parent) return;
    CClientDC dc(parent);
    if (!dc.GetSafeHdc()) return;
    if (m_bHover) {
        m_hoverFont.DrawTextW(&dc, m_szText, UINT(m_nPlaceX), UINT(m_nPlaceY), m_colour);
    } else {
        // Only the normal state fills white first; the hover text is drawn over whatever is
        // already in the parent.
        dc.FillSolidRect(m_nPlaceX, m_nPlaceY, m_nWidth, m_nHeight, RGB(255, 255, 255));
        m_font.DrawTextW(&dc, m_szText, UINT(m_nPlaceX), UINT(m_nPlaceY), m_colour);
    }
}

}  // namespace COD
