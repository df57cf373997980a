// The lobby's window messages: those of the lobby frame, its panes,
// session and dialogs, of the room window, its panes, the in-game frame,
// the chat panels and the room's dialogs. One table and one name for each
// number, so no two windows pick the same number. (The kit's theme message
// is the kit's own, in controls/CODBitmap.h.)
#pragma once

#include "platform/Windows.h"

// The lobby frame. From the user's other programs (registered at start-up,
// see HallApp): the updater's install notice, and from the web control
// (wParam 1) a login waiting in the hand-over file.
constexpr UINT WM_HALL_INSTALLMSG = WM_USER + 17;
constexpr UINT WM_HALL_AUTOLOGIN = WM_USER + 18;
// The session's steps and the main and balance servers' client events.
constexpr UINT WM_HALL_STATEMSG = WM_USER + 201;
constexpr UINT WM_HALL_CLIENTMSG = WM_USER + 202;
constexpr UINT WM_HALL_BSCLIENTMSG = WM_USER + 226;
// A connect worker's result: wParam HALL_CONNECT_BS or HALL_CONNECT_MS,
// lParam 1 connected, 0 failed.
constexpr UINT WM_HALL_CONNECTDONE = WM_USER + 227;
// The main pane's requests and buttons (WndMain).
constexpr UINT WM_HALL_WNDMAINMSG = WM_USER + 203;
// Notices of a game module (wParam the notice code).
constexpr UINT WM_HALL_GAMEMODULEMSG = WM_USER + 205;
// The tray icon's mouse messages.
constexpr UINT WM_HALL_TRAYMSG = WM_USER + 217;
// The colour picker's chosen colour (ColorPickerPopup).
constexpr UINT WM_HALL_COLORPICKERMSG = WM_USER + 219;
// The download dialog's steps.
constexpr UINT WM_HALL_DOWNLOAD = WM_USER + 230;

// The game tree to the main pane (WndMain_TreeCtrl).
constexpr UINT WM_TREEMAIN_MSG = WM_USER + 204;

// From the on-screen keyboard to its owner: wParam 0 types the character
// in lParam, 1 deletes the last character, 2 logs in.
constexpr UINT WM_HALL_SOFTKEYBOARD = WM_USER + 216;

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
