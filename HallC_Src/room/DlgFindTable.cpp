/*
 * Builds the seat search dialog by hand when its window is created: four check boxes with labels
 * painted beside them, plus a search and a cancel button. Searching ends the dialog with IDOK and
 * stores the option of the first checked box, or ends it with IDCANCEL when no box is checked. The
 * third box starts checked.
 */
#include "DlgFindTable.h"

#include "HallFormat.h"
#include "HallText.h"
#include "RoomDialogControls.h"

#include "controls/KitResources.h"

using namespace roomdialogs;

DlgFindTable::DlgFindTable(CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("查找桌子"), COD::kTemplateEmptyPopup, parent, theme) {}

DlgFindTable::~DlgFindTable() {
    if (m_hWnd) DestroyWindow();
}

LRESULT DlgFindTable::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Each entry holds a box's id, its y in the dialog and its label. WM_CREATE places the check
    // box at that y and WM_PAINT draws the label at the same y, so the two stay level.
    static const struct {
        UINT id;
        int y;
        const char* text;
    } kBoxes[4] = {{kIdOne, 46, "只有一个空位的桌台"},
                   {kIdTwo, 74, "有二个空位的桌台"},
                   {kIdNotEmpty, 102, "非空桌的座位"},
                   {kIdEmpty, 130, "空桌的座位"}};
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        // Clearing WS_EX_APPWINDOW keeps the popup from getting a taskbar button of its own.
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        const DWORD theme = GetThemeColor();
        if (!m_font.CreateFontW()) return -1;
        for (int i = 0; i < 4; ++i)
            if (!m_checks[i].LoadButton("common\\check.bmp", 32, kBoxes[i].y, this, kBoxes[i].id, theme, kKey, 1))
                return -1;
        if (!MakeButton(m_search, "查找", 224, 52, this, kIdSearch, theme) ||
            !MakeButton(m_cancel, "取消", 224, 84, this, kIdCancel, theme))
            return -1;
        FitWindow(this, 311, 183);
        SetDefaultButton(kIdSearch);
        return 0;
    }
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        // The box is checked only after the base class has handled the init. Index 2 is "a free
        // seat at a table with users", so that is what the dialog offers by default.
        m_checks[2].SetCheck(1);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        for (const auto& b : kBoxes) m_font.DrawTextW(&dc, HallGbk(b.text), 52, UINT(b.y), kBlack);
        return 0;
    }
    case WM_COMMAND:
        // Search and cancel clicks stop here; every other command goes on to the base class.
        if (OkOrCancel(this, wParam, kIdSearch, kIdCancel, [this] { OnSearch(); })) return 0;
        break;
    default: break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

void DlgFindTable::OnSearch() {
    // The boxes are scanned in kBoxes order, so if several are checked the lowest index wins. The
    // index is cast straight to the enum, whose values 0 to 3 follow that same order.
    for (int i = 0; i < 4; ++i) {
        if (m_checks[i].IsChecked()) {
            m_option = static_cast<__FINDTABLE_OPTION_>(i);
            EndDialog(IDOK);
            return;
        }
    }
    EndDialog(IDCANCEL);
}
