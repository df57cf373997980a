// The skinned tree.
#include "controls/CODTreeCtrl.h"

#include "platform/CodePage.h"

namespace COD {

void CODTreeCtrl::SetCtrlColor(DWORD selection, DWORD background) {
    m_dwSelColor = selection;
    m_dwBkColor = background;
    if (!GetSafeHwnd()) return;
    // The system tree fills its rows' background itself: in the same colour.
    SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(m_dwBkColor));
    Invalidate();
}

void CODTreeCtrl::PreSubclassWindow() {
    CTreeCtrl::PreSubclassWindow();
    SetUp();
}

int CODTreeCtrl::SetUp() {
    if (!m_imageList.GetSafeHandle() && !m_imageList.Create(18, 18, ILC_COLOR24 | ILC_MASK, 32, 32)) return -1;
    SetImageList(&m_imageList, TVSIL_NORMAL);
    if (!m_font.CreateFontW()) return -1;
    // The system draws the rows in the font the selected rows are redrawn in.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
    SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(m_dwBkColor));
    return 0;
}

void CODTreeCtrl::Paint(CDC* target) {
    CRect client;
    GetClientRect(&client);
    MemoryDC dc(target, client);
    dc.FillSolidRect(&client, m_dwBkColor);
    CTreeCtrl::DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    if (::GetFocus() != m_hWnd) return;
    const UINT rows = GetVisibleCount() + 1;
    HTREEITEM item = GetFirstVisibleItem();
    for (UINT n = 0; item && n < rows; ++n, item = GetNextVisibleItem(item)) {
        if (!(GetItemState(item, TVIS_SELECTED | TVIS_DROPHILITED) & (TVIS_SELECTED | TVIS_DROPHILITED))) continue;
        CRect text;
        if (!GetItemRect(item, &text, TRUE)) continue;
        dc.FillSolidRect(client.left, text.top, client.Width(), text.Height(), m_dwSelColor);
        WCHAR buffer[260] = {};
        TVITEMW info{};
        info.mask = TVIF_TEXT | TVIF_IMAGE;
        info.hItem = item;
        info.pszText = buffer;
        info.cchTextMax = 260;
        GetItem(&info);
        dc.SetBkMode(TRANSPARENT);
        if (buffer[0]) {
            const std::string gbk = platform::Utf16ToGbk(std::u16string(buffer));
            m_font.DrawTextW(&dc, gbk.c_str(), UINT(text.left + 2), UINT(text.top + 3), ::GetSysColor(COLOR_WINDOWTEXT));
        }
        if (m_imageList.GetImageCount() > 0 && info.iImage >= 0)
            m_imageList.Draw(&dc, info.iImage, POINT{text.left - 21, text.top}, ILD_TRANSPARENT);
    }
}

LRESULT CODTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const LRESULT created = CTreeCtrl::WindowProc(message, wParam, lParam);
        if (created == -1) return -1;
        return SetUp();
    }
    case WM_PAINT:
        if (wParam) {
            Paint(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        } else {
            CPaintDC dc(this);
            Paint(&dc);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The selection colour comes and goes with the focus.
        Invalidate(FALSE);
        break;
    default:
        break;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace COD
