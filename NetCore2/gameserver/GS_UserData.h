// GS_UserData: one user of a game server as the game-server client keeps
// it: the fields of the user's BaseUserData (the main server's 512-byte
// form) but the friend and enemy lists, and the game-server fields that the
// server sends or changes of every user. GS_MyData: my own record, which
// adds what only I carry.
//
// A record of the user table holds what the server sends of any user and
// what the table's traffic changes: the first 64-byte line (id, balances,
// results, room, seat, flags, rights), which starts on a line boundary in
// the table and is what every user update, lookup and list row touches;
// then the rest of the base image that a user record carries (login words,
// nickname, the two short texts), the seconds of the last clear, and the
// user's prop map. About 230 bytes in all, so a newcomer clears three lines
// and a table of thousands of users stays small.
//
// What the server and the lobby keep of my own user alone lives in
// GS_MyData (GSC_UserDataManage::GetMyData): the friend and enemy lists of
// my base image, my room settings and table password, my login time, the
// fees of my last game, my bank balance and status text, and the counters
// and reserved blocks that nobody sets of another user. Another user's
// record never held anything there (those fields stayed cleared), so its
// base image reads them as zero: empty lists.
//
// The 512-byte base image keeps its byte positions (SetBaseImage,
// GetBaseImage and BaseImage copy it field by field through GS_BaseImage).
// The calls are not virtual: my record's image, lists included, is the one
// reached through GS_MyData (a GS_UserData& that names my record gives the
// image without the lists). The plain fields form trivially copyable
// blocks (GS_UserFields, GS_MyFields), so a copy or a clear is a block move
// plus the prop map. A record embeds the user's prop map, so copies of
// whole records are real copies (never memcpy).
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "MainServerData.h"
#include "PropInfoMap.h"
#include "platform/Types.h"

#include <cstddef>
#include <type_traits>

namespace NetCore2 {

#pragma pack(push, 1)
// The 512-byte base image (positions as in BaseUserData).
struct VARNICK25_API GS_BaseImage {
    uint32 dwUserID;        // 0: the key of the user table
    uint32 dwBaseWord1;     // 4
    uint32 dwLoginWord8;    // 8: sent in every game-server login
    uint32 dwLoginWord12;   // 12: sent in every game-server login
    char szNickName[33];    // 16: at most 32 characters
    uint8 byBase49;         // 49
    uint8 byBase50;         // 50: kept as 0 or 1
    uint8 byBase51;         // 51: member code (6..13 are member levels 1..8)
    uint16 wBase52;         // 52
    uint8 pad54[2];
    int32 nMoney;           // 56: money balance
    uint32 dwBase60;        // 60
    int32 nFriendCount;     // 64: 0..50
    uint32 dwFriends[MAX_FRIENDS];
    int32 nEnemyCount;      // 268: 0..50
    uint32 dwEnemies[MAX_ENEMIES];
    char szText2[17];       // 472: at most 16 characters
    char szText3[23];       // 489: at most 22 characters
};
#pragma pack(pop)
static_assert(sizeof(GS_BaseImage) == 512, "the base image is 512 bytes");
static_assert(sizeof(GS_BaseImage) == sizeof(BaseUserData), "base image and BaseUserData match");
static_assert(offsetof(GS_BaseImage, nMoney) == 56 && offsetof(GS_BaseImage, nFriendCount) == 64 &&
                  offsetof(GS_BaseImage, nEnemyCount) == 268 && offsetof(GS_BaseImage, szText2) == 472 &&
                  offsetof(GS_BaseImage, szText3) == 489,
              "base image positions");

// Flags byte of a user record.
enum : uint8 {
    GSU_FLAG_BIT0 = 0x01,     // read by the room settings (refuses invitations)
    GSU_FLAG_CUT = 0x02,      // connection lost
    GSU_FLAG_BIT2 = 0x04,     // read by the room settings (IP rule)
    GSU_FLAG_ALWAYS = 0x08,   // set by game data and by clearing
    GSU_FLAG_BIT4 = 0x10,     // from game data (IP rule)
    GSU_FLAG_PLAYING = 0x20,
    GSU_FLAG_WATCHER = 0x40,  // a watcher is never made ready
    GSU_FLAG_READY = 0x80,
};

// The tick count in seconds as the records keep it (dwSeconds): the process
// clock's, read coarsely (to the system's last timer tick) unless a test
// clock is in force.
VARNICK25_API uint32 TickSeconds();

// The plain fields of a user record, copied and cleared as one block.
struct GS_UserFields {
    // ---- the first line: what every update and lookup touches ----
    uint32 dwUserID;        // base 0: the key of the user table
    int32 nMoney;           // base 56: money balance
    int32 nScore;           // score (second balance)
    int32 nGames;
    int32 nWins;
    int32 nLosses;
    int32 nRunAways;
    int32 nCuts;
    uint32 dwRights;        // low 24 bits rights (bit 23 game master); top byte level
    uint32 dwCharm;
    int32 nExperience;
    uint32 dwUserValue;
    uint16 wRoomID;         // 0 = in the hall
    uint8 byStation;        // seat in the room, 0 = none
    uint8 byFlags;          // GSU_FLAG_*
    uint8 byRunAwayRate;    // percent
    uint8 byCutRate;        // percent
    uint16 wNetSpeed;
    uint16 wExp1;
    uint16 wExp2;
    uint8 byBase49;         // base 49
    uint8 byBase50;         // base 50: kept as 0 or 1
    uint8 byBase51;         // base 51: member code (6..13 are member levels 1..8)

    // ---- the rest of the base image, lists aside ----
    uint32 dwBaseWord1;     // base 4
    uint32 dwLoginWord8;    // base 8: sent in every game-server login
    uint32 dwLoginWord12;   // base 12: sent in every game-server login
    char szNickName[33];    // base 16: at most 32 characters
    uint16 wBase52;         // base 52
    uint8 pad54[2];         // base 54
    uint32 dwBase60;        // base 60
    char szText2[17];       // base 472: at most 16 characters
    char szText3[23];       // base 489: at most 22 characters

    uint32 dwSeconds;       // tick count / 1000 when cleared

    // Every field to its cleared value (flags 8, seconds as given).
    void ClearAt(uint32 seconds);

    uint32 Rights() const { return dwRights & 0x00FFFFFF; }
    uint8 Level() const { return static_cast<uint8>(dwRights >> 24); }
    void SetRights(uint32 low24) { dwRights = (dwRights & 0xFF000000u) | (low24 & 0x00FFFFFFu); }
    void SetLevel(uint8 level) { dwRights = (dwRights & 0x00FFFFFFu) | (static_cast<uint32>(level) << 24); }
};

// What only my own record carries: cleared is zero throughout.
struct GS_MyFields {
    // ---- the lists of my base image ----
    int32 nFriendCount;     // base 64: 0..50
    uint32 dwFriends[MAX_FRIENDS];
    int32 nEnemyCount;      // base 268: 0..50
    uint32 dwEnemies[MAX_ENEMIES];

    // ---- my room settings (Config / Config29) ----
    uint32 dwSetValue;      // 31-bit value
    uint16 wSetWord;
    uint8 bySetByte1;       // 7-bit value
    uint8 bySetByte2;
    uint16 wSetBits;        // 14-bit value
    char szTablePassword[17];
    uint8 blockS[8];
    uint32 dwLoginTime;     // system timer at login accepted
    uint8 byS2;
    uint8 bySetFlags;       // bit 0 sent by Config29
    uint8 blockS3[3];

    // ---- the rest of my game-server fields ----
    volatile LONG lActivity;
    int32 nTimeValue;
    int32 nWordG;
    uint8 blockA[12];
    int32 nFee2;            // the fees of my last game
    int32 nWordA2;
    int32 nFee1;
    int32 nWordA3;
    int32 nFee3;
    int32 nWordB;
    int32 nCounterC;
    uint8 blockD[20];
    int32 nCounterE;        // level award pending
    uint8 blockF[8];
    int32 nBankMoney;       // strong-box balance
    char szStatusText[17];

    // Every field zero.
    void Clear();
};

struct VARNICK25_API GS_UserData : GS_UserFields {
    GS_UserData() { Clear(); }
    // A record of these fields, holding no props.
    explicit GS_UserData(const GS_UserFields& fields) : GS_UserFields(fields) {}

    PropCore::CPropInfoMap props;

    // Every field to its cleared value (flags 8, seconds from the tick count,
    // props emptied).
    void Clear();
    // The same with the tick count in seconds given (a caller that clears
    // many records at once reads the clock once).
    void ClearAt(uint32 seconds);

    // The base image: a user's record takes and gives every position but the
    // friend and enemy lists, which read as empty (GS_MyData carries them).
    void SetBaseImage(const BaseUserData& base);
    void GetBaseImage(BaseUserData& out) const;
    GS_BaseImage BaseImage() const;

    bool IsGM() const { return (dwRights & 0x00800000u) != 0; }
    bool IsCut() const { return (byFlags & GSU_FLAG_CUT) != 0; }
    bool IsPlaying() const { return (byFlags & GSU_FLAG_PLAYING) != 0; }
    bool IsWatcher() const { return (byFlags & GSU_FLAG_WATCHER) != 0; }
    bool IsReady() const { return (byFlags & GSU_FLAG_READY) != 0; }

    // Member level from the member code (byte 51): 6..13 give 1..8, else 0.
    int MemberLevel() const { return byBase51 >= 6 && byBase51 <= 13 ? byBase51 - 5 : 0; }

    // Game results. moneyGame: the server plays for money (flag bit 1).
    // UPDATEEMONEY: amount becomes money or score; a game more; the sign of
    // the result adds a win or a loss.
    void ApplyUpdateMoney(int32 amount, int8 result, bool moneyGame);
    // UPDATE_SCOREEMONEY: result 1 win, -1 loss, -2 run-away (also a loss);
    // every result but 2 counts a game. Rates are whole percents of games,
    // never above 100.
    void ApplyUpdateScoreMoney(int32 money, int32 score, int16 result);
    // USERCUT: cut flag, one more cut, cut rate recomputed.
    void ApplyCut();

private:
    friend class GSC_UserDataManage;
    struct Unfilled {};
    // A record whose plain fields keep what the memory held, for the user
    // table: its caller fills every field before the table's lock lets
    // anyone else see the record (a user arriving in a message).
    explicit GS_UserData(Unfilled) {}
};

// My own record: a user record and what only I carry. Copies between my
// record and a user record take the user record's fields; what only I carry
// is cleared when a user record is copied in (it never held any of it).
struct VARNICK25_API GS_MyData : GS_UserData, GS_MyFields {
    GS_MyData() : GS_MyFields() {}
    explicit GS_MyData(const GS_UserData& user) : GS_UserData(user), GS_MyFields() {}
    GS_MyData& operator=(const GS_UserData& user);

    // Every field to its cleared value, mine included (see GS_UserData).
    void Clear();
    void ClearAt(uint32 seconds);

    // The whole base image, my lists included (counts bounded to 0..50).
    void SetBaseImage(const BaseUserData& base);
    void GetBaseImage(BaseUserData& out) const;
    GS_BaseImage BaseImage() const;

    // Friends and enemies: append when fewer than 50 (false when full or
    // already there); removal closes the gap.
    bool AddFriend(uint32 id);
    bool DelFriend(uint32 id);
    bool AddEnemy(uint32 id);
    bool DelEnemy(uint32 id);
};

// What the departed-users queue keeps of a user who left the server (for
// GetUserLeftData): the record's first line - id, balances, results, room,
// seat, flags, rights - and the nickname. No prop map, so a departure
// copies a hundred bytes, not a whole record.
struct GS_LeftUser {
    static constexpr size_t LINE = offsetof(GS_UserFields, dwBaseWord1);
    uint8 line[LINE];
    char szNickName[sizeof(GS_UserFields::szNickName)];

    void Keep(const GS_UserData& user);
    // `out` is cleared, then takes the kept fields.
    void Give(GS_UserData& out) const;
};
static_assert(GS_LeftUser::LINE == 64, "the first line ends where the rest of the base image starts");
static_assert(std::is_trivially_copyable<GS_UserFields>::value && std::is_trivially_copyable<GS_MyFields>::value,
              "the plain fields copy as one block");

}  // namespace NetCore2
