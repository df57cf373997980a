// The skinned report list.
#include "controls/CODListCtrl.h"

#include "platform/Kernel.h"

#include <cstring>

namespace COD {

namespace {

// Copies `path` into a kept 128-byte text; false (and nothing copied) when
// it does not fit.
bool Keep(char (&into)[128], const char* path) {
    // A null path is kept as an empty text; 127 bytes fit with the terminator, 128 do not.
    const size_t length = path ? std::strlen(path) : 0;
    if (length >= sizeof into) return false;
    if (length) std::memcpy(into, path, length);
    into[length] = '\0';
    return true;
}

}  // namespace

CODListCtrl::~CODListCtrl() {
    if (m_header.GetSafeHwnd()) m_header.UnsubclassWindow();
}

int CODListCtrl::CreateList(const char* headerCellPath, const char* arrowPath, DWORD style, const RECT& rect,
                            CWnd* parent, UINT id, DWORD theme) {
    // Both paths must fit before the theme is taken or the window made; they are kept first
    // because the creation messages read them.
    if (!Keep(m_szHeaderCell, headerCellPath) || !Keep(m_szSortArrow, arrowPath)) {
        ::OutputDebugStringA("CODListCtrl: a header picture path is longer than 127 bytes\n");
        return 0;
    }
    m_dwTheme = theme;
    m_nSetUp = 1;
    if (!Create(style, rect, parent, id)) return 0;
    // Still 1 means neither WM_CREATE nor PreSubclassWindow ran SetUp during Create, so it runs
    // here; SetUp answers 0 at once when the header is already taken over.
    if (m_nSetUp == 1) m_nSetUp = SetUp();
    // A -1 from any of those runs means the header pictures failed, so the half-made window is
    // destroyed and the call answers 0 with no window left.
    if (m_nSetUp != 0) {
        DestroyWindow();
        return 0;
    }
    return 1;
}

void CODListCtrl::SetBkColor(COLORREF colour) {
    m_bkColor = colour;
    if (!GetSafeHwnd()) return;
    // The system list fills behind its rows itself: in the same colour.
    CListCtrl::SetBkColor(m_bkColor);
    Invalidate();
}

void CODListCtrl::EnableHighlighting(HWND list, int row, bool on) {
    LVITEMW item{};
    item.state = on ? LVIS_SELECTED : 0;
    item.stateMask = LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

bool CODListCtrl::IsRowSelected(HWND list, int row) {
    return (::SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

bool CODListCtrl::IsRowHighlighted(HWND list, int row) { return IsRowSelected(list, row); }

void CODListCtrl::PreSubclassWindow() {
    CListCtrl::PreSubclassWindow();
    if (m_szHeaderCell[0]) m_nSetUp = SetUp();
}

int CODListCtrl::SetUp() {
    // Once the header window is subclassed, later calls change nothing and succeed, which makes
    // the repeated runs from creation harmless.
    if (m_header.GetSafeHwnd()) return 0;
    if (!m_header.InitHeader(m_szHeaderCell, m_szSortArrow, m_dwTheme)) return -1;
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    CListCtrl::SetBkColor(m_bkColor);
    HWND header = GetHeaderCtrl();
    if (header && !m_header.SubclassWindow(header)) return -1;
    return 0;
}

void CODListCtrl::Paint(CDC* target) {
    CRect client;
    GetClientRect(&client);
    MemoryDC dc(target, client);
    // The header's area is cut out of the clip so neither the fill nor the system paint below
    // covers the header.
    if (m_header.GetSafeHwnd() && m_header.IsWindowVisible()) {
        CRect header;
        m_header.GetWindowRect(&header);
        ScreenToClient(&header);
        dc.ExcludeClipRect(&header);
    }
    CRect clip;
    dc.GetClipBox(&clip);
    dc.FillSolidRect(&clip, m_bkColor);
    CListCtrl::DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
}

LRESULT CODListCtrl::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        if (!IsRowSelected(m_hWnd, row)) return CDRF_DODEFAULT;
        draw->clrText = kSelectedText;
        draw->clrTextBk = kSelectedBack;
        // With the state cleared the system draws the row as unselected, in clrText on clrTextBk,
        // instead of in its own highlight.
        EnableHighlighting(m_hWnd, row, false);
        m_nClearedRow = row;
        return CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        // Only the row whose selection was taken off gets it back, so a post-paint notice for any
        // other row cannot select it.
        if (m_nClearedRow == row) {
            m_nClearedRow = -1;
            EnableHighlighting(m_hWnd, row, true);
        }
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

BOOL CODListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only the list's own custom draw is handled here; notices from the header carry the
        // header's window and pass on.
        if (header->hwndFrom == m_hWnd && header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
            const LRESULT answer = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            if (result) *result = answer;
            return TRUE;
        }
    }
    return CListCtrl::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CODListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const LRESULT created = CListCtrl::WindowProc(message, wParam, lParam);
        // A failed creation or an empty header path skips SetUp; answering SetUp's -1 makes the
        // creation fail.
        if (created == -1 || !m_szHeaderCell[0]) return created;
        m_nSetUp = SetUp();
        return m_nSetUp;
    }
    case WM_PAINT:
        // A device context passed in wParam is painted into directly; otherwise the usual paint
        // context is used.
        if (wParam) {
            Paint(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        } else {
            CPaintDC dc(this);
            Paint(&dc);
        }
        return 0;
    case WM_ERASEBKGND:
        // Answering 1 without erasing leaves the whole background to Paint's buffer, so nothing is
        // erased on screen first.
        return 1;
    case WM_NCCALCSIZE:
        // A new size: the double-buffered paint covers the whole client.
        Invalidate(FALSE);
        break;
    case WM_RENDERTHEME:
        // The theme is kept so a later SetUp loads the header pictures with it; an existing header
        // gets the same message.
        m_dwTheme = static_cast<DWORD>(wParam);
        if (m_header.GetSafeHwnd()) m_header.SendMessage(WM_RENDERTHEME, wParam, lParam);
        Invalidate();
        return 0;
    default:
        break;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace COD
