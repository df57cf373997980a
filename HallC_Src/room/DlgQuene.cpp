/*
 * Builds the waiting box of a queue room: a picture, a welcome line naming the game, a wait
 * message and two buttons. Neither button closes the box. Each one, like the close button, posts
 * WM_ROOM_QUEUEMSG with QUEUE_LEAVE or QUEUE_LEAVE_ROOM to the hall window it gets from the
 * GameCreator. Every path goes through m_pCreator, which may be null; in that case the text shows
 * no game name and nothing is posted.
 */
#include "DlgQuene.h"

#include "GameCreator.h"
#include "GameServerClient.h"
#include "HallFormat.h"
#include "HallMessages.h"
#include "HallText.h"
#include "RoomDialogControls.h"
#include "WndGameHall.h"

#include "controls/KitResources.h"

#include <cstring>
#include <string>

using namespace roomdialogs;

DlgQuene::DlgQuene(GameCreator* creator, CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("排队信息框"), COD::kTemplateEmptyPopup, parent, theme), m_pCreator(creator) {}

DlgQuene::~DlgQuene() {
    if (m_hWnd) DestroyWindow();
}

// Creates the box modeless from the empty popup template. It returns false when CDialog::Create
// fails.
bool DlgQuene::Create(CWnd* parent) { return CDialog::Create(COD::kTemplateEmptyPopup, parent) != FALSE; }

NetCore2::GameServerClient* DlgQuene::GetClient() const {
    return m_pCreator ? m_pCreator->GetGameServerClient() : nullptr;
}

// The welcome text is rebuilt on every paint, so invalidating is all a refresh needs. Before the
// window exists the call does nothing.
void DlgQuene::RefreshQueneInfo() {
    if (m_hWnd) Invalidate();
}

// The request is posted, so the hall handles it after this handler has returned. It is dropped
// when there is no creator, no hall window, or the hall has no window handle.
void DlgQuene::PostToRoom(WPARAM code) {
    WndGameHall* room = m_pCreator ? m_pCreator->GetWndHall() : nullptr;
    if (room && room->GetSafeHwnd()) room->PostMessage(WM_ROOM_QUEUEMSG, code, 0);
}

void DlgQuene::OnBtnClose() { PostToRoom(QUEUE_LEAVE); }

LRESULT DlgQuene::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        const DWORD theme = GetThemeColor();
        if (!m_picture.Init("hall\\room\\quene.bmp", kKey)) return -1;
        // A creation failure returns -1, which makes the window creation fail.
        if (!m_font.CreateFontW(HallGbk("宋体"), 18, false, 0)) return -1;
        if (!MakeButton(m_leaveQueue, "取消排队", 116, 110, this, kIdLeaveQueue, theme) ||
            !MakeButton(m_leaveRoom, "离开房间", 211, 110, this, kIdLeaveRoom, theme))
            return -1;
        FitWindow(this, 390, 148);
        return 0;
    }
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_picture.Draw(&dc, 23, 40);
        // The name is cut at the size of szGameName, so a name that fills the field without a
        // terminating zero still ends inside it.
        const char* game = m_pCreator ? m_pCreator->GetParam().szGameName : "";
        const std::string text = std::string(HallGbk("欢迎进入")) + std::string(game, strnlen(game, sizeof(GameCreator::_Param::szGameName))) +
                                 HallGbk("排队服务器");
        m_font.DrawTextW(&dc, text.c_str(), 100, 40, 0x424242);
        m_font.DrawTextW(&dc, HallGbk("系统正在为您分配桌子，请稍等..."), 100, 70, 0x0000FF);
        return 0;
    }
    case WM_COMMAND:
        // Only button clicks are handled here; other notifications go to the base class.
        if (HIWORD(wParam) != BN_CLICKED) break;
        if (LOWORD(wParam) == kIdLeaveQueue) {
            PostToRoom(QUEUE_LEAVE);
            return 0;
        }
        if (LOWORD(wParam) == kIdLeaveRoom) {
            PostToRoom(QUEUE_LEAVE_ROOM);
            return 0;
        }
        break;
    default: break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
