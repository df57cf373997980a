// The skinned list header.
#include "controls/CODHeaderCtrl.h"

#include "platform/CodePage.h"

namespace COD {

int CODHeaderCtrl::InitHeader(const char* cellPath, const char* arrowPath, DWORD theme) {
    if (!cellPath || !*cellPath) return 0;
    // Both pictures are let go first, so a failed cell load leaves WM_PAINT and WM_ERASEBKGND to
    // the system header.
    m_cell.Release();
    m_arrow.Release();
    if (!m_cell.Init(cellPath, theme, 0)) return 0;
    // The arrow is optional: without it only the sort mark is missing.
    if (arrowPath && *arrowPath) m_arrow.Init(arrowPath, theme, 0xFF00FF);
    // CreateFontW returns 1 at once for a font already made, so repeated calls keep the first
    // font.
    if (!m_font.CreateFontW()) return 0;
    if (GetSafeHwnd()) Invalidate();
    return 1;
}

void CODHeaderCtrl::SetSortColumn(int column, int ascending) {
    m_nSortCol = column;
    m_bSortAsc = ascending;
    if (GetSafeHwnd()) Invalidate();
}

int CODHeaderCtrl::PressedItem() {
    // While the left button is held: the item now under the cursor, or -1 once the cursor is off
    // the items.
    if (!m_bMouseDown) return -1;
    HDHITTESTINFO hit{};
    ::GetCursorPos(&hit.pt);
    ScreenToClient(&hit.pt);
    const int item = HitTest(&hit);
    return (hit.flags & HHT_ONHEADER) ? item : -1;
}

void CODHeaderCtrl::Paint(CDC* target) {
    CRect client;
    GetClientRect(&client);
    MemoryDC dc(target, client);
    // Past the last item the header continues with the cell picture.
    CRect src;
    m_cell.DrawStretch(&dc, client, src);
    const int pressed = PressedItem();
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        CRect r;
        if (!GetItemRect(i, &r)) continue;
        // Items are drawn as tall as the cell picture, not the header, so text and arrow centre on
        // the picture.
        r.bottom = r.top + m_cell.GetBitmapH();
        if (i == pressed) {
            // The pressed item gets a sunken edge and its content is drawn one pixel inside it.
            dc.Draw3dRect(&r, m_cell.GetEdgeColor(), RGB(255, 255, 255));
            r.DeflateRect(1, 1);
        }
        WCHAR text[256] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
        item.pszText = text;
        item.cchTextMax = 256;
        // Text comes back as UTF-16 and is converted to code page 936 below, since DrawTextL takes
        // 8-bit text.
        GetItem(i, &item);
        src.SetRectEmpty();
        m_cell.DrawStretch(&dc, r, src);
        if (i == m_nSortCol && r.Width() > 10 && m_arrow.IsValidate()) {
            const int cellW = m_arrow.GetBitmapW() / 2;
            // The arrow picture holds two cells side by side, ascending first; e.g. a 16-wide
            // picture gives 8-pixel cells read from x 0 or 8, placed 10 pixels left of the item's
            // right edge.
            const CRect at(r.right - 10, 3, r.right - 10 + cellW, 3 + m_arrow.GetBitmapH());
            m_arrow.Draw(&dc, at, m_bSortAsc ? 0 : UINT(cellW), 0, SRCCOPY);
        }
        if ((item.fmt & HDF_STRING) && text[0]) {
            UINT format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
            if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) format |= DT_CENTER;
            if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) format |= DT_RIGHT;
            // Four pixels of padding each side; DrawTextL shortens text that still does not fit.
            CRect textRect(r.left + 4, r.top, r.right - 4, r.bottom);
            const std::string gbk = platform::Utf16ToGbk(std::u16string(text));
            m_font.DrawTextL(&dc, gbk.c_str(), textRect, format, RGB(255, 255, 255));
        }
    }
}

LRESULT CODHeaderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        if (!m_cell.IsValidate()) break;
        // WM_PAINT can carry a DC in wParam, and then that DC is used instead of BeginPaint.
        if (wParam) {
            Paint(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        } else {
            CPaintDC dc(this);
            Paint(&dc);
        }
        return 0;
    case WM_ERASEBKGND:
        if (!m_cell.IsValidate()) break;
        // Painting fills the whole client area, so erasing is skipped to avoid flicker.
        return 1;
    case WM_LBUTTONDOWN:
        // The press is only tracked here; the message still goes on to the header for its own
        // click and drag handling.
        m_bMouseDown = 1;
        Invalidate();
        break;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // Capture loss clears the press too, so a drag that ends elsewhere does not leave an item
        // drawn pressed.
        if (m_bMouseDown) Invalidate();
        m_bMouseDown = 0;
        break;
    case WM_RENDERTHEME:
        m_cell.RenderTheme(static_cast<DWORD>(wParam));
        m_arrow.RenderTheme(static_cast<DWORD>(wParam));
        Invalidate();
        return 0;
    default:
        break;
    }
    return CHeaderCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace COD
