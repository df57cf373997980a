// Draggable sub-dialogs.
#include "Windows/ZWndDlg.h"

#include "Base/ZDebug.h"
#include "Windows/WndWidget.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"

// Base entries come first; the dialog adds press, release, move and leave handlers for dragging.
const ZMessageFunc ZWndDlg::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, ZWndDlg, OnLButtonDown),
    ZWND_MSG(WM_LBUTTONUP, ZWndDlg, OnLButtonUp),
    ZWND_MSG(WM_MOUSEMOVE, ZWndDlg, OnMouseMove),
    ZWND_MSG(WM_ZWND_MOUSELEAVE, ZWndDlg, OnMouseLeave),
    ZWND_MSG_END,
};

LONG ZWndDlg::Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id) {
    return wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
}

LONG ZWndDlg::LoadBitmapW(const char* file, bool key, LONG kx, LONG ky) {
    ZSprite* image = m_pGraph ? m_pGraph->Load(file, key ? 0x11 : 0x1) : nullptr;
    if (!image) return ZRet(ZFAIL, "ZWndDlg::LoadBitmap(%s)", file ? file : "");
    // Keying marks both the hit test and the background drawing.
    ReplaceSprite(m_pBackSpr, image);
    if (key) {
        AddState(ZWNDDLG_KEYED | ZWND_STATE_BACK_CK);
        image->SetColorKey(kx, ky);
    }
    AddState(ZWND_STATE_DRAWBACK);
    return 0;
}

void ZWndDlg::SetSprite(ZSprite* skin, RECT& r, bool key) {
    if (!skin) return;
    ReplaceSprite(m_pBackSpr, wndwidget::SubSprite(skin, r));
    // `key` sets only background colour keying, not ZWNDDLG_KEYED, so IsIn stays rectangular.
    if (key) AddState(ZWND_STATE_BACK_CK);
    AddState(ZWND_STATE_DRAWBACK);
}

LONG ZWndDlg::GetWidth() const {
    return m_pBackSpr ? static_cast<LONG>(m_pBackSpr->GetRectWidth()) : OstrelWnd::GetWidth();
}

LONG ZWndDlg::GetHeight() const {
    return m_pBackSpr ? static_cast<LONG>(m_pBackSpr->GetRectHeight()) : OstrelWnd::GetHeight();
}

// Only the children are drawn here.
void ZWndDlg::DrawWndItem(RECT*) {
    if (IsHide()) return;
    DrawChildren();
}

bool ZWndDlg::IsIn(LONG x, LONG y) {
    if (!IsInClient(x, y)) return false;
    if (!(m_dwState & ZWNDDLG_KEYED)) return true;
    return wndwidget::HitPixel(m_pBackSpr, x - m_rect.left, y - m_rect.top);
}

void ZWndDlg::StopDrag() {
    SubState(ZWNDDLG_DRAGGING);
    // Capture is dropped only if the parent's captured child is this dialog.
    if (m_pParent && m_pParent->GetCaptureChild() == this) m_pParent->CatchChild(nullptr);
}

int ZWndDlg::OnLButtonDown(DWORD, DWORD lParam) {
    if (IsHide() || IsDisable()) return 0;
    const LONG x = wndwidget::X(lParam);
    const LONG y = wndwidget::Y(lParam);
    // A press on a child only focuses the dialog and never starts a drag.
    for (OstrelWnd* child : GetChildren()) {
        if (child->IsIn(x, y)) {
            if (m_pParent) m_pParent->FocusChild(this);
            return 0;
        }
    }
    if (!IsIn(x, y)) return 0;
    const bool draggable = (m_dwState & ZWNDDLG_DRAGGABLE) != 0;
    if (m_pParent) {
        // A draggable dialog is captured by its parent so later moves reach it, and the press
        // point becomes the anchor.
        if (draggable) m_pParent->CatchChild(this);
        m_pParent->FocusChild(this);
    }
    if (draggable) {
        AddState(ZWNDDLG_DRAGGING);
        m_nAnchorX = x;
        m_nAnchorY = y;
    }
    return 0;
}

int ZWndDlg::OnMouseMove(DWORD, DWORD lParam) {
    if ((m_dwState & ZWNDDLG_DRAGGABLE) && (m_dwState & ZWNDDLG_DRAGGING)) {
        const LONG x = wndwidget::X(lParam);
        const LONG y = wndwidget::Y(lParam);
        // Moves by the change since the last event, then re-anchors: anchor (10, 10) and a move to
        // (15, 12) give Move(5, 2).
        Move(x - m_nAnchorX, y - m_nAnchorY);
        m_nAnchorX = x;
        m_nAnchorY = y;
    }
    return 0;
}

int ZWndDlg::OnLButtonUp(DWORD, DWORD) {
    if (!IsHide() && !IsDisable() && (m_dwState & ZWNDDLG_DRAGGABLE)) StopDrag();
    return 0;
}

int ZWndDlg::OnMouseLeave(DWORD wParam, DWORD lParam) {
    if (IsHide()) return -1;
    if (m_dwState & ZWNDDLG_DRAGGABLE) StopDrag();
    // Leaving ends any drag and passes the leave on to the child under the mouse.
    if (m_pMouseOver) PostTo(m_pMouseOver->GetHandle(), WM_ZWND_MOUSELEAVE, wParam, lParam);
    return -1;
}
