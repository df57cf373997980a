/*
 * Keeps each room's seats, members and state consistent under the room's critical section, and
 * builds the room table with a clearing mark so that a whole table can be emptied at once or a
 * bounded number of rooms per call. AddMember and RemoveMember are the only paths that place or
 * free a seat, and they keep m_nUserCount equal to the number of seated users; watchers are
 * counted only among the members. In the table, m_dirty splits the rooms: those below it may still
 * hold users, and those at and past it are already clear.
 */
#include "GSC_RoomData.h"

#include <new>

namespace NetCore2 {

GSC_RoomData::GSC_RoomData() = default;
GSC_RoomData::~GSC_RoomData() = default;

GS_UserData* GSC_RoomData::GetUser(BYTE seat) {
    // The seat is checked before locking because the bound is fixed; seat 0 means no seat, so seat
    // 1 maps to element 0.
    if (seat < 1 || seat > MAX_SEATS) return nullptr;
    ZAutoLock g(m_lock);
    return m_seats[seat - 1];
}

// Runs with the room's lock held. It clears every seat that holds the user, drops the membership
// (members compare by user only, so the value 0 does not matter) and the ready, playing and
// watcher flags; the caller lowers the count.
void GSC_RoomData::PutOut(GS_UserData* user) {
    for (auto& s : m_seats)
        if (s == user) s = nullptr;
    m_members.RemoveValue(Member{user, 0});
    user->byFlags &= static_cast<uint8>(~(GSU_FLAG_READY | GSU_FLAG_PLAYING | GSU_FLAG_WATCHER));
}

void GSC_RoomData::AddMember(GS_UserData* user, int32 value) {
    if (!user) return;
    ZAutoLock g(m_lock);
    // Membership is found by user pointer, so a second add with another value is ignored too.
    if (m_members.Find(Member{user, 0})) return;
    if (user->IsWatcher()) {
        m_members.Add(Member{user, value});
        return;
    }
    const uint8 seat = user->byStation;
    if (seat < 1 || seat > MAX_SEATS) return;
    GS_UserData*& slot = m_seats[seat - 1];
    // Example: seat 3 still shows A when B arrives with station 3. A is put out and the count
    // drops from 2 to 1, then B takes seat 3 and the count is back to 2.
    if (slot && slot != user) {
        // The server seated someone else here: the record still shown in the
        // seat has left it.
        PutOut(slot);
        --m_nUserCount;
    }
    slot = user;
    m_members.Add(Member{user, value});
    ++m_nUserCount;
}

void GSC_RoomData::RemoveMember(GS_UserData* user, bool runAway) {
    if (!user) return;
    ZAutoLock g(m_lock);
    if (!m_members.Find(Member{user, 0})) return;
    if (user->IsWatcher()) {
        user->byFlags &= static_cast<uint8>(~GSU_FLAG_WATCHER);
        m_members.RemoveValue(Member{user, 0});
        user->wRoomID = 0;
        user->byStation = 0;
        return;
    }
    // A seated member found while the count is already 0 is left unchanged.
    if (m_nUserCount <= 0) return;
    const uint8 seat = user->byStation;
    user->byFlags &= static_cast<uint8>(~(GSU_FLAG_READY | GSU_FLAG_PLAYING));
    if (seat >= 1 && seat <= MAX_SEATS && m_seats[seat - 1] == user) m_seats[seat - 1] = nullptr;
    m_members.RemoveValue(Member{user, 0});
    // When the last seated user leaves, the whole room is cleared, including the watchers'
    // memberships, the locked state and the master seat; otherwise a runaway only stops the game.
    if (--m_nUserCount <= 0)
        ClearLocked();
    else if (runAway)
        m_bPlaying = false;
    user->wRoomID = 0;
    user->byStation = 0;
}

void GSC_RoomData::SetReady(GS_UserData* user) {
    if (!user) return;
    ZAutoLock g(m_lock);
    if (!user->IsWatcher()) user->byFlags |= GSU_FLAG_READY;
}

void GSC_RoomData::GameBegin() {
    ZAutoLock g(m_lock);
    for (GS_UserData* u : m_seats)
        if (u) u->byFlags |= GSU_FLAG_PLAYING;
    m_bPlaying = true;
}

void GSC_RoomData::GameEnd() {
    ZAutoLock g(m_lock);
    m_bPlaying = false;
    for (GS_UserData* u : m_seats)
        if (u) u->byFlags &= static_cast<uint8>(~(GSU_FLAG_READY | GSU_FLAG_PLAYING));
}

void GSC_RoomData::ClearLocked() {
    for (auto& s : m_seats) s = nullptr;
    m_nUserCount = 0;
    m_members.Clear();
    m_bPlaying = false;
    m_bLocked = false;
    m_byMasterSeat = 0;
}

void GSC_RoomData::Clear() {
    ZAutoLock g(m_lock);
    ClearLocked();
}

void GSC_RoomData::MarkLocked() {
    ZAutoLock g(m_lock);
    m_bLocked = true;
}

void GSC_RoomData::SetMasterSeat(uint8 seat) {
    ZAutoLock g(m_lock);
    m_byMasterSeat = seat;
}

int32 GSC_RoomData::GetUserCount() {
    ZAutoLock g(m_lock);
    return m_nUserCount;
}

bool GSC_RoomData::IsPlaying() {
    ZAutoLock g(m_lock);
    return m_bPlaying;
}

bool GSC_RoomData::IsLocked() {
    ZAutoLock g(m_lock);
    return m_bLocked;
}

uint8 GSC_RoomData::GetMasterSeat() {
    ZAutoLock g(m_lock);
    return m_byMasterSeat;
}

int32 GSC_RoomData::GetMemberCount() {
    ZAutoLock g(m_lock);
    return static_cast<int32>(m_members.GetCount());
}

bool GSC_RoomData::IsMember(const GS_UserData* user) {
    ZAutoLock g(m_lock);
    return m_members.Find(Member{const_cast<GS_UserData*>(user), 0}) != nullptr;
}

GSC_RoomManager::GSC_RoomManager(int count) {
    if (count < 0) count = 0;
    if (count > MAX_ROOMS) count = MAX_ROOMS;
    // std::nothrow gives null instead of throwing, so a failed allocation shows as m_failed with
    // capacity and count 0.
    if (count > 0) m_rooms.reset(new (std::nothrow) GSC_RoomData[static_cast<size_t>(count)]);
    m_failed = count > 0 && !m_rooms;
    m_capacity = m_failed ? 0 : count;
    m_count = m_capacity;
}

GSC_RoomManager::~GSC_RoomManager() = default;

GSC_RoomData* GSC_RoomManager::GetRoomData(WORD n) {
    if (!ValidRoomID(n)) return nullptr;
    // Rooms are numbered from 1, so room 1 is element 0.
    return &m_rooms[n - 1];
}

bool GSC_RoomManager::Reset(int count) {
    if (count < 0 || count > m_capacity) return false;
    // Rooms below m_count may have been used since the last clear, so the mark is raised to at
    // least m_count before it counts down to 0.
    if (m_dirty < m_count) m_dirty = m_count;
    while (m_dirty > 0) m_rooms[--m_dirty].Clear();
    m_count = m_dirty = count;
    return true;
}

bool GSC_RoomManager::ClearStep(int rooms) {
    if (m_dirty < m_count) m_dirty = m_count;
    while (rooms-- > 0 && m_dirty > m_count) m_rooms[--m_dirty].Clear();
    return m_dirty <= m_count;
}

}  // namespace NetCore2
