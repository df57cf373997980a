/*
 * Runs the face picker pop-up. The constructor reads the face table, and WM_INITDIALOG loads the
 * face picture. Each show moves the window so its bottom-right corner sits at the anchor. Mouse
 * moves map the pointer to a cell index and frame that cell. A click posts the cell's face code to
 * the owner when the code exists and is short enough. Any click, a mouse leave, a focus loss or a
 * deactivation hides the picker.
 */
#include "DlgChatFace.h"

#include "Base/ZDebug.h"

#include "controls/KitResources.h"

namespace {

constexpr COLORREF kHighlight = RGB(255, 0, 0);
// WM_ACTIVATE's low word when the window is being deactivated.
constexpr WORD kInactive = 0;

}  // namespace

DlgChatFace::DlgChatFace(CWnd* owner) : m_owner(owner) {
    m_table.Load("chat\\face.txt");
    // The count is the file's row count with skipped rows included, so index n stays paired with
    // picture cell n.
    m_count = m_table.GetRowCount() > 0 ? unsigned(m_table.GetRowCount()) : 0u;
}

DlgChatFace::~DlgChatFace() {
    if (m_hWnd) DestroyWindow();
}

BOOL DlgChatFace::Create(CWnd* parent) {
    COD::RegisterKitResources();
    return CDialog::Create(COD::kTemplateEmptyPopup, parent);
}

void DlgChatFace::SetDialogRightBottom(int x, int y) {
    m_anchor = CPoint(x, y);
    if (m_hWnd && IsWindowVisible()) Place();
}

void DlgChatFace::Hide() {
    m_highlight.SetRectEmpty();
    if (m_hWnd) ShowWindow(SW_HIDE);
    m_tracking = false;
}

unsigned DlgChatFace::IndexAt(int x, int y, unsigned count) {
    if (x < 0 || y < 0 || x / kCell >= kColumns) return count;
    // For example, (50, 30) is column 2, row 1, index 12. An index above the count is cut to the
    // count, which OnClick treats as no face.
    const unsigned index = unsigned(x / kCell) + unsigned(y / kCell) * unsigned(kColumns);
    return index > count ? count : index;
}

void DlgChatFace::Place() {
    const int w = m_bitmap.GetBitmapW(), h = m_bitmap.GetBitmapH();
    // The window takes the bitmap's size and is moved up and left by that size, so its
    // bottom-right corner lands on the anchor.
    SetWindowPos(nullptr, m_anchor.x - w, m_anchor.y - h, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DlgChatFace::OnMouseMove(CPoint point) {
    // Tracking is requested once per entry; the system ends it after WM_MOUSELEAVE, whose handler
    // resets m_tracking.
    if (!m_tracking) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE | TME_HOVER;
        track.hwndTrack = m_hWnd;
        track.dwHoverTime = 1;
        m_tracking = TrackMouseEvent(&track) != FALSE;
    }
    if (m_highlight.PtInRect(point)) return;
    // The frame snaps to the cell grid: (50, 30) gives the square from (48, 24) to (72, 48).
    const int left = point.x - point.x % kCell, top = point.y - point.y % kCell;
    m_highlight.SetRect(left, top, left + kCell, top + kCell);
    m_index = IndexAt(point.x, point.y, m_count);
    CRect dirty = m_highlight;
    // Inflating by one cell also repaints the neighbouring cells, where the old frame lies after a
    // one-cell move; RDW_ERASE redraws the picture there before Paint frames the new cell.
    dirty.InflateRect(kCell, kCell);
    RedrawWindow(&dirty, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void DlgChatFace::OnClick() {
    if (m_owner && m_index <= kMaxIndex && m_index < m_count) {
        const ChatFace* face = m_table.FindCell(int(m_index));
        if (face && face->code.size() <= ChatFaceTable::kMaxCodeBytes) {
            m_selected = face->code;
            m_owner->PostMessage(WM_CHAT_FACEMSG, 0, 0);
        }
    }
    Hide();
}

void DlgChatFace::Paint(CDC* dc) {
    if (m_highlight.IsRectEmpty()) return;
    CBrush red;
    red.CreateSolidBrush(kHighlight);
    dc->FrameRect(&m_highlight, &red);
}

LRESULT DlgChatFace::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        if (!m_bitmap.Init("chat\\images\\face.bmp", 0)) Debug("DlgChatFace: chat\\images\\face.bmp cannot be loaded");
        Place();
        return result;
    }
    case WM_SHOWWINDOW:
        if (wParam) {
            m_tracking = false;
            Place();
        }
        break;
    case WM_ERASEBKGND: {
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        CRect client;
        GetClientRect(&client);
        // Returning TRUE below stops the default erase, and the white fill shows wherever the
        // picture does not reach.
        dc->FillSolidRect(&client, RGB(255, 255, 255));
        if (m_bitmap.IsValidate()) m_bitmap.Draw(dc, 0, 0);
        return TRUE;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(&dc);
        return 0;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
        return 0;
    case WM_LBUTTONDOWN:
        OnClick();
        return 0;
    case WM_MOUSELEAVE:
        m_tracking = false;
        Hide();
        return 0;
    case WM_MOUSEHOVER:
        return 0;
    case WM_KILLFOCUS:
        Hide();
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == kInactive) Hide();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
