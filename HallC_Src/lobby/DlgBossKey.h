// The boss key's letter: the lobby hides on Alt and this letter. A skinned
// dialog on "common\default.ini" with a one-letter box.
#pragma once

#include "controls/CODButton.h"
#include "controls/CODDialog.h"

// The one-letter box of the boss key: a-z are shown as A-Z, every other
// character is swallowed, and a letter replaces the one shown.
class BossKeyEdit : public CEdit {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class DlgBossKey : public COD::CODDialog {
public:
    enum : UINT { kIdOk = 50, kIdCancel = 51, kIdKey = 52 };
    DlgBossKey(char16_t current, CWnd* parent, DWORD theme);
    ~DlgBossKey() override;
    char16_t GetBossKey() const { return m_key; }

    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    char16_t m_key;
    COD::CODFont m_font;
    COD::CODNormalButton m_ok;
    COD::CODNormalButton m_cancel;
    BossKeyEdit m_edit;
};
