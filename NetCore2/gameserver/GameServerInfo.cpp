/*
 * Builds the game-server information record with its defaults and fills it from the 2.0 or 2.1
 * server-information message. ReadServerInfo checks the exact size first, then reads fixed
 * offsets, shifted by 13 bytes in the 2.1 form. It passes the money texts to TakeText, which keeps
 * the old text when the wire text has no zero within its 7 bytes.
 */
#include "GameServerInfo.h"

#include <cstring>
#include <limits>

namespace NetCore2 {

namespace {

// GBK: 银两, 两, 积分, 分.
const char kMoneyName[] = "\xd2\xf8\xc1\xbd";
const char kMoneyUnit[] = "\xc1\xbd";
const char kScoreName[] = "\xbb\xfd\xb7\xd6";
const char kScoreUnit[] = "\xb7\xd6";

// Counts text bytes up to the first zero within the 7 wire bytes. For example, two letters then a
// zero give n 2: both are copied and the rest of dst is zeroed, so the text stays terminated.
void TakeText(const uint8* field, char* dst, size_t dstSize) {
    const size_t wire = GameServerInfo::MONEY_NAME_SIZE;
    size_t n = 0;
    while (n < wire && field[n] != 0) ++n;
    if (n >= wire || n >= dstSize) return;
    std::memcpy(dst, field, n);
    std::memset(dst + n, 0, dstSize - n);
}

}  // namespace

GameServerInfo::GameServerInfo() {
    // Zero every byte first (padding included), then the defaults.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    nServerValueA = 32;
    nServerValueB = 8;
    bServerSwitch = true;
    std::memcpy(szMoneyName, kMoneyName, sizeof kMoneyName);
    std::memcpy(szMoneyUnit, kMoneyUnit, sizeof kMoneyUnit);
    fRate = 1.0f;
    std::memcpy(szScoreName, kScoreName, sizeof kScoreName);
    std::memcpy(szScoreUnit, kScoreUnit, sizeof kScoreUnit);
}

void GameServerInfo::TakeMoneyName(const uint8* field) { TakeText(field, szMoneyName, sizeof szMoneyName); }
void GameServerInfo::TakeMoneyUnit(const uint8* field) { TakeText(field, szMoneyUnit, sizeof szMoneyUnit); }

int32 PeekServerInfoRoomCount(const MsgReader& msg) {
    uint16 v = 0;
    // After the sign extension, a wire value of 0xFFFF reads as -1.
    if (!msg.U16(6, v)) return std::numeric_limits<int32>::min();
    return static_cast<int16>(v);
}

bool ReadServerInfo(const MsgReader& msg, bool form21, GameServerInfo& info) {
    if (msg.Size() != (form21 ? SERVERINFO21_SIZE : SERVERINFO20_SIZE)) return false;
    // With the shift, portion sits at 39 in the 2.0 form, ending at byte 40 of 41, and at 52 in
    // 2.1, ending at byte 53 of 54. The exact size check above is why the reads' results go
    // unchecked.
    const int t = form21 ? 13 : 0;  // the 2.1 form inserts 13 bytes after +18
    uint16 a = 0, rooms = 0, flags = 0, portion = 0;
    uint32 c = 0, f = 0, rate = 0;
    uint8 d = 0, e = 0, rule = 0;
    uint8 name[7], unit[7];
    msg.U16(4, a);
    msg.U16(6, rooms);
    msg.U32(8, c);
    msg.U8(12, d);
    msg.U8(13, e);
    msg.U32(14, f);
    msg.U8(18 + t, rule);
    msg.U16(19 + t, flags);
    msg.Bytes(21 + t, name, 7);
    msg.Bytes(28 + t, unit, 7);
    msg.U32(35 + t, rate);
    msg.U16(39 + t, portion);

    info.nServerValueA = static_cast<int16>(a);
    info.nRoomCount = static_cast<int16>(rooms);
    info.dwServerValueC = c;
    info.byServerD = d;
    info.byServerE = e;
    info.dwServerValueF = f;
    if (form21) {
        msg.U16(18, info.wValueG1);
        msg.U16(20, info.wValueG2);
        msg.U32(22, info.dwValueG3);
        msg.U16(26, info.wValueG4);
        msg.U16(28, info.wValueG5);
        msg.U8(30, info.byValueG6);
    }
    info.byRuleId = rule;
    info.wServerFlags = flags;
    info.TakeMoneyName(name);
    info.TakeMoneyUnit(unit);
    // Copies the u32's bits into the float unchanged rather than converting the number.
    std::memcpy(&info.fRate, &rate, sizeof rate);
    info.wPortion = portion;
    return true;
}

}  // namespace NetCore2
