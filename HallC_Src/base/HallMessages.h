// Window messages between the room window, its panes, the in-game frame,
// the chat panels and the room's dialogs, and the lobby frame's message for
// game modules. One table, so no two windows pick the same number.
#pragma once

#include "platform/Windows.h"

// The lobby frame: notices of a game module (wParam the notice code).
constexpr UINT WM_HALL_GAMEMODULEMSG = WM_USER + 205;

// The room window.
constexpr UINT WM_ROOM_CLIENTMSG = WM_USER + 206;      // game-server client events
constexpr UINT WM_ROOM_STATEMSG = WM_USER + 207;       // the room's own state steps
constexpr UINT WM_ROOM_USERLISTMSG = WM_USER + 208;    // user list commands
constexpr UINT WM_ROOM_HALLVIEWMSG = WM_USER + 209;    // top view and grid commands
constexpr UINT WM_ROOM_CHATWNDMSG = WM_USER + 210;     // chat panel codes to its parent
constexpr UINT WM_ROOM_VIEWSTATEMSG = WM_USER + 211;   // grid state changes
constexpr UINT WM_ROOM_RIGHTFRAMEMSG = WM_USER + 212;  // right frame commands
constexpr UINT WM_ROOM_PROPINFOMSG = WM_USER + 222;    // prop information
constexpr UINT WM_ROOM_RECHARGEMSG = WM_USER + 223;    // recharge dialog steps
constexpr UINT WM_ROOM_STRONGBOXMSG = WM_USER + 224;   // strong box dialog
constexpr UINT WM_ROOM_QUEUEMSG = WM_USER + 225;       // queue dialog buttons

// The in-game frame and the game window: client events forwarded by the room.
constexpr UINT WM_GAME_CLIENTMSG = WM_USER + 213;

// Chat pickers to their panel.
constexpr UINT WM_CHAT_FACEMSG = WM_USER + 214;
constexpr UINT WM_CHAT_ACTIONMSG = WM_USER + 215;

// Avatar downloads finished (wParam the downloader's code, lParam the task id).
constexpr UINT WM_AVATAR_DOWNLOADMSG = WM_USER + 218;
