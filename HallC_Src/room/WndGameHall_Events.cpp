// The room window's dispatch of the clients' events (WM_ROOM_CLIENTMSG):
// each event's row in the one table (ClientEventTable.h) names the room's
// handler, and says whether the event then goes on to the in-game frame
// (WM_GAME_CLIENTMSG, posted as ClientEventPost.h says). The handlers stand in files by topic:
// WndGameHall_Session.cpp (the connection and the login), _Seats.cpp
// (seats, tables, invitations, the queue), _Users.cpp, _Chat.cpp and
// _Props.cpp (props, bank and e-pay).
//
// Every handler runs on the window's thread. Fields of the client's user
// records are read inside a UserTableLock, which is never held across a box
// or a message sent to another window. Boxes shown by a handler run a
// message loop inside it: the frame defers a module release while the room
// IsBusy, and every value read before a box is read again after it.
#include "WndGameHall.h"

#include "ClientEventPost.h"
#include "ClientEventTable.h"

LRESULT WndGameHall::OnClientMsg(WPARAM event, LPARAM value) {
    const ClientEventRow* row = FindClientEvent(event);
    // An event of no row goes on as it came; so does every event that needs
    // the client while there is none (before the first connect), since the
    // room has nothing to act on.
    Onward onward = Onward::kGoesOn;
    if (row && (row->needs == RoomNeeds::kNothing || GetClient())) {
        if (row->room) onward = (this->*row->room)(event, value);
        if (row->toFrame == ToFrame::kNo) onward = Onward::kStops;
    }
    if (onward == Onward::kStops) return 0;
    if (HWND frame = m_parts->GetGameFrameWindow()) PostClientEvent(frame, WM_GAME_CLIENTMSG, event, value, row);
    return 0;
}
