// Records of the main-server conversation that the lobby keeps and passes
// on: the user's own data (MS_BaseUserData, 536 bytes, copied whole by the
// lobby's panes), its 512-byte form for game servers and modules
// (BaseUserData), and the registration record (UserRegData, 404 bytes).
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"

#include <cstddef>

namespace NetCore2 {

constexpr int MAX_FRIENDS = 50;
constexpr int MAX_ENEMIES = 50;
// Account texts: 32 bytes and the terminator.
constexpr int ACCOUNT_SIZE = 33;

#pragma pack(push, 1)
struct VARNICK25_API MS_BaseUserData {
    uint32 dwUserID;
    uint32 dwReserved4;  // not filled (0)
    uint32 dwValue8;     // message offset 8
    uint32 dwValue12;    // message offset 12
    char szAccount[ACCOUNT_SIZE];
    uint8 byValue17;     // message offset 17
    uint8 byBit0;        // bit 0 of message offset 16
    uint8 byBits1to7;    // bits 1-7 of message offset 16
    uint16 wLoginNumber;
    uint8 pad54[2];
    uint32 dwValue20;    // message offset 20
    uint16 wValue18;     // message offset 18
    uint8 pad62[2];
    uint32 dwFriendCount;
    uint32 dwFriends[MAX_FRIENDS];
    uint32 dwEnemyCount;
    uint32 dwEnemies[MAX_ENEMIES];
    char szText1[17];
    char szText2[17];
    uint8 byBound;       // account bound to this computer
    uint8 pad507;
    uint32 dwValues64[6];  // message offsets 64-87 (2.0 and 2.9 forms)
    uint8 pad532[4];
};

struct VARNICK25_API BaseUserData {
    uint8 data[508];  // positions 0-507 of MS_BaseUserData
    uint8 zero[4];
};

struct VARNICK25_API UserRegData {
    uint8 byFlag0;
    uint8 byFlag1;
    uint16 wValue2;
    uint8 byValue4;
    uint8 byValue5;
    uint8 byValue6;
    uint8 pad7[3];
    char szText1[33];   // at most 31 (a 5-bit length field)
    char szText2[33];   // exactly 32
    char szText3[41];   // at most 40
    char szText4[20];   // at most 19
    char szText5[41];   // at most 40
    char szText6[33];   // exactly 32
    char szText7[12];   // exactly 11
    char szText8[9];    // at most 8
    char szText9[21];   // at most 20
    char szText10[33];  // at most 32
    char szText11[15];  // at most 14
    char szText12[17];  // at most 16
    char szText13[17];  // at most 16
    char szText14[61];  // at most 60
    char szText15[7];   // exactly 6
    uint8 pad403;
};
#pragma pack(pop)

static_assert(sizeof(MS_BaseUserData) == 536, "MS_BaseUserData is 536 bytes");
static_assert(offsetof(MS_BaseUserData, szAccount) == 16, "account at 16");
static_assert(offsetof(MS_BaseUserData, wLoginNumber) == 52, "login number at 52");
static_assert(offsetof(MS_BaseUserData, dwValue20) == 56, "value at 56");
static_assert(offsetof(MS_BaseUserData, dwFriendCount) == 64, "friends at 64");
static_assert(offsetof(MS_BaseUserData, dwEnemyCount) == 268, "enemies at 268");
static_assert(offsetof(MS_BaseUserData, szText1) == 472, "texts at 472");
static_assert(offsetof(MS_BaseUserData, byBound) == 506, "bound flag at 506");
static_assert(offsetof(MS_BaseUserData, dwValues64) == 508, "six values at 508");
static_assert(sizeof(BaseUserData) == 512, "BaseUserData is 512 bytes");
static_assert(sizeof(UserRegData) == 404, "UserRegData is 404 bytes");
static_assert(offsetof(UserRegData, szText1) == 10 && offsetof(UserRegData, szText3) == 76 &&
                  offsetof(UserRegData, szText4) == 117 && offsetof(UserRegData, szText8) == 223 &&
                  offsetof(UserRegData, szText11) == 286 && offsetof(UserRegData, szText14) == 335 &&
                  offsetof(UserRegData, szText15) == 396,
              "registration texts at their offsets");

// The 512-byte form: positions 0-507, then four zero bytes.
VARNICK25_API void ToBaseUserData(const MS_BaseUserData& in, BaseUserData& out);

}  // namespace NetCore2
