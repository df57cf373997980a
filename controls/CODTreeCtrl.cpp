// The skinned tree.
#include "controls/CODTreeCtrl.h"

#include "platform/CodePage.h"

#include <algorithm>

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
    // The pictures the tree draws: the kit's own list, or the one a
    // subclass set in its place. A row's image lies its width and a 3-pixel
    // gap left of the text (21 pixels with the kit's 18-pixel pictures).
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    int imageWidth = 0, imageHeight = 0;
    if (images && !ImageList_GetIconSize(images, &imageWidth, &imageHeight)) images = nullptr;
    const int imageToText = images ? imageWidth + 3 : 0;
    const UINT rows = GetVisibleCount() + 1;
    HTREEITEM item = GetFirstVisibleItem();
    for (UINT n = 0; item && n < rows; ++n, item = GetNextVisibleItem(item)) {
        const UINT state = GetItemState(item, TVIS_SELECTED | TVIS_DROPHILITED);
        if (!(state & (TVIS_SELECTED | TVIS_DROPHILITED))) continue;
        CRect text;
        if (!GetItemRect(item, &text, TRUE)) continue;
        // The row is filled from its image to the right edge: the expand
        // button and the lines left of the image stay as the tree drew them.
        const int left = std::max<int>(client.left, text.left - imageToText);
        dc.FillSolidRect(left, text.top, client.right - left, text.Height(), m_dwSelColor);
        WCHAR buffer[260] = {};
        TVITEMW info{};
        info.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        info.hItem = item;
        info.pszText = buffer;
        info.cchTextMax = 260;
        GetItem(&info);
        dc.SetBkMode(TRANSPARENT);
        if (buffer[0]) {
            const std::string gbk = platform::Utf16ToGbk(std::u16string(buffer));
            m_font.DrawTextW(&dc, gbk.c_str(), UINT(text.left + 2), UINT(text.top + 3), ::GetSysColor(COLOR_WINDOWTEXT));
        }
        const int image = (state & TVIS_SELECTED) && info.iSelectedImage >= 0 ? info.iSelectedImage : info.iImage;
        if (images && image >= 0 && image < ImageList_GetImageCount(images))
            ImageList_Draw(images, image, dc.GetSafeHdc(), text.left - imageToText,
                           (text.top + text.bottom - imageHeight) / 2, ILD_TRANSPARENT);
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
