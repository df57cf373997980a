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
// The main pane's requests and buttons (WndMain): wParam a MainPaneRequest.
constexpr UINT WM_HALL_WNDMAINMSG = WM_USER + 203;
enum MainPaneRequest : WPARAM {
    MAINPANE_LOGIN = 0,         // show the login dialog
    MAINPANE_ENTER_GAME = 1,    // enter the game chosen in the tree
    MAINPANE_UPDATE_GAME = 2,   // fetch the chosen game's newest version (lParam 1: the shared module's)
    MAINPANE_COLOR_THEME = 3,   // open the colour picker
    MAINPANE_ACCOUNT_BIND = 4,  // bind the account to this machine, or release the binding
    MAINPANE_HISTORY = 5,       // show the user's message history
};
// Notices of a game module (wParam the notice code).
constexpr UINT WM_HALL_GAMEMODULEMSG = WM_USER + 205;
// The tray icon's mouse messages.
constexpr UINT WM_HALL_TRAYMSG = WM_USER + 217;
// The colour picker's chosen colour (ColorPickerPopup).
constexpr UINT WM_HALL_COLORPICKERMSG = WM_USER + 219;
// The download dialog's steps.
constexpr UINT WM_HALL_DOWNLOAD = WM_USER + 230;
// A connecting thread's question for the proxy credentials dialog, to the
// dialog's hidden window on the user-interface thread (CAuthDlg).
constexpr UINT WM_HALL_AUTHPROMPT = WM_USER + 232;

// The game tree to the main pane (WndMain_TreeCtrl): wParam a TreeMainRequest.
constexpr UINT WM_TREEMAIN_MSG = WM_USER + 204;
enum TreeMainRequest : WPARAM {
    TREEMAIN_ENTER_GAME = 0,    // enter the current game
    TREEMAIN_UPDATE_GAME = 1,   // download its newest version (lParam 1: the shared module's)
    TREEMAIN_NAVIGATE = 2,      // show the selected item's page
};

// From the on-screen keyboard to its owner: wParam a SoftKeyboardAction.
constexpr UINT WM_HALL_SOFTKEYBOARD = WM_USER + 216;
enum SoftKeyboardAction : WPARAM {
    SOFTKEY_TYPE = 0,    // types the character in lParam
    SOFTKEY_DELETE = 1,  // deletes the last character
    SOFTKEY_LOGIN = 2,   // logs in
};

// The room window.
constexpr UINT WM_ROOM_CLIENTMSG = WM_USER + 206;      // game-server client events
constexpr UINT WM_ROOM_STATEMSG = WM_USER + 207;       // the room's own state steps
constexpr UINT WM_ROOM_USERLISTMSG = WM_USER + 208;    // user list commands
constexpr UINT WM_ROOM_HALLVIEWMSG = WM_USER + 209;    // top view and grid commands (RoomHallViewCommand)
constexpr UINT WM_ROOM_CHATWNDMSG = WM_USER + 210;     // chat panel codes to its parent
constexpr UINT WM_ROOM_VIEWSTATEMSG = WM_USER + 211;   // grid state changes
constexpr UINT WM_ROOM_RIGHTFRAMEMSG = WM_USER + 212;  // right frame commands
constexpr UINT WM_ROOM_PROPINFOMSG = WM_USER + 222;    // prop information
constexpr UINT WM_ROOM_RECHARGEMSG = WM_USER + 223;    // recharge dialog steps
constexpr UINT WM_ROOM_STRONGBOXMSG = WM_USER + 224;   // strong box dialog
constexpr UINT WM_ROOM_QUEUEMSG = WM_USER + 225;       // queue dialog buttons

// WM_ROOM_HALLVIEWMSG's commands: from the table grid's clicks and menus
// (lParam (table << 16) | seat for the seat, else the GS_UserData* under the
// menu), from the top view's buttons, and passed on by the in-game frame and
// the lobby frame.
enum RoomHallViewCommand : WPARAM {
    ROOM_HALLVIEW_SIT = 1,         // take or watch the seat
    ROOM_HALLVIEW_FRIEND = 2,
    ROOM_HALLVIEW_ENEMY = 3,
    ROOM_HALLVIEW_INVITE = 4,
    ROOM_HALLVIEW_PRIVATECHAT = 5,
    ROOM_HALLVIEW_WATCH = 6,
    ROOM_HALLVIEW_COPYNAME = 7,
    ROOM_HALLVIEW_GM_KICK = 8,     // 8-12 for game masters only
    ROOM_HALLVIEW_GM_CUT = 9,
    ROOM_HALLVIEW_GM_MUTE = 10,
    ROOM_HALLVIEW_GM_ENDGAME = 11,
    ROOM_HALLVIEW_GM_FREEZE = 12,
    ROOM_HALLVIEW_LEAVE = 48,      // leave the room
    ROOM_HALLVIEW_STRONGBOX = 49,  // the bank
    ROOM_HALLVIEW_CONFIG = 50,     // the view's settings changed: private-chat refusals
    ROOM_HALLVIEW_QUEUE = 51,      // join the queue
    ROOM_HALLVIEW_EXCHANGE = 52,   // silver for game coins
};

// The in-game frame and the game window: client events forwarded by the room.
constexpr UINT WM_GAME_CLIENTMSG = WM_USER + 213;
// The room's own event among them: a system text of the room (lParam the
// text, an owned copy: see PostedTexts.h).
constexpr WPARAM ROOM_GAME_SYSTEXT = 0x40040040;

// Chat pickers to their panel.
constexpr UINT WM_CHAT_FACEMSG = WM_USER + 214;
constexpr UINT WM_CHAT_ACTIONMSG = WM_USER + 215;

// Avatar downloads finished (wParam the downloader's code, lParam the task id).
constexpr UINT WM_AVATAR_DOWNLOADMSG = WM_USER + 218;
// A user's picture decoded off the window thread (AvatarLoader): wParam the
// key it was asked for under, lParam the request's number.
constexpr UINT WM_AVATAR_DECODEDMSG = WM_USER + 231;
