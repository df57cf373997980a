// The protocol library's shared numbers: main ids of the conversations,
// lobby event codes (wParam of every posted notification) and results.
//
// Event code = group << 16 | event. Groups: 0x0001 server list, 0x0002
// game-master channel, 0x4003 main server, 0x4004 game server (the main-server
// client posts two of them), 0x4005 user center. The transport's own events
// 1, 2 and 3 reach the same window with the same message number.
#pragma once

#include "Base/ZType.h"
#include "platform/Types.h"

namespace NetCore2 {

// Main ids (byte 2 of the head, bits 2-7) by conversation.
enum : uint8 {
    MAINID_MAINSERVER = 3,
    MAINID_GAMESERVER = 4,
    MAINID_GMMODULE = 5,
    MAINID_USERCENTER = 6,
    MAINID_SERVERLIST = 7,
    MAINID_PROP = 8,
};

// Results of request operations: ZOK when the message was handed to the
// connection; VARNICK_E_INVALIDARG (logged) when an argument does not fit
// its wire field, in which case nothing is sent.
constexpr int32 VARNICK_E_INVALIDARG = static_cast<int32>(0x80070057u);

// Server-list events (group 0x0001).
enum : WPARAM {
    EV_SLS_SERVERLIST_DONE = 0x00010010,   // one SLS_MSG_SERVERLIST read; lParam 0
    EV_SLS_SERVER_ADDED = 0x00010011,      // lParam the stored ServerData*
    EV_SLS_SERVER_DELETED = 0x00010012,    // lParam the node id
    EV_SLS_DIRLIST_END = 0x00010013,       // lParam 0
    EV_SLS_USERS_CHANGED = 0x00010014,     // list-server side; lParam the ServerData*
    EV_SLS_SERVERTYPEDIY_END = 0x00010015,
    EV_SLS_SERVERDIY_END = 0x00010016,
    EV_SLS_GAMEUPDATEINFO_END = 0x00010017,
    EV_SLS_PROPINFOLIST_END = 0x00010018,
};

// Game-master channel events (group 0x0002), lParam 0.
enum : WPARAM {
    EV_GM_MESSAGE = 0x00020002,
    EV_GM_NOTIFY = 0x00020003,
    EV_GM_EMPTY = 0x00020005,
};

// Main-server events (group 0x4003, and two of group 0x4004).
enum : WPARAM {
    EV_MS_VEROK = 0x40030000,         // version accepted
    EV_MS_REGREFUSED = 0x40030001,    // lParam the client's registration-refusal text
    EV_MS_LOGINREFUSED = 0x40030002,  // lParam the client's login-refusal text
    EV_MS_USERDATA = 0x40030003,      // lParam 0, or the u32 at offset 60 (2.0/2.9 forms)
    EV_MS_LISTOK = 0x40030004,        // the server tree is complete
    EV_MS_CUT = 0x40030005,           // the connection ended
    EV_MS_CANTREG = 0x40030007,
    EV_MS_CUTUSER = 0x40030008,       // the server cut the user; text in GetCutText
    EV_MS_BINDTOGGLED = 0x40030009,   // lParam my user id
    EV_MS_BINDREFUSED = 0x40030010,   // lParam the client's binding-refusal text
    EV_MS_NEWVER = 0x4004001A,        // a newer lobby; text in GetNewVer
    EV_MS_GSUSERS = 0x40040022,       // user counts of game servers updated
};

// User-center events (group 0x4005), lParam 0.
enum : WPARAM {
    EV_UCS_SERVERADDR = 0x40050000,
    EV_UCS_CUT = 0x40050001,
};

}  // namespace NetCore2
