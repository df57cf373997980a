// The rooms (tables) of one game server: GSC_RoomData is one room with its
// eight seats, members (seated users and watchers), playing and locked
// state and master seat; GSC_RoomManager is the table of rooms, numbered
// from 1, that the game-server client creates when the server information
// arrives.
//
// A room's critical section guards its seats, count and members within
// each operation; the operations also change the seat, room and flag
// fields of the user records they place or remove, so callers hold the
// user table's lock around them (the game-server client does), and take
// the table's lock before a room's, never the other way round.
//
// A room never holds more than 8 seats: seat numbers outside 1..8 are not
// placed. A seat is freed only by the user who holds it.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLink.h"
#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "GS_UserData.h"

#include <memory>

namespace NetCore2 {

class VARNICK25_API GSC_RoomData {
public:
    static constexpr int MAX_SEATS = 8;

    GSC_RoomData();
    ~GSC_RoomData();
    GSC_RoomData(const GSC_RoomData&) = delete;
    GSC_RoomData& operator=(const GSC_RoomData&) = delete;

    // The record at a seat 1..8 (under the room's lock), else null.
    GS_UserData* GetUser(BYTE seat);
    // Nothing for null. A watcher joins the members only; a user with a seat
    // 1..8 takes that seat (a different user still recorded there is put
    // out of the room first), joins the members and raises the count; any
    // other user is ignored. Adding a member twice changes nothing.
    void AddMember(GS_UserData* user, int32 value);
    // Nothing for null or a user not in this room. A watcher loses the
    // watcher flag and leaves. A seated user (count above 0) loses ready and
    // playing, frees its seat, leaves the members and lowers the count;
    // when no one is seated any more the room is cleared; runAway stops the
    // game. The user's room and seat become 0.
    void RemoveMember(GS_UserData* user, bool runAway);
    // The ready flag (never for a watcher).
    void SetReady(GS_UserData* user);
    void GameBegin();
    void GameEnd();
    void Clear();
    void MarkLocked();
    void SetMasterSeat(uint8 seat);

    // Read under Lock for a consistent view.
    int32 GetUserCount();
    bool IsPlaying();
    bool IsLocked();
    uint8 GetMasterSeat();
    // Members (seated users and watchers) in the order they came.
    int32 GetMemberCount();
    bool IsMember(const GS_UserData* user);

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

private:
    struct Member {
        GS_UserData* user;
        int32 value;
        bool operator==(const Member& o) const { return user == o.user; }
    };
    void ClearLocked();
    void PutOut(GS_UserData* user);

    GS_UserData* m_seats[MAX_SEATS] = {};
    ZCriticalSection m_lock;
    int32 m_nUserCount = 0;
    bool m_bPlaying = false;
    ZLink<Member, 8, 8> m_members;
    bool m_bLocked = false;
    uint8 m_byMasterSeat = 0;
};

class VARNICK25_API GSC_RoomManager {
public:
    // The largest room count a server may announce.
    static constexpr int MAX_ROOMS = 32767;

    // count rooms (clamped to 0..MAX_ROOMS), each cleared. IsValid is false
    // when memory ran out.
    explicit GSC_RoomManager(int count);
    ~GSC_RoomManager();
    GSC_RoomManager(const GSC_RoomManager&) = delete;
    GSC_RoomManager& operator=(const GSC_RoomManager&) = delete;

    bool IsValid() const { return !m_failed; }
    // Room n for 1 <= n <= count, else null.
    GSC_RoomData* GetRoomData(WORD n);
    bool ValidRoomID(WORD n) const { return n >= 1 && n <= m_count; }
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    // Clears every room and sets a new count, when it fits the rooms this
    // table has (room addresses stay valid); false otherwise. Only rooms
    // that were valid since the last reset are cleared (the others are).
    bool Reset(int count);
    // Clearing in bounded steps, so the lock guarding the rooms is never
    // held for a whole table: Hide makes every room invalid at once (GetCount
    // 0), then each ClearStep clears at most `rooms` rooms and answers true
    // once none is left to clear; Reset is then cheap.
    void Hide() {
        if (m_dirty < m_count) m_dirty = m_count;
        m_count = 0;
    }
    bool ClearStep(int rooms);
    // The owner deletes the table; nothing to do here.
    void Release() {}

private:
    std::unique_ptr<GSC_RoomData[]> m_rooms;
    int m_capacity = 0;
    int m_count = 0;
    int m_dirty = 0;  // rooms at and past this index are clear
    bool m_failed = false;
};

}  // namespace NetCore2
