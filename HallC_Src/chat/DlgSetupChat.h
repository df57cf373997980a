// DlgSetupChat: the phrase editor ("配置常用语"), run modally by a chat
// panel on the phrase file of its game. "添加" appends the typed phrase (1
// to 128 bytes of code page 936), "删除" removes the selected one; each
// change rewrites the file whole through a temporary file and reloads the
// list. A missing file is created by the first phrase added. "取消", Esc
// and Enter end it.
//
// The path is taken as given (the panel gets it from
// ChatPhrases::PathFromConfig, which keeps it inside the game's folder);
// an absolute path or one with a ".." component is refused here as well:
// the list stays empty and nothing is written.
#pragma once

#include "ChatTables.h"

#include "controls/CODButton.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"
#include "controls/CODFont.h"

#include <string>
#include <vector>

class DlgSetupChat : public COD::CODDialog {
public:
    enum : UINT { kIdAdd = 80, kIdDelete = 81, kIdCancel = 82, kIdEdit = 83, kIdList = 84 };
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 332;

    // `path`: the phrase file (system path, code page 936).
    DlgSetupChat(const char* path, CWnd* parent, DWORD theme);
    ~DlgSetupChat() override;

    const std::string& GetPath() const { return m_path; }
    const std::vector<std::string>& GetPhrases() const { return m_phrases; }

    // The phrases back from the file into the list.
    void Load();

    void OnOK() override {}
    void OnCancel() override { CDialog::OnCancel(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The kit's message box with the caption "提示"; tests replace it.
    virtual void ShowMessage(const char* text);

private:
    int OnCreateWindow();
    void Add();
    void Delete();
    bool Save(const std::vector<std::string>& phrases);

    std::string m_path;
    bool m_pathAllowed;
    std::vector<std::string> m_phrases;
    CListCtrl m_list;
    COD::CODEditBox m_edit;
    COD::CODNormalButton m_add;
    COD::CODNormalButton m_delete;
    COD::CODNormalButton m_cancel;
    COD::CODFont m_font;
};
