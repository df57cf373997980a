// Drop-down combo boxes.
#include "Windows/ZWndComboBox.h"

#include "Windows/WndWidget.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"

// The combo handles its own presses and the WM_COMMAND sent by its list.
const ZMessageFunc ZWndComboBox::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, ZWndComboBox, OnLButtonDown),
    ZWND_MSG(WM_COMMAND, ZWndComboBox, OnCommand),
    ZWND_MSG_END,
};

namespace {
// OnCommand compares this id with the low word of wParam.
constexpr UINT kListId = 100;
}

ZWndComboBox::~ZWndComboBox() { ZWndComboBox::Release(); }

template <class Parent>
LONG ZWndComboBox::CreateAny(const char* name, DWORD style, int x, int y, int w, int h, Parent parent, UINT id,
                             int listWidth, int listHeight, bool up) {
    const LONG r = wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
    if (r != 0) return r;
    // Device and font must be on the list before it is created.
    m_list.SetGraph(m_pGraph);
    m_list.SetZFont(m_pFont);
    // The list opens above the field when `up` is set: with y 50, h 20 and list height 100, it
    // starts at -50, otherwise at 70.
    const int ly = up ? y - listHeight : y + h;
    const LONG lr = m_list.Create("List", style, x, ly, listWidth, listHeight, this, kListId);
    if (lr != 0) return lr;
    // A drop list highlights the row under the mouse and chooses on a click.
    m_list.AddState(ZWNDLIST_FOLLOW | ZWNDLIST_CHOOSE);
    AddChild(&m_list);
    // The list stays hidden until a press on the field.
    m_list.HideWindow();
    return 0;
}

LONG ZWndComboBox::Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id,
                          int listWidth, int listHeight, bool up) {
    return CreateAny(name, style, x, y, w, h, parent, id, listWidth, listHeight, up);
}

LONG ZWndComboBox::Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id,
                          int listWidth, int listHeight, bool up) {
    return CreateAny(name, style, x, y, w, h, parent, id, listWidth, listHeight, up);
}

void ZWndComboBox::AddString(const char* text) {
    // The field then shows the string most recently added.
    m_list.AddString(m_nDefaultIndex, text, false, true);
    wndwidget::CopyText(m_szText, sizeof m_szText, text);
}

void ZWndComboBox::Release() {
    m_list.Release();
    OstrelWnd::Release();
}

bool ZWndComboBox::IsIn(LONG x, LONG y) {
    // While dropped, the visible list counts as part of the combo, so presses on it are routed
    // here.
    if (m_bDropped && !m_list.IsHide() && m_list.IsIn(x, y)) return true;
    return IsInClient(x, y);
}

int ZWndComboBox::OnLButtonDown(DWORD, DWORD lParam) {
    if (IsHide() || IsDisable()) return 0;
    // A press on the combo's own field drops the list; presses on the
    // dropped list reach it through the routing.
    if (IsInClient(wndwidget::X(lParam), wndwidget::Y(lParam))) {
        m_bDropped = 1;
        m_list.ShowWindow();
    }
    return 0;
}

int ZWndComboBox::OnCommand(DWORD wParam, DWORD lParam) {
    // Only a select notification from the list is handled; the field takes the list's current
    // string, and the list closes.
    if ((wParam & 0xFFFF) != kListId || lParam != ZWND_NOTIFY_SELECT) return 0;
    if (const char* text = m_list.GetCurString()) wndwidget::CopyText(m_szText, sizeof m_szText, text);
    m_list.HideWindow();
    m_bDropped = 0;
    return 0;
}

void ZWndComboBox::DrawWndItem(RECT*) {
    if (IsHide()) return;
    if (m_szText[0] && m_pGraph && m_pFont)
        m_pGraph->GetBackScreen()->Printf(m_pFont, m_rect.left + 3, m_rect.top + 2, m_dwTextColor, "%s", m_szText);
    DrawChildren();
}
