// The room window of a running game module, as far as the lobby frame
// meets it: the frame creates its window as the module's tab, posts it
// "leave the room" (WM_ROOM_HALLVIEWMSG 48) when the lobby closes, and
// releases the module when the room answers with module notice 1. The room
// client fills in the rest (tables, users, chat).
#pragma once

#include "platform/classlib/ClassLib.h"

class GameCreator;

// Messages of the room window.
constexpr UINT WM_ROOM_STATEMSG = WM_USER + 207;
constexpr UINT WM_ROOM_HALLVIEWMSG = WM_USER + 209;
// Notices of a game module to the lobby frame (wParam 1-9, lParam as each notice says).
constexpr UINT WM_HALL_GAMEMODULEMSG = WM_USER + 205;

// wParam of WM_ROOM_HALLVIEWMSG: the user leaves the room.
constexpr WPARAM ROOM_HALLVIEW_LEAVE = 48;
// wParam of WM_HALL_GAMEMODULEMSG: the room asks to be released (lParam its GameCreator*).
constexpr WPARAM HALL_MODULE_RELEASE = 1;

class WndGameHall : public CWnd {
public:
    explicit WndGameHall(GameCreator* creator) : m_pCreator(creator) {}
    ~WndGameHall() override = default;

    GameCreator* GetCreator() const { return m_pCreator; }
    // True while one of the window's handlers runs: the frame must not
    // release the module (and so delete this object) under it.
    bool IsBusy() const { return m_handlerDepth > 0; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Leave the room: the base has nothing to close and asks the frame to
    // release the module at once.
    virtual void OnLeaveRoom();

private:
    GameCreator* m_pCreator;
    int m_handlerDepth = 0;
};
