// A web page in a skinned dialog ("common\default.ini") that closes when
// the page says so: the page navigating to "FormClose.aspx" cancels the
// dialog. The room (its GM call and its loudspeaker, recharge and exchange
// pages), the in-game frame (its GM call) and the lobby frame (promoter,
// notice and history) all use it, so it stands here, below all three.
#pragma once

#include "DialogWebPane.h"

#include "controls/CODDialog.h"

#include <string>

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
