// Asks for a table's password before a seat request.
#pragma once

#include "HallApi.h"
#include "controls/CODButton.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"
#include "platform/Secret.h"

class HALL_API DlgComeInRoomPsw : public COD::CODDialog {
public:
    enum : UINT { kIdOk = 50, kIdCancel = 51, kIdPassword = 52 };
    // A password takes 1 to 63 bytes (code page 936): it goes into the
    // room's 64-byte field with its zero.
    static constexpr size_t PASSWORD_MAX = 63;

    explicit DlgComeInRoomPsw(CWnd* parent = nullptr, DWORD theme = 0);
    ~DlgComeInRoomPsw() override;
    // The password entered (8-bit), empty until accepted; wiped when the
    // dialog goes.
    const char* GetRoomPassword() const { return m_password.c_str(); }

    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnBtnOK();

    platform::SecretText m_password;
    COD::CODFont m_font;
    COD::CODEditBox m_edit;
    COD::CODNormalButton m_ok, m_cancel;
};
