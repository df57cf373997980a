#include "GS_UserData.h"

#include "platform/Clock.h"
#include "platform/Kernel.h"

#include <time.h>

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

// The base image's fields that every user record carries, which the image
// and a record name alike, from one to the other.
template <class To, class From>
void CopyBaseFields(To& to, const From& from) {
    to.dwUserID = from.dwUserID;
    to.dwBaseWord1 = from.dwBaseWord1;
    to.dwLoginWord8 = from.dwLoginWord8;
    to.dwLoginWord12 = from.dwLoginWord12;
    std::memcpy(to.szNickName, from.szNickName, sizeof to.szNickName);
    to.byBase49 = from.byBase49;
    to.byBase50 = from.byBase50;
    to.byBase51 = from.byBase51;
    to.wBase52 = from.wBase52;
    std::memcpy(to.pad54, from.pad54, sizeof to.pad54);
    to.nMoney = from.nMoney;
    to.dwBase60 = from.dwBase60;
    std::memcpy(to.szText2, from.szText2, sizeof to.szText2);
    std::memcpy(to.szText3, from.szText3, sizeof to.szText3);
}
static_assert(sizeof(GS_UserFields::szNickName) == sizeof(GS_BaseImage::szNickName) &&
                  sizeof(GS_UserFields::szText2) == sizeof(GS_BaseImage::szText2) &&
                  sizeof(GS_UserFields::szText3) == sizeof(GS_BaseImage::szText3),
              "the base image's texts and the record's match");

// The friend and enemy lists, which only my record carries.
template <class To, class From>
void CopyLists(To& to, const From& from) {
    to.nFriendCount = from.nFriendCount;
    std::memcpy(to.dwFriends, from.dwFriends, sizeof to.dwFriends);
    to.nEnemyCount = from.nEnemyCount;
    std::memcpy(to.dwEnemies, from.dwEnemies, sizeof to.dwEnemies);
}
static_assert(sizeof(GS_MyFields::dwFriends) == sizeof(GS_BaseImage::dwFriends) &&
                  sizeof(GS_MyFields::dwEnemies) == sizeof(GS_BaseImage::dwEnemies),
              "the base image's lists and my record's match");

// The image's texts and lists from outside, bounded once.
void BoundTexts(GS_UserFields& f) {
    f.szNickName[sizeof f.szNickName - 1] = '\0';
    f.szText2[sizeof f.szText2 - 1] = '\0';
    f.szText3[sizeof f.szText3 - 1] = '\0';
}
void BoundLists(GS_MyFields& f) {
    if (f.nFriendCount < 0 || f.nFriendCount > MAX_FRIENDS) f.nFriendCount = f.nFriendCount < 0 ? 0 : MAX_FRIENDS;
    if (f.nEnemyCount < 0 || f.nEnemyCount > MAX_ENEMIES) f.nEnemyCount = f.nEnemyCount < 0 ? 0 : MAX_ENEMIES;
}

GS_BaseImage ImageOf(const BaseUserData& base) {
    GS_BaseImage b;
    std::memcpy(&b, &base, sizeof b);
    return b;
}

}  // namespace

uint32 TickSeconds() {
    if (platform::IsClockManual()) return GetTickCount() / 1000;
    // The tick count as of the system's last timer tick: a few milliseconds
    // behind the exact reading at most, and read without the time-stamp
    // counter (a user arriving costs far less than the exact clock).
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const uint64 ms = static_cast<uint64>(ts.tv_sec) * 1000u + static_cast<uint64>(ts.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms) / 1000;
}

void GS_UserData::Clear() { ClearAt(TickSeconds()); }

void GS_UserFields::ClearAt(uint32 seconds) {
    // Every plain field zero, then the few that clear to something else.
    // The fields before the seconds are zeroed in 16-byte stores: the string
    // instruction a compiler may pick for a block like this is several times
    // slower. The block is only word-aligned outside the table's records.
    typedef long long Chunk __attribute__((vector_size(16), may_alias, aligned(4)));
    static_assert(alignof(GS_UserFields) >= alignof(Chunk), "chunks at the block's alignment");
    constexpr size_t zeroed = offsetof(GS_UserFields, dwSeconds);
    static_assert(zeroed % sizeof(Chunk) == 0 && zeroed + sizeof dwSeconds == sizeof(GS_UserFields),
                  "whole chunks, then the seconds");
    Chunk* chunks = reinterpret_cast<Chunk*>(this);
    for (size_t i = 0; i < zeroed / sizeof(Chunk); ++i) {
        chunks[i] = Chunk{};
        // One store at a time: the compiler does not fold the loop back into
        // a string instruction.
        __asm__ volatile("" : : "m"(chunks[i]));
    }
    byFlags = GSU_FLAG_ALWAYS;
    dwSeconds = seconds;
}

void GS_UserData::ClearAt(uint32 seconds) {
    GS_UserFields::ClearAt(seconds);
    props.Init();
}

void GS_UserData::SetBaseImage(const BaseUserData& base) {
    CopyBaseFields(static_cast<GS_UserFields&>(*this), ImageOf(base));
    BoundTexts(*this);
}

GS_BaseImage GS_UserData::BaseImage() const {
    GS_BaseImage b{};  // the lists read as empty
    CopyBaseFields(b, static_cast<const GS_UserFields&>(*this));
    return b;
}

void GS_UserData::GetBaseImage(BaseUserData& out) const {
    const GS_BaseImage b = BaseImage();
    std::memcpy(&out, &b, sizeof b);
}

void GS_MyFields::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

GS_MyData& GS_MyData::operator=(const GS_UserData& user) {
    if (&user != this) {
        GS_UserData::operator=(user);
        GS_MyFields::Clear();
    }
    return *this;
}

void GS_MyData::Clear() { ClearAt(TickSeconds()); }

void GS_MyData::ClearAt(uint32 seconds) {
    GS_UserData::ClearAt(seconds);
    GS_MyFields::Clear();
}

void GS_MyData::SetBaseImage(const BaseUserData& base) {
    const GS_BaseImage b = ImageOf(base);
    CopyBaseFields(static_cast<GS_UserFields&>(*this), b);
    CopyLists(static_cast<GS_MyFields&>(*this), b);
    BoundTexts(*this);
    BoundLists(*this);
}

GS_BaseImage GS_MyData::BaseImage() const {
    GS_BaseImage b = GS_UserData::BaseImage();
    CopyLists(b, static_cast<const GS_MyFields&>(*this));
    return b;
}

void GS_MyData::GetBaseImage(BaseUserData& out) const {
    const GS_BaseImage b = BaseImage();
    std::memcpy(&out, &b, sizeof b);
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

bool GS_MyData::AddFriend(uint32 id) { return AddId(nFriendCount, dwFriends, MAX_FRIENDS, id); }
bool GS_MyData::DelFriend(uint32 id) { return DelId(nFriendCount, dwFriends, MAX_FRIENDS, id); }
bool GS_MyData::AddEnemy(uint32 id) { return AddId(nEnemyCount, dwEnemies, MAX_ENEMIES, id); }
bool GS_MyData::DelEnemy(uint32 id) { return DelId(nEnemyCount, dwEnemies, MAX_ENEMIES, id); }

void GS_LeftUser::Keep(const GS_UserData& user) {
    const GS_UserFields& fields = user;
    std::memcpy(line, &fields, LINE);
    std::memcpy(szNickName, user.szNickName, sizeof szNickName);
}

void GS_LeftUser::Give(GS_UserData& out) const {
    out.Clear();
    GS_UserFields& fields = out;
    std::memcpy(static_cast<void*>(&fields), line, LINE);
    std::memcpy(out.szNickName, szNickName, sizeof szNickName);
}

}  // namespace NetCore2
