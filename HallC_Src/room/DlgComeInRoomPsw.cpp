/*
 * Builds the table-password prompt on WM_CREATE, centers it and focuses its edit on WM_INITDIALOG,
 * and on OK keeps the typed text only when it fits the room's field. Cancel closes it with nothing
 * kept, so GetRoomPassword then returns empty.
 */
#include "DlgComeInRoomPsw.h"

#include "HallFormat.h"
#include "HallText.h"
#include "RoomDialogControls.h"

#include "controls/KitResources.h"

#include <string>
#include <utility>

using namespace roomdialogs;

DlgComeInRoomPsw::DlgComeInRoomPsw(CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("房间锁"), COD::kTemplateEmptyPopup, parent, theme) {}

DlgComeInRoomPsw::~DlgComeInRoomPsw() {
    // The window may still exist when the object goes, for instance after an early return;
    // destroying it here takes its controls and the edit's text with it.
    if (m_hWnd) DestroyWindow();
}

LRESULT DlgComeInRoomPsw::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        // The base dialog must be created first; returning -1 here, or for any control that fails
        // below, aborts the window's creation.
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        const DWORD theme = GetThemeColor();
        if (!m_font.CreateFontW()) return -1;
        // A password edit: its text stays out of the window record and
        // leaves nothing behind when the dialog goes.
        if (!MakeEdit(m_edit, ES_PASSWORD, CRect(144, 63, 204, 79), this, kIdPassword, theme)) return -1;
        if (!MakeButton(m_ok, "确定", 70, 110, this, kIdOk, theme) ||
            !MakeButton(m_cancel, "取消", 165, 110, this, kIdCancel, theme))
            return -1;
        FitWindow(this, 280, 155);
        SetDefaultButton(kIdOk);
        return 0;
    }
    case WM_INITDIALOG:
        CODDialog::WindowProc(message, wParam, lParam);
        CenterWindow();
        m_edit.SetFocus();
        // FALSE keeps the focus just given to the edit instead of letting the dialog choose its
        // own first control.
        return FALSE;
    case WM_PAINT: {
        CPaintDC dc(this);
        // The prompt is painted, not a control: at 44,67 it sits to the left of the edit, which
        // starts at x 144.
        m_font.DrawTextW(&dc, HallGbk("请输入房间密码："), 44, 67, kBlack);
        return 0;
    }
    case WM_COMMAND:
        if (OkOrCancel(this, wParam, kIdOk, kIdCancel, [this] { OnBtnOK(); })) return 0;
        break;
    default: break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

void DlgComeInRoomPsw::OnBtnOK() {
    platform::SecretText text = SecretItemText(m_edit);
    // Empty or too long: the dialog stays open.
    if (text.empty() || text.size() > PASSWORD_MAX) return;
    m_password = std::move(text);
    EndDialog(IDOK);
}
