/*
 * Keeps one user's record: it clears it, copies the base image in from and out to a BaseUserData
 * through GS_BaseImage, applies score, money and cut updates, and edits the bounded friend and
 * enemy id lists. SetBaseImage copies the outside bytes into a GS_BaseImage, then field by field
 * into the record, and bounds the texts and list counts once there. BaseImage goes the other way,
 * and GetBaseImage copies that image out as raw bytes. The rate fields are recomputed as
 * percentages of nGames each time a run-away or cut is counted.
 */
#include "GS_UserData.h"

#include "platform/Clock.h"
#include "platform/Kernel.h"

#include <cstring>

namespace NetCore2 {

namespace {

// Whole-number percentage of part in whole, capped at 100. It is 0 when either value is not
// positive. The product is taken in 64 bits so part * 100 cannot overflow. Example: 3 of 40 gives
// 300 / 40 = 7.
uint8 Percent(int32 part, int32 whole) {
    if (whole <= 0 || part <= 0) return 0;
    int64 p = static_cast<int64>(part) * 100 / whole;
    return static_cast<uint8>(p > 100 ? 100 : p);
}

// Appends id after the first count entries unless it is already there or the list is full, and
// returns true only when it added. A count outside 0..max is clamped first so the loops stay
// inside the array.
bool AddId(int32& count, uint32* ids, int max, uint32 id) {
    if (count < 0 || count > max) count = count < 0 ? 0 : max;
    for (int i = 0; i < count; ++i)
        if (ids[i] == id) return false;
    // The duplicate check runs before the fullness check, so re-adding a listed id on a full list
    // also returns false.
    if (count >= max) return false;
    ids[count++] = id;
    return true;
}

// Removes the first entry equal to id by shifting the tail down one slot and zeroing the freed
// last slot, which keeps the ids packed and in order. Example: {5,7,9} with count 3, delete 7: one
// id moves, giving {5,9,0} with count 2.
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

// The tick count in whole seconds becomes the record's time stamp.
void GS_UserData::Clear() { ClearAt(GetTickCount() / 1000); }

// Only the GS_UserFields base is assigned from an empty value; props is reinitialised afterwards
// by its own Init.
void GS_UserData::ClearAt(uint32 seconds) {
    // Every plain field zero, then the few that clear to something else.
    static_cast<GS_UserFields&>(*this) = GS_UserFields{};
    byFlags = GSU_FLAG_ALWAYS;
    dwSeconds = seconds;
    props.Init();
}

void GS_UserData::SetBaseImage(const BaseUserData& base) {
    GS_BaseImage b;
    // Reads sizeof GS_BaseImage bytes from base, so BaseUserData must hold at least that many
    // bytes in the same layout.
    std::memcpy(&b, &base, sizeof b);
    dwUserID = b.dwUserID;
    dwBaseWord1 = b.dwBaseWord1;
    dwLoginWord8 = b.dwLoginWord8;
    dwLoginWord12 = b.dwLoginWord12;
    std::memcpy(szNickName, b.szNickName, sizeof szNickName);
    byBase49 = b.byBase49;
    byBase50 = b.byBase50;
    byBase51 = b.byBase51;
    wBase52 = b.wBase52;
    std::memcpy(pad54, b.pad54, sizeof pad54);
    nMoney = b.nMoney;
    dwBase60 = b.dwBase60;
    nFriendCount = b.nFriendCount;
    std::memcpy(dwFriends, b.dwFriends, sizeof dwFriends);
    nEnemyCount = b.nEnemyCount;
    std::memcpy(dwEnemies, b.dwEnemies, sizeof dwEnemies);
    std::memcpy(szText2, b.szText2, sizeof szText2);
    std::memcpy(szText3, b.szText3, sizeof szText3);
    // Texts and lists from outside are bounded here once.
    szNickName[sizeof szNickName - 1] = '\0';
    szText2[sizeof szText2 - 1] = '\0';
    szText3[sizeof szText3 - 1] = '\0';
    // Negative counts become 0 and counts above the maximum become the maximum, so later list
    // edits and copies stay inside the arrays.
    if (nFriendCount < 0 || nFriendCount > MAX_FRIENDS) nFriendCount = nFriendCount < 0 ? 0 : MAX_FRIENDS;
    if (nEnemyCount < 0 || nEnemyCount > MAX_ENEMIES) nEnemyCount = nEnemyCount < 0 ? 0 : MAX_ENEMIES;
}

// Copies the fields as they stand. No bounding is done on this path.
GS_BaseImage GS_UserData::BaseImage() const {
    GS_BaseImage b;
    b.dwUserID = dwUserID;
    b.dwBaseWord1 = dwBaseWord1;
    b.dwLoginWord8 = dwLoginWord8;
    b.dwLoginWord12 = dwLoginWord12;
    std::memcpy(b.szNickName, szNickName, sizeof b.szNickName);
    b.byBase49 = byBase49;
    b.byBase50 = byBase50;
    b.byBase51 = byBase51;
    b.wBase52 = wBase52;
    std::memcpy(b.pad54, pad54, sizeof b.pad54);
    b.nMoney = nMoney;
    b.dwBase60 = dwBase60;
    b.nFriendCount = nFriendCount;
    std::memcpy(b.dwFriends, dwFriends, sizeof b.dwFriends);
    b.nEnemyCount = nEnemyCount;
    std::memcpy(b.dwEnemies, dwEnemies, sizeof b.dwEnemies);
    std::memcpy(b.szText2, szText2, sizeof b.szText2);
    std::memcpy(b.szText3, szText3, sizeof b.szText3);
    return b;
}

// Writes the image into out as raw bytes, the mirror of the read in SetBaseImage.
void GS_UserData::GetBaseImage(BaseUserData& out) const {
    const GS_BaseImage b = BaseImage();
    std::memcpy(&out, &b, sizeof b);
}

// In a money game the amount replaces nMoney, otherwise it replaces nScore. Every call counts one
// game, and the sign of result picks a win (positive), a loss (negative) or neither (zero).
void GS_UserData::ApplyUpdateMoney(int32 amount, int8 result, bool moneyGame) {
    if (moneyGame)
        nMoney = amount;
    else
        nScore = amount;
    ++nGames;
    if (result > 0) ++nWins;
    if (result < 0) ++nLosses;
}

// A result of 2 changes the balances without counting a game. 1 counts a win, -1 a loss, and -2 a
// run-away that is also a loss and refreshes byRunAwayRate. Example: 3 run-aways in 40 games gives
// a rate of 7.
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

// With no games counted, byCutRate keeps its old value.
void GS_UserData::ApplyCut() {
    byFlags |= GSU_FLAG_CUT;
    ++nCuts;
    if (nGames > 0) byCutRate = Percent(nCuts, nGames);
}

// Each wrapper passes its own count, array and capacity to the shared helpers.
bool GS_UserData::AddFriend(uint32 id) { return AddId(nFriendCount, dwFriends, MAX_FRIENDS, id); }
bool GS_UserData::DelFriend(uint32 id) { return DelId(nFriendCount, dwFriends, MAX_FRIENDS, id); }
bool GS_UserData::AddEnemy(uint32 id) { return AddId(nEnemyCount, dwEnemies, MAX_ENEMIES, id); }
bool GS_UserData::DelEnemy(uint32 id) { return DelId(nEnemyCount, dwEnemies, MAX_ENEMIES, id); }

}  // namespace NetCore2
