// The hall's small service dialogs: what to do on closing (DlgClose), the
// boss key's letter (DlgBossKey), a web page in a dialog that closes when
// the page says so (DlgWebInside) and the about box (DlgAbout). All are
// skinned dialogs on "common\default.ini".
#pragma once

#include "DialogWebPane.h"

#include "controls/CODButton.h"
#include "controls/CODDialog.h"

#include <string>

class DlgClose : public COD::CODDialog {
public:
    enum __CLOSE_OPTION_ { CLOSE_HALL = 0, SWITCH_ACCOUNT = 1, CLOSE_ROOM = 2 };
    enum : UINT { kIdCloseHall = 50, kIdCloseRoom = 51, kIdSwitchAccount = 52, kIdCancel = 53, kIdPane = 54 };

    // `url` is the page shown inside (8-bit).
    DlgClose(CWnd* parent, DWORD theme, const char* url);
    ~DlgClose() override;
    int GetOpClose() const { return m_option; }
    // The "关闭房间" button, created hidden, for a caller that has a room open.
    COD::CODNormalButton& GetCloseRoomButton() { return m_buttons[1]; }
    DialogWebPane& GetPane() { return m_pane; }

    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_option = CLOSE_HALL;
    std::string m_url;
    COD::CODFont m_font;
    COD::CODNormalButton m_buttons[4];
    DialogWebPane m_pane;
};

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

class DlgWebInside : public COD::CODDialog {
public:
    enum : UINT { kIdPane = 80 };
    // The page is shown in a pane of `page`'s size; the caption is 8-bit.
    DlgWebInside(const char* caption, CWnd* parent, const RECT& page, DWORD theme);
    ~DlgWebInside() override;
    // Modeless: made hidden, shown by the opener (show command 5).
    using COD::CODDialog::Create;
    bool Create(CWnd* parent);
    DialogWebPane& GetWebInside() { return m_pane; }
    void Navigate(const char* url);

    void OnCancel() override;
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CRect m_page;
    DialogWebPane m_pane;
    std::string m_pending;
    bool m_modeless = false;
};

class DlgAbout : public COD::CODDialog {
public:
    DlgAbout(CWnd* parent, DWORD theme);
    ~DlgAbout() override;
    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}
    // The four lines painted below the picture (code page 936).
    static std::string Line(int index);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    COD::CODBitmap m_picture;
    COD::CODFont m_font;
};
