// The lobby's about box: the advertisement picture and four lines (the
// program's name, its version, the copyright and the rights line). A
// skinned dialog on "common\default.ini".
#pragma once

#include "controls/CODBitmap.h"
#include "controls/CODDialog.h"
#include "controls/CODFont.h"

#include <string>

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
