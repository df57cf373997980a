#include "GS_UserData.h"

#include "platform/Clock.h"
#include "platform/Kernel.h"

#include <cstring>

namespace NetCore2 {

namespace {

uint8 Percent(int32 part, int32 whole) {
    if (whole <= 0 || part <= 0) return 0;
    int64 p = static_cast<int64>(part) * 100 / whole;
    return static_cast<uint8>(p > 100 ? 100 : p);
}

bool AddId(int32& count, uint32* ids, int max, uint32 id) {
    if (count < 0 || count > max) count = count < 0 ? 0 : max;
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return false;
    if (count >= max) return false;
    ids[count++] = id;
    return true;
}

bool DelId(int32& count, uint32* ids, int max, uint32 id) {
    if (count < 0 || count > max) count = count < 0 ? 0 : max;
    for (int i = 0; i < count; ++i) {
        if (ids[i] != id) continue;
        std::memmove(ids + i, ids + i + 1, sizeof(uint32) * static_cast<size_t>(count - i - 1));
        ids[--count] = 0;
        return true;
    }
    return false;
}

}  // namespace

void GS_UserData::Clear() {
    std::memset(static_cast<GS_BaseImage*>(this), 0, sizeof(GS_BaseImage));
    dwUserValue = 0;
    wRoomID = 0;
    byStation = 0;
    byFlags = GSU_FLAG_ALWAYS;
    nScore = 0;
    nWins = nLosses = nGames = nRunAways = nCuts = 0;
    byRunAwayRate = byCutRate = 0;
    wNetSpeed = 0;
    dwSetValue = 0;
    wSetWord = 0;
    bySetByte1 = bySetByte2 = 0;
    wSetBits = 0;
    std::memset(szTablePassword, 0, sizeof szTablePassword);
    std::memset(blockS, 0, sizeof blockS);
    dwLoginTime = 0;
    byS2 = 0;
    bySetFlags = 0;
    std::memset(blockS3, 0, sizeof blockS3);
    InterlockedExchange(&lActivity, 0);
    nTimeValue = 0;
    nWordG = 0;
    dwSeconds = GetTickCount() / 1000;
    std::memset(blockA, 0, sizeof blockA);
    nFee1 = nFee2 = nFee3 = 0;
    nWordA2 = nWordA3 = 0;
    // Rights keep only the level byte, which is then cleared as well.
    dwRights = 0;
    nExperience = 0;
    nWordB = 0;
    nCounterC = 0;
    std::memset(blockD, 0, sizeof blockD);
    nCounterE = 0;
    std::memset(blockF, 0, sizeof blockF);
    dwCharm = 0;
    wExp1 = wExp2 = 0;
    nBankMoney = 0;
    std::memset(szStatusText, 0, sizeof szStatusText);
    props.Init();
}

void GS_UserData::SetBaseImage(const BaseUserData& base) {
    std::memcpy(static_cast<GS_BaseImage*>(this), &base, sizeof(GS_BaseImage));
    // Texts and lists from outside are bounded here once.
    szNickName[sizeof szNickName - 1] = '\0';
    szText2[sizeof szText2 - 1] = '\0';
    szText3[sizeof szText3 - 1] = '\0';
    if (nFriendCount < 0 || nFriendCount > MAX_FRIENDS) nFriendCount = nFriendCount < 0 ? 0 : MAX_FRIENDS;
    if (nEnemyCount < 0 || nEnemyCount > MAX_ENEMIES) nEnemyCount = nEnemyCount < 0 ? 0 : MAX_ENEMIES;
}

void GS_UserData::GetBaseImage(BaseUserData& out) const {
    std::memcpy(&out, static_cast<const GS_BaseImage*>(this), sizeof(GS_BaseImage));
}

void GS_UserData::ApplyUpdateMoney(int32 amount, int8 result, bool moneyGame) {
    if (moneyGame)
        nMoney = amount;
    else
        nScore = amount;
    ++nGames;
    if (result > 0) ++nWins;
    if (result < 0) ++nLosses;
}

void GS_UserData::ApplyUpdateScoreMoney(int32 money, int32 score, int16 result) {
    nMoney = money;
    nScore = score;
    if (result != 2) ++nGames;
    switch (result) {
    case 1:
        ++nWins;
        break;
    case -1:
        ++nLosses;
        break;
    case -2:
        ++nRunAways;
        ++nLosses;
        if (nGames > 0) byRunAwayRate = Percent(nRunAways, nGames);
        break;
    default:
        break;
    }
}

void GS_UserData::ApplyCut() {
    byFlags |= GSU_FLAG_CUT;
    ++nCuts;
    if (nGames > 0) byCutRate = Percent(nCuts, nGames);
}

bool GS_UserData::AddFriend(uint32 id) { return AddId(nFriendCount, dwFriends, MAX_FRIENDS, id); }
bool GS_UserData::DelFriend(uint32 id) { return DelId(nFriendCount, dwFriends, MAX_FRIENDS, id); }
bool GS_UserData::AddEnemy(uint32 id) { return AddId(nEnemyCount, dwEnemies, MAX_ENEMIES, id); }
bool GS_UserData::DelEnemy(uint32 id) { return DelId(nEnemyCount, dwEnemies, MAX_ENEMIES, id); }

}  // namespace NetCore2
