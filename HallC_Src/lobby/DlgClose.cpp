/*
 * Asks what closing the lobby should do, with the farewell page in a web pane above four buttons.
 * The three action buttons store their choice in m_option and end with IDOK. Cancel ends with
 * IDCANCEL and leaves m_option at CLOSE_HALL, so a caller has to check the result before reading
 * GetOpClose.
 */
#include "DlgClose.h"

#include "HallFormat.h"
#include "HallText.h"

#include "controls/KitResources.h"

namespace {

// The buttons' pictures are keyed on magenta.
constexpr DWORD kKey = 0xFF00FF;

}  // namespace

DlgClose::DlgClose(CWnd* parent, DWORD theme, const char* url)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk(":::关闭"), COD::kTemplateEmptyPopup, parent, theme), m_url(url ? url : "") {}

DlgClose::~DlgClose() {
    if (m_hWnd) DestroyWindow();
}

LRESULT DlgClose::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        m_font.CreateFontW();
        // The pane starts 12 pixels below the title bar picture, 277 wide and 278 high.
        const int top = GetTitleBitmap().GetBitmapH() + 12;
        if (!m_pane.Create(this, kIdPane, CRect(12, top, 12 + 277, top + 278), true, u"WebLuckyDraw")) return -1;
        m_pane.Navigate(m_url);
        // The last field is the visibility passed to LoadButton: the room button is created
        // hidden, for a caller with a room open to show through GetCloseRoomButton.
        const struct {
            UINT id;
            int x;
            const char* text;
            int visible;
        } buttons[4] = {{kIdCloseHall, 30, "关闭大厅", 1},
                        {kIdCloseRoom, 90, "关闭房间", 0},
                        {kIdSwitchAccount, 118, "切换帐号", 1},
                        {kIdCancel, 210, "取  消", 1}};
        for (int i = 0; i < 4; ++i) {
            if (!m_buttons[i].LoadButton("common\\button.bmp", buttons[i].x, 340, this, buttons[i].id, GetThemeColor(),
                                         kKey, buttons[i].visible))
                return -1;
            m_buttons[i].SetBtnText(HallGbk(buttons[i].text));
        }
        FitWindow(this, 300, 380);
        // Cancel is the default button, so the default action closes nothing.
        SetDefaultButton(kIdCancel);
        return 0;
    }
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_font.DrawTextW(&dc, HallGbk("请选择您要做的操作？"), 96, 320, 0);
        return 0;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case kIdCloseHall: m_option = CLOSE_HALL; EndDialog(IDOK); return 0;
        case kIdCloseRoom: m_option = CLOSE_ROOM; EndDialog(IDOK); return 0;
        case kIdSwitchAccount: m_option = SWITCH_ACCOUNT; EndDialog(IDOK); return 0;
        case kIdCancel: EndDialog(IDCANCEL); return 0;
        default: break;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
