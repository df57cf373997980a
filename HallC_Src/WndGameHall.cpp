/*
 * Counts how deeply the room window's handlers are nested, for IsBusy, and answers a leave-room
 * message by asking the parent frame to release the module.
 */
#include "WndGameHall.h"

LRESULT WndGameHall::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_handlerDepth);
    if (message == WM_ROOM_HALLVIEWMSG && wParam == ROOM_HALLVIEW_LEAVE) {
        OnLeaveRoom();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void WndGameHall::OnLeaveRoom() {
    HWND frame = ::GetParent(m_hWnd);
    // Posted rather than sent, so the frame handles the release from its message queue and not
    // inside this handler.
    if (frame)
        ::PostMessageW(frame, WM_HALL_GAMEMODULEMSG, HALL_MODULE_RELEASE, reinterpret_cast<LPARAM>(m_pCreator));
}
