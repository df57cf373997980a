// DlgChatAction: the action picker ("聊天动作"). A skinned dialog with the
// actions of "chat\action.txt" in a two-column list: each action gives two
// lines, its command with its first text, then its second text. "发送" or a
// double click keeps the chosen line's text and posts WM_CHAT_ACTIONMSG to
// the owner; "关闭", Esc and Enter hide it without a pick.
//
// The chat panel creates it once (Create, hidden) and shows it.
#pragma once

#include "HallMessages.h"
#include "ChatTables.h"

#include "controls/CODButton.h"
#include "controls/CODDialog.h"
#include "controls/CODListCtrl.h"

#include <string>

class DlgChatAction : public COD::CODDialog {
public:
    enum : UINT { kIdList = 32, kIdSend = 33, kIdClose = 34 };
    static constexpr int kWidth = 308;
    static constexpr int kHeight = 323;

    // `owner` receives the picks (may be null); "chat\action.txt" is read
    // when the window is made.
    DlgChatAction(CWnd* owner, DWORD theme);
    ~DlgChatAction() override;

    // Creates the picker hidden from template 102, centred on `parent`.
    using COD::CODDialog::Create;
    BOOL Create(CWnd* parent);

    // The text picked last (code page 936), read on WM_CHAT_ACTIONMSG.
    const char* GetSelectAction() const { return m_picked.c_str(); }

    const ChatActionTable& GetTable() const { return m_table; }
    COD::CODListCtrl& GetList() { return m_list; }

    void OnOK() override { Forget(); }
    void OnCancel() override { Forget(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int OnCreateWindow();
    void Fill();
    void Pick();
    void Forget();

    CWnd* m_owner;
    COD::CODListCtrl m_list;
    COD::CODNormalButton m_send;
    COD::CODNormalButton m_close;
    ChatActionTable m_table;
    int m_line = -1;
    std::string m_picked;
};
