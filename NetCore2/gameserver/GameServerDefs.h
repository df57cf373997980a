// The game-server conversation's numbers (main id 4): assistant ids of the
// requests and messages, and the lobby events (group 0x4004) that the
// game-server client and its room session post to the room window.
#pragma once

#include "Base/ZType.h"
#include "platform/Types.h"

namespace NetCore2 {

// Requests (client to server).
enum : uint8 {
    GS_REQ_LOGIN = 1,
    GS_REQ_COMEINROOM = 2,
    GS_REQ_CHAT = 3,
    GS_REQ_CONFIG = 4,
    GS_REQ_COMEINROOM_PSW = 5,
    GS_REQ_COMEINROOM_TAKEN = 6,
    GS_REQ_CUTUSER = 7,
    GS_REQ_KICKUSER = 8,
    GS_REQ_JINYAN = 9,
    GS_REQ_ENDGAME = 10,
    GS_REQ_GMMSG = 11,
    GS_REQ_GMMSG_ROOM = 12,
    GS_REQ_CHATVOICE = 13,
    GS_REQ_INVITE = 14,
    GS_REQ_REQUESTGAME = 15,
    GS_REQ_CONFIG29 = 18,
    GS_REQ_ERROR = 61,
    GS_REQ_COMEINROOM_PSW_TAKEN = 62,
    GS_REQ_FREEZEACCOUNT = 63,
    GS_REQ_QUENE = 65,
    GS_REQ_KEEPALIVE = 82,
    GS_REQ_REQUESTGAMEEND = 84,
    GS_REQ_AGREEGAMEEND = 85,
    GS_REQ_NOTAGREEGAMEEND = 86,
    GS_REQ_ADDFRIEND = 89,
    GS_REQ_DELFRIEND = 90,
    GS_REQ_ADDENEMY = 91,
    GS_REQ_DELENEMY = 92,
    GS_REQ_ALLOWWATCHER = 93,
    GS_REQ_LOGINEX = 94,
    GS_REQ_IAMREADY = 96,
    GS_REQ_LEFTROOM = 97,
    GS_REQ_ROOMCHAT = 98,
    GS_REQ_QUENECONFIRM = 103,
    GS_REQ_LOGINEX29 = 107,
    GS_REQ_SHIFTPRESENTPROP = 115,
    GS_REQ_PRIVATECHAT = 128,
};

// Messages (server to client).
enum : uint8 {
    GS_HALL_LOGIN_OK = 16,
    GS_HALL_USERLIST = 17,
    GS_HALL_USERCOMEIN = 20,
    GS_HALL_USERCOMEINROOM = 21,
    GS_HALL_COMEINROOM_FAIL = 22,
    GS_HALL_USERREADY = 23,
    GS_HALL_USERLEFTROOM = 24,
    GS_HALL_USERCHAT = 25,
    GS_HALL_USERLEFT = 26,
    GS_HALL_UPDATEEMONEY = 27,
    GS_HALL_GAMEEND = 28,
    GS_HALL_USERCOMEINROOM_PSW = 29,
    GS_HALL_ROOMLOCK = 30,
    GS_HALL_CUTDATA = 31,
    GS_HALL_USERCUT = 32,
    GS_HALL_CUTUSERRETURN = 33,
    GS_HALL_YOULEFTROOM = 34,
    GS_HALL_YOULEFTROOM_SCORE = 35,
    GS_HALL_WATCHERCOMEIN = 36,
    GS_HALL_NOCHAT = 37,
    GS_HALL_GM_REMIND = 38,
    GS_HALL_USERCHATVOICE = 39,
    GS_HALL_SYSMSG = 40,
    GS_HALL_GAMEPOINT = 41,
    GS_HALL_LOGIN_FAIL = 42,
    GS_HALL_USERINVITE = 43,
    GS_HALL_FULL = 44,
    GS_HALL_YOURROOMID = 45,
    GS_HALL_GMNOTLOGIN = 47,
    GS_HALL_CUTUSERLOGIN = 48,
    GS_HALL_NEWFRIENDROOM_F = 49,
    GS_HALL_REQUEST_NULL = 50,
    GS_HALL_USERREQUESTGAMEEND = 51,
    GS_HALL_USERNOTAGREEGAMEEND = 52,
    GS_HALL_USERAGREEGAMEEND = 53,
    GS_HALL_ROOMMASTER = 54,
    GS_HALL_YOUAREROOMMASTER = 55,
    GS_HALL_USERLIST21 = 56,
    GS_HALL_CUTMSG = 57,
    GS_HALL_GAMEBEGIN = 58,
    GS_HALL_GSLOGINMSG = 60,
    GS_HINT_MSG = 64,
    GS_Hall_QueneResult = 66,
    GS_Hall_QueneUsers = 67,
    GS_HALL_YOURGAMEDATA20 = 72,
    GS_HALL_SERVERINFO20 = 73,
    GS_HALL_LOGIN_LOCK_MSG = 74,
    GS_HALL_UPDATE_SCOREEMONEY = 75,
    GS_HALL_YOURGAMEDATA21 = 76,
    GS_HALL_USERCOMEIN21 = 77,
    GS_HALL_UPDATE_EXPERIENCE = 78,
    GS_HALL_COMEINROOM_FAIL21 = 79,
    GS_HALL_YOURNETSPEED = 83,
    GS_HALL_YOULEFTROOM_SCORE21 = 88,
    GS_HALL_PLAYINGROOMLIST = 95,
    GS_Room_GameFee = 99,
    GS_Room_OnlineFee = 100,
    GS_Room_BaseMoney = 101,
    GS_Room_ExperienceChange = 102,
    GS_Hall_QueneConfirm = 103,
    GS_HALL_YOULEFTQUENEROOM = 104,
    GS_HALL_UPDATE_CHARMS = 105,
    GS_HALL_SERVERINFO21 = 106,
    GS_ROOM_USERCHAT = 112,
    GS_ROOM_RULE = 113,
    GS_Room_Bonus = 114,
    GS_Room_PresentProp = 115,
    GS_Hall_QueneUsers21 = 116,
    GS_PRIVATE_CHAT = 128,
};

// Game-server events (wParam). "record" is a GS_UserData* into the client's
// user table; such records are never freed while the client lives and are
// reused only long after every event naming them was handled (see
// GSC_UserDataManage), so a posted pointer may be read when its event is
// handled (a user who left keeps the data it had).
enum : WPARAM {
    EV_GS_LOGIN_OK = 0x40040000,
    EV_GS_CUT = 0x40040001,
    EV_GS_USERCOMEIN = 0x40040002,        // record, or 0
    EV_GS_USERLIST_DONE = 0x40040003,
    EV_GS_SEAT_FAIL = 0x40040004,         // reason byte, or 0
    EV_GS_I_ENTERED_ROOM = 0x40040005,
    EV_GS_USER_ENTERED_ROOM = 0x40040006, // record
    EV_GS_SEAT_NOT_APPLIED = 0x40040007,
    EV_GS_I_READY = 0x40040008,
    EV_GS_USER_READY = 0x40040009,        // record
    EV_GS_MYROOM_USER_READY = 0x4004000A, // record
    EV_GS_USER_ENTERED_MYROOM = 0x4004000B, // record
    // The server's cut notice (text by GameServerClient::GetCutMsg); the
    // window shows it. lParam 0.
    EV_GS_CUTMSG = 0x4004000C,
    EV_GS_USER_LEFT_ROOM = 0x4004000D,    // record
    EV_GS_USER_LEFT_MYROOM = 0x4004000E,  // record
    EV_GS_HALLCHAT = 0x4004000F,
    EV_GS_ROOMCHAT = 0x40040010,
    EV_GS_USER_LEFT_SERVER = 0x40040011,  // the record (kept with its last data)
    EV_GS_MONEY_CHANGED = 0x40040012,     // record
    EV_GS_I_LEFT_ROOM = 0x40040014,       // former room, or 0
    EV_GS_I_LEFT_ROOM_SCORE = 0x40040015, // former room
    EV_GS_NOCHAT = 0x40040016,
    EV_GS_GM_REMIND = 0x40040017,
    EV_GS_CHATVOICE = 0x40040018,         // seat in bits 0-7, voice in bits 8-15
    EV_GS_LOGIN_FAIL = 0x40040019,        // reason byte
    EV_GS_INVITE = 0x4004001B,            // the inviter's record
    EV_GS_SERVERINFO = 0x4004001C,
    EV_GS_MYGAMEDATA = 0x4004001D,
    EV_GS_GAMEPOINT = 0x4004001E,
    EV_GS_FULL = 0x4004001F,
    EV_GS_MYROOMID = 0x40040020,          // room bits 0-15, seat bits 16-23
    EV_GS_GMNOTLOGIN = 0x40040021,
    EV_GS_NEWFRIENDROOM_FAIL = 0x40040023,
    EV_GS_NETSPEED = 0x40040024,
    EV_GS_REQUESTGAMEEND = 0x40040025,    // byte
    EV_GS_AGREEGAMEEND = 0x40040026,
    EV_GS_NOTAGREEGAMEEND = 0x40040027,
    EV_GS_ROOMMASTER = 0x40040028,
    EV_GS_PRIVATECHAT = 0x40040029,
    EV_GS_GAMEEND = 0x4004002A,           // room
    EV_GS_GAMEBEGIN = 0x4004002B,         // room
    EV_GS_USERCUT = 0x4004002C,           // record, or 0
    EV_GS_CUTUSERLOGIN = 0x4004002D,      // record, or 0
    EV_GS_ROOM_CHANGED = 0x4004002E,      // room
    EV_GS_BONUS = 0x4004002F,             // kind
    EV_GS_QUEUE_USERS = 0x40040030,       // byte
    EV_GS_LOGIN_LOCK = 0x40040031,        // u32
    EV_GS_GAMEFEE = 0x40040032,           // u32
    EV_GS_MY_EXPERIENCE = 0x40040033,
    EV_GS_ONLINEFEE = 0x40040034,         // u32
    EV_GS_LOGININFO = 0x40040035,
    EV_GS_QUEUE_RESULT = 0x40040036,
    EV_GS_SEAT_FAIL21 = 0x40040037,       // byte << 16 | byte
    EV_GS_HINT = 0x40040038,              // pointer to the client's hint text
    EV_GS_QUEUE_CONFIRM = 0x40040039,
    EV_GS_I_LEFT_QUEUEROOM = 0x4004003A,  // former room
    EV_GS_CHARMS = 0x4004003B,            // record
    EV_GS_PRESENTPROP = 0x4004003C,       // pointer to a GS_PresentPropRecord of the session
    EV_GS_EXPERIENCE = 0x4004003D,        // record
    // Users or tables changed since the window last took the changes
    // (GameServerClient::TakeUserChanges). Posted once until they are
    // taken, beside the per-user events above, and never refused for a
    // full queue. lParam 0.
    EV_GS_USERS_CHANGED = 0x4004003E,
};

// The chat text limits stand beside the chat records (GSC_ChatQueue.h).
// The error report carries at most 255 characters and its zero.
constexpr size_t GS_ERROR_TEXT_FIELD = 256;
constexpr int GS_ERROR_REPORT_SIZE = 260;

}  // namespace NetCore2
