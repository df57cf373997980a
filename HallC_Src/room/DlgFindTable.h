// The seat search dialog: which kind of table to look for.
#pragma once

#include "HallApi.h"
#include "controls/CODButton.h"
#include "controls/CODDialog.h"

// What to look for: a table with exactly one free seat, with exactly two,
// a free seat at a table with users, a free seat at an empty table.
enum __FINDTABLE_OPTION_ : int { FINDTABLE_ONE = 0, FINDTABLE_TWO = 1, FINDTABLE_NOTEMPTY = 2, FINDTABLE_EMPTY = 3 };

class HALL_API DlgFindTable : public COD::CODDialog {
public:
    enum : UINT { kIdSearch = 33, kIdCancel = 34, kIdOne = 35, kIdTwo = 36, kIdNotEmpty = 37, kIdEmpty = 38 };

    DlgFindTable(CWnd* parent, DWORD theme);
    ~DlgFindTable() override;
    // The chosen option (FINDTABLE_EMPTY until one is chosen).
    __FINDTABLE_OPTION_ GetFindOption() const { return m_option; }

    void OnCancel() override { CDialog::OnCancel(); }
    void OnOK() override {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnSearch();

    __FINDTABLE_OPTION_ m_option = FINDTABLE_EMPTY;
    COD::CODFont m_font;
    COD::CODCheckButton m_checks[4];
    COD::CODNormalButton m_search, m_cancel;
};
