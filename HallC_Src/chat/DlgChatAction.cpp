/*
 * Runs the action picker dialog. On creation it builds the skinned list and its two buttons; on
 * WM_INITDIALOG it reloads the action table and fills the list so that list line n is the line
 * TextOfLine(n) reads. Send and a double click go through Pick, which keeps the chosen text, posts
 * WM_CHAT_ACTIONMSG and hides the dialog. Close, Enter and Esc go through Forget, which only
 * clears the selection and hides.
 */
#include "DlgChatAction.h"

#include "HallConfig.h"
#include "HallFormat.h"
#include "HallText.h"

#include "controls/KitResources.h"

#include "platform/CodePage.h"

namespace {

constexpr DWORD kKey = 0xFF00FF;

std::u16string Wide(const std::string& gbk) { return platform::GbkToUtf16(gbk); }

}  // namespace

DlgChatAction::DlgChatAction(CWnd* owner, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("聊天动作"), theme), m_owner(owner) {}

DlgChatAction::~DlgChatAction() {
    if (m_hWnd) DestroyWindow();
}

BOOL DlgChatAction::Create(CWnd* parent) { return CDialog::Create(COD::kTemplateEmptyPopup, parent); }

int DlgChatAction::OnCreateWindow() {
    // Removing WS_EX_APPWINDOW keeps the picker off the taskbar. Returning -1 below makes window
    // creation fail.
    ModifyStyleEx(WS_EX_APPWINDOW, 0);
    const DWORD theme = GetHallConfig()->dwThemeColor;
    if (!m_list.CreateList("common\\listhead.bmp", "common\\listarrow.bmp",
                           WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                           CRect(20, 40, 280, 260), this, kIdList, theme))
        return -1;
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    m_list.InsertColumn(0, Wide(HallGbk("命令")).c_str(), LVCFMT_LEFT, 70);
    m_list.InsertColumn(1, Wide(HallGbk("内容")).c_str(), LVCFMT_LEFT, 200);
    if (!m_send.LoadButton("common\\button.bmp", 56, 286, this, kIdSend, GetThemeColor(), kKey, 1)) return -1;
    m_send.SetBtnText(HallGbk("发送"));
    if (!m_close.LoadButton("common\\button.bmp", 178, 286, this, kIdClose, GetThemeColor(), kKey, 1)) return -1;
    m_close.SetBtnText(HallGbk("关闭"));
    FitWindow(this, kWidth, kHeight);
    SetDefaultButton(kIdClose);
    return 0;
}

void DlgChatAction::Fill() {
    CRect client;
    GetClientRect(&client);
    // The list fills the client area less 20 pixels at the top and sides and 40 at the bottom.
    m_list.MoveWindow(client.left + 20, client.top + 20, client.Width() - 40, client.Height() - 60);
    m_table.Load("chat\\action.txt");
    m_list.DeleteAllItems();
    // Last row first, each row's second line before its first, always at
    // the top: line 2r is row r's command with its first text, line 2r+1
    // its second text.
    const std::vector<ChatAction>& actions = m_table.GetActions();
    // Inserting at 0 while walking backward builds the list in forward order. For rows A and B the
    // list grows B1 B2, then A2 B1 B2, then A1 A2 B1 B2.
    for (size_t r = actions.size(); r-- > 0;) {
        m_list.InsertItem(0, u"");
        m_list.SetItemText(0, 1, Wide(actions[r].second).c_str());
        m_list.InsertItem(0, Wide(actions[r].command).c_str());
        m_list.SetItemText(0, 1, Wide(actions[r].first).c_str());
    }
    m_line = -1;
}

void DlgChatAction::Pick() {
    // With nothing selected, GetNextItem gives -1 and TextOfLine returns null, so the dialog stays
    // open without a pick.
    m_line = m_list.GetNextItem(-1, LVNI_SELECTED);
    const std::string* text = m_table.TextOfLine(m_line);
    if (!text) return;
    m_picked = *text;
    // The message is posted, so the owner reads GetSelectAction later; m_picked keeps the text
    // until the next pick.
    if (m_owner) m_owner->PostMessage(WM_CHAT_ACTIONMSG, 0, 0);
    Forget();
}

void DlgChatAction::Forget() {
    if (m_list.GetSafeHwnd()) {
        const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
        if (selected >= 0) m_list.SetItemState(selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    m_line = -1;
    if (m_hWnd) ShowWindow(SW_HIDE);
}

LRESULT DlgChatAction::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        return OnCreateWindow();
    case WM_INITDIALOG: {
        // Fill runs after the base handler, once the window has its size, because it lays the list
        // out from the client rectangle.
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        Fill();
        CenterWindow();
        return result;
    }
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == kIdList && header->code == UINT(NM_DBLCLK)) {
            Pick();
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        if (LOWORD(wParam) == kIdSend) {
            Pick();
            return 0;
        }
        if (LOWORD(wParam) == kIdClose) {
            Forget();
            return 0;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
