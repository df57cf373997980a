// GameServerInfo: the information record of one game server (room count,
// seats per room, rule, score or money game, money and score names, and the
// further values the server information messages carry).
//
// The game-server client embeds one and fills it from the server
// information messages; the room session reads it through a pointer, and
// the room window through GameServerClient::GetGameServerInfoLP. The fields
// keep the record's historical order and 32-bit alignment, so the server
// flags word sits at byte 62 (low byte) and 63 (high byte); windows should
// read those flags through the named accessors below, not by offset.
//
// Texts are 8-bit code page 936 (GBK) bytes.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "MsgReader.h"

#include <cstddef>

namespace NetCore2 {

struct VARNICK25_API GameServerInfo {
    // Server flag bits (the u16 at byte 62).
    enum : uint16 {
        FLAG_SCORE_GAME = 0x0001,    // byte 62 bit 0: match scored in points
        FLAG_MONEY_GAME = 0x0002,    // byte 62 bit 1: played for money
        FLAG_MATCH_ROOM = 0x0004,    // byte 62 bit 2
        FLAG_PRACTICE_ROOM = 0x0008, // byte 62 bit 3
        FLAG_QUEUE_SERVER = 0x0010,  // byte 62 bit 4 (value 16)
        FLAG_WALLET = 0x0400,        // byte 63 bit 2 (value 4): game-coin room, wallet not strong box
        FLAG_ANONYMOUS = 0x1000,     // byte 63 bit 4 (value 16): identities hidden
    };
    static constexpr size_t MONEY_NAME_SIZE = 7;
    static constexpr size_t MONEY_UNIT_SIZE = 8;
    static constexpr size_t SCORE_NAME_SIZE = 5;
    static constexpr size_t SCORE_UNIT_SIZE = 3;

    GameServerInfo();

    int32 nServerValue0;     // 100 in the offline set-up
    int32 nRoomCount;        // rooms (tables) of the server
    int32 nSeatsPerRoom;     // set by the game module (SetServerInfo)
    int32 nRoomJoinValue;    // set by the game module; kept with each room member
    int32 nServerValueA;     // default 32
    int32 nServerValueB;     // default 8; set by the game module
    bool bServerSwitch;      // default true; set by the game module
    uint32 dwServerValueC;
    uint8 byServerD;
    uint8 byServerE;
    uint32 dwServerValueF;
    int32 nReserved1[2];
    // Values of the 2.1 server information only; their meaning belongs to
    // the server.
    uint16 wValueG1;
    uint16 wValueG2;
    uint32 dwValueG3;
    uint16 wValueG4;
    uint16 wValueG5;
    uint8 byValueG6;
    uint8 byRuleId;
    uint16 wServerFlags;
    uint8 byReserved2;
    char szMoneyName[MONEY_NAME_SIZE];
    char szMoneyUnit[MONEY_UNIT_SIZE];
    float fRate;             // default 1.0
    char szScoreName[SCORE_NAME_SIZE];
    char szScoreUnit[SCORE_UNIT_SIZE];
    uint8 byReserved3[8];
    uint16 wPortion;

    // The flag bytes the room windows test, by name.
    uint8 FlagByte62() const { return static_cast<uint8>(wServerFlags); }
    uint8 FlagByte63() const { return static_cast<uint8>(wServerFlags >> 8); }
    bool IsScoreGame() const { return (wServerFlags & FLAG_SCORE_GAME) != 0; }
    bool IsMoneyGame() const { return (wServerFlags & FLAG_MONEY_GAME) != 0; }
    bool IsMatchRoom() const { return (wServerFlags & FLAG_MATCH_ROOM) != 0; }
    bool IsPracticeRoom() const { return (wServerFlags & FLAG_PRACTICE_ROOM) != 0; }
    bool IsQueueServer() const { return (wServerFlags & FLAG_QUEUE_SERVER) != 0; }
    bool IsWalletRoom() const { return (wServerFlags & FLAG_WALLET) != 0; }
    bool IsAnonymousRoom() const { return (wServerFlags & FLAG_ANONYMOUS) != 0; }

    // Copies a 7-byte wire text into the money name or unit when it ends
    // (has its zero) within its first 7 bytes; else the old text stays.
    void TakeMoneyName(const uint8* field);
    void TakeMoneyUnit(const uint8* field);
};

// Byte positions the room windows have always read: keep them.
static_assert(offsetof(GameServerInfo, wServerFlags) == 62, "server flags at byte 62");
static_assert(offsetof(GameServerInfo, wPortion) == 100, "portion at byte 100");

// The two server-information messages; sizes include the head.
constexpr int SERVERINFO20_SIZE = 41;
constexpr int SERVERINFO21_SIZE = 54;

// The room count as the message announces it (sign-extended i16), or
// INT32_MIN when the message is too short.
VARNICK25_API int32 PeekServerInfoRoomCount(const MsgReader& msg);

// Fills the record's wire fields from a server-information message of
// exactly its size (41 for the 2.0 form, 54 for 2.1): everything except the
// module's four values. False (record untouched) on a wrong size.
VARNICK25_API bool ReadServerInfo(const MsgReader& msg, bool form21, GameServerInfo& info);

}  // namespace NetCore2
