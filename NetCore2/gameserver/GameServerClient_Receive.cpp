// GameServerClient, receiving: the message table, the handlers run on the
// connection's receive thread, and the connection's end.
#include "GameServerClient.h"

#include "Base/ZDebug.h"
#include "NetCoreDefs.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace NetCore2 {

namespace {

// GBK: 【公告】, 【新闻】, 【广告】.
const char kPrefixNotice[] = "\xa1\xbe\xb9\xab\xb8\xe6\xa1\xbf";
const char kPrefixNews[] = "\xa1\xbe\xd0\xc2\xce\xc5\xa1\xbf";
const char kPrefixAdvert[] = "\xa1\xbe\xb9\xe3\xb8\xe6\xa1\xbf";

// The sizes (head included) each message of the game server may have. A
// message outside its range is refused as a size error, which reports it to
// the server and logs it under its name. Ids not listed go to the room
// session, which checks its own.
struct MsgSizeRule {
    uint8 id;
    int min;
    int max;
    const char* name;
};

constexpr MsgSizeRule kSizeRules[] = {
    {GS_HALL_LOGIN_OK, 4, 1440, "GS_HALL_LOGIN_OK"},
    {GS_HALL_USERLIST, 4, 1440, "GS_HALL_USERLIST"},
    {GS_HALL_USERLIST21, 4, 1440, "GS_HALL_USERLIST21"},
    {GS_HALL_USERCOMEIN, 4 + USERREC20_FIXED, 4 + USERREC20_FIXED + USERREC_MAX_TEXTS, "GS_HALL_USERCOMEIN"},
    {GS_HALL_USERCOMEIN21, 4 + USERREC21_FIXED, 4 + USERREC21_FIXED + USERREC_MAX_TEXTS, "GS_HALL_USERCOMEIN21"},
    {GS_HALL_USERCOMEINROOM, 11, 11, "GS_HALL_USERCOMEINROOM"},
    {GS_HALL_USERCOMEINROOM_PSW, 11, 11, "GS_HALL_USERCOMEINROOM_PSW"},
    {GS_HALL_WATCHERCOMEIN, 11, 11, "GS_HALL_WATCHERCOMEIN"},
    {GS_HALL_COMEINROOM_FAIL, 5, 5, "GS_HALL_COMEINROOM_FAIL"},
    {GS_HALL_COMEINROOM_FAIL21, 6, 6, "GS_HALL_COMEINROOM_FAIL21"},
    {GS_HALL_USERREADY, 8, 8, "GS_HALL_USERREADY"},
    {GS_HALL_USERLEFTROOM, 8, 8, "GS_HALL_USERLEFTROOM"},
    {GS_HALL_USERCHAT, 5, 267, "GS_HALL_USERCHAT"},
    {GS_HALL_USERLEFT, 8, 8, "GS_HALL_USERLEFT"},
    {GS_HALL_UPDATE_SCOREEMONEY, 18, 18, "GS_HALL_UPDATE_SCOREEMONEY"},
    {GS_HALL_UPDATEEMONEY, 13, 13, "GS_HALL_UPDATEEMONEY"},
    {GS_HALL_UPDATE_EXPERIENCE, 24, 24, "GS_HALL_UPDATE_EXPERIENCE"},
    {GS_HALL_UPDATE_CHARMS, 12, 12, "GS_HALL_UPDATE_CHARMS"},
    {GS_HALL_USERCUT, 8, 8, "GS_HALL_USERCUT"},
    {GS_HALL_CUTUSERLOGIN, 8, 8, "GS_HALL_CUTUSERLOGIN"},
    {GS_HALL_GAMEEND, 6, 6, "GS_HALL_GAMEEND"},
    {GS_HALL_GAMEBEGIN, 6, 6, "GS_HALL_GAMEBEGIN"},
    {GS_HALL_PLAYINGROOMLIST, 6, 1030, "GS_HALL_PLAYINGROOMLIST"},
    {GS_HALL_ROOMLOCK, 6, 6, "GS_HALL_ROOMLOCK"},
    {GS_HALL_CUTDATA, 7, 7, "GS_HALL_CUTDATA"},
    {GS_HALL_CUTUSERRETURN, 7, 7, "GS_HALL_CUTUSERRETURN"},
    {GS_HALL_YOULEFTROOM, 4, 4, "GS_HALL_YOULEFTROOM"},
    {GS_HALL_YOULEFTROOM_SCORE, 4, 4, "GS_HALL_YOULEFTROOM_SCORE"},
    {GS_HALL_YOULEFTROOM_SCORE21, 5, 5, "GS_HALL_YOULEFTROOM_SCORE21"},
    {GS_HALL_YOULEFTQUENEROOM, 4, 4, "GS_HALL_YOULEFTQUENEROOM"},
    {GS_HALL_NOCHAT, 4, 4, "GS_HALL_NOCHAT"},
    {GS_HALL_GM_REMIND, 9, 264, "GS_HALL_GM_REMIND"},
    {GS_HALL_SYSMSG, 6, 261, "GS_HALL_SYSMSG"},
    {GS_HALL_GAMEPOINT, 5, 5, "GS_HALL_GAMEPOINT"},
    {GS_HALL_LOGIN_FAIL, 5, 5, "GS_HALL_LOGIN_FAIL"},
    {GS_HALL_USERINVITE, 8, 8, "GS_HALL_USERINVITE"},
    {GS_HALL_FULL, 5, 5, "GS_HALL_FULL"},
    {GS_HALL_YOURROOMID, 7, 7, "GS_HALL_YOURROOMID"},
    {GS_HALL_GMNOTLOGIN, 4, 4, "GS_HALL_GMNOTLOGIN"},
    {GS_HALL_NEWFRIENDROOM_F, 4, 4, "GS_HALL_NEWFRIENDROOM_F"},
    {GS_HALL_REQUEST_NULL, 4, 4, "GS_HALL_REQUEST_NULL"},
    {GS_HALL_ROOMMASTER, 5, 5, "GS_HALL_ROOMMASTER"},
    {GS_HALL_YOUAREROOMMASTER, 4, 4, "GS_HALL_YOUAREROOMMASTER"},
    // A head alone is a notice without a text (its "last byte" is the
    // head's, so there is nothing to cut): the cut's caption is then all
    // the user is told, and still the one reason he gets.
    {GS_HALL_CUTMSG, 4, 259, "GS_HALL_CUTMSG"},
    {GS_HALL_GSLOGINMSG, 5, 260, "GS_HALL_GSLOGINMSG"},
    {GS_HINT_MSG, 5, 260, "GS_HINT_MSG"},
    {GS_Hall_QueneResult, 5, 5, "GS_Hall_QueneResult"},
    {GS_Hall_QueneUsers, 9, 9, "GS_Hall_QueneUsers"},
    {GS_Hall_QueneUsers21, 11, 11, "GS_Hall_QueneUsers21"},
    {GS_Hall_QueneConfirm, 5, 5, "GS_Hall_QueneConfirm"},
    {GS_HALL_YOURGAMEDATA21, YOURGAMEDATA21_SIZE, YOURGAMEDATA21_SIZE, "GS_HALL_YOURGAMEDATA21"},
    {GS_HALL_YOURGAMEDATA20, YOURGAMEDATA20_SIZE, YOURGAMEDATA20_SIZE, "GS_HALL_YOURGAMEDATA20"},
    {GS_HALL_SERVERINFO20, SERVERINFO20_SIZE, SERVERINFO20_SIZE, "GS_HALL_SERVERINFO20"},
    {GS_HALL_SERVERINFO21, SERVERINFO21_SIZE, SERVERINFO21_SIZE, "GS_HALL_SERVERINFO21"},
    {GS_HALL_LOGIN_LOCK_MSG, 8, 8, "GS_HALL_LOGIN_LOCK_MSG"},
    {GS_HALL_YOURNETSPEED, 6, 6, "GS_HALL_YOURNETSPEED"},
    {GS_PRIVATE_CHAT, 5, GS_PRIVATE_CHAT_MAX_SIZE, "GS_PRIVATE_CHAT"},
};

constexpr const MsgSizeRule* SearchSizeRule(uint8 id) {
    for (const MsgSizeRule& rule : kSizeRules)
        if (rule.id == id) return &rule;
    return nullptr;
}

constexpr bool RulesAreUnique() {
    for (size_t i = 0; i < sizeof kSizeRules / sizeof kSizeRules[0]; ++i)
        if (SearchSizeRule(kSizeRules[i].id) != &kSizeRules[i]) return false;
    return true;
}
static_assert(RulesAreUnique(), "one size rule per message");

// The sizes allowed by message id, so every message finds its range in one
// read (an id without a rule allows every size a head can give); the rule
// itself, for its name, only when a message is refused.
struct SizeRange {
    uint16 min;
    uint16 max;
};
struct SizeRangeTable {
    SizeRange byId[256];
};

constexpr SizeRangeTable MakeSizeRangeTable() {
    SizeRangeTable t{};
    for (SizeRange& r : t.byId) r = SizeRange{0, 0xFFFF};
    for (const MsgSizeRule& rule : kSizeRules)
        t.byId[rule.id] = SizeRange{static_cast<uint16>(rule.min), static_cast<uint16>(rule.max)};
    return t;
}

constexpr bool RulesFitRanges() {
    for (const MsgSizeRule& rule : kSizeRules)
        if (rule.min < 0 || rule.max > 0xFFFF || rule.min > rule.max) return false;
    return true;
}
static_assert(RulesFitRanges(), "every size rule is a range of 16-bit sizes");

constexpr SizeRangeTable kSizeRanges = MakeSizeRangeTable();

}  // namespace

// ---- the connection's end ----

void GameServerClient::PeerCut(void* /*peer*/) {
    m_bSendEnabled = false;
    {
        ZAutoLock table(m_users.GetLock());
        RemoveFromRoom(&m_users.GetMyData());
        m_users.ILeft();
        if (m_pGameModule) m_pGameModule->UserLeft();
    }
    NotifyConnectionEvent(EV_GS_CUT, 0);
}

// ---- messages ----

int32 GameServerClient::SizeError(void* peer, const char* name) {
    std::string text = std::string("GameServerClient::HandleMessage() Invalid data size(") + name;
    if (std::strcmp(name, "GS_PRIVATE_CHAT") != 0) text += ")!";
    return ReportError(peer, ZFAIL, text.c_str());
}

GS_UserData* GameServerClient::Who(uint32 id, uint8*& note) {
    GS_UserData& me = m_users.GetMyData();
    if (me.dwUserID == id) {
        note = &m_users.MyNote();
        return &me;
    }
    return m_users.FindHeld(id, note);
}

void GameServerClient::RemoveFromRoom(GS_UserData* user) {
    if (!user || !RoomValid(user->wRoomID)) return;
    const bool runAway = m_pGameModule && m_pGameModule->UserLeftIsRunAway();
    m_pRooms->GetRoomData(user->wRoomID)->RemoveMember(user, runAway);
}

inline GS_UserData* GameServerClient::StoreUserRecord(const MsgReader& in, int at, UserForm form, uint32 seconds,
                                                      GS_UserData* known, uint8* knownNote) {
    // The record is unpacked straight into the table's: no copy of a whole
    // record on the way, and a newcomer's record is written once.
    GS_UserData* stored = known;
    if (known) {
        NoteUser(*known, knownNote);
        NoteTable(known->wRoomID);
        RemoveFromRoom(known);
        known->props.Init();
    } else {
        const uint32 id = in.Get32(at);
        uint8* note;
        if (!(stored = m_users.NewHeld(id, note))) return nullptr;
        NoteNewUser(id, *note);
    }
    UnpackMeasuredUserRecord(in, at, form, static_cast<GS_UserFields&>(*stored), seconds);
    if (!m_bClient20.load()) {
        // Before the server information only one balance means anything.
        if (m_wServerFlags.load() & GameServerInfo::FLAG_MONEY_GAME)
            stored->nScore = 0;
        else
            stored->nMoney = 0;
    }
    if (stored->dwUserID != m_users.GetMyData().dwUserID && RoomValid(stored->wRoomID)) {
        int32 join;
        {
            ZAutoLock g(m_lock);
            join = m_info.nRoomJoinValue;
        }
        m_pRooms->GetRoomData(stored->wRoomID)->AddMember(stored, join);
    }
    NoteTable(stored->wRoomID);
    return stored;
}

bool GameServerClient::RefusedByCap(const GS_UserData* known) { return !known && m_users.IsFullHeld(); }

int32 GameServerClient::UserCapError(void* peer, const char* name) {
    if (m_users.NoRecordLeft())
        Debug("GameServerClient: more than %u user records kept (tables cleared within the departures' grace); "
              "the connection ends",
              static_cast<unsigned>(GSC_UserDataManage::MAX_RECORDS));
    else
        Debug("GameServerClient: more than %u users on the game server; the connection ends",
              GSC_UserDataManage::MAX_USERS);
    return SizeError(peer, name);
}

int32 GameServerClient::OnUserList(const MsgReader& in, UserForm form, void* peer, const char* name) {
    bool full = false;
    {
        // One message holds a few dozen records at most: the lock is held
        // for a bounded batch.
        ZAutoLock table(m_users.GetLock());
        int at = 4;
        int index = 0;
        const uint32 seconds = TickSeconds();
        while (at < in.Size()) {
            const int used = MeasureUserRecord(in, at, form);
            if (used < 0) {
                Debug("GameServerClient::OnUserList() record %d runs past the message; rest ignored", index);
                break;
            }
            uint8* note;
            GS_UserData* known = m_users.FindHeld(in.Get32(at), note);
            if (RefusedByCap(known)) {
                full = true;
                break;
            }
            StoreUserRecord(in, at, form, seconds, known, note);
            at += used;
            ++index;
        }
    }
    if (full) return UserCapError(peer, name);
    Notify(EV_GS_USERLIST_DONE, 0);
    return ZOK;
}

int32 GameServerClient::OnUserComeIn(const MsgReader& in, UserForm form, void* peer, const char* name) {
    GS_UserData* stored = nullptr;
    {
        ZAutoLock table(m_users.GetLock());
        if (MeasureUserRecord(in, 4, form) < 0) {
            Debug("GameServerClient::OnUserComeIn() the record runs past the message");
            return ZOK;
        }
        uint8* note;
        GS_UserData* known = m_users.FindHeld(in.Get32(4), note);
        if (RefusedByCap(known)) return UserCapError(peer, name);
        stored = StoreUserRecord(in, 4, form, TickSeconds(), known, note);
    }
    Notify(EV_GS_USERCOMEIN, reinterpret_cast<LPARAM>(stored));
    return ZOK;
}

void GameServerClient::OnSeat(const MsgReader& in, uint8 id) {
    const uint32 user = in.Get32(4);
    const WORD room = in.Get16(8);
    const BYTE seat = in.Get8(10);
    const bool watcher = id == GS_HALL_WATCHERCOMEIN;
    const int limit = SeatLimit();
    const bool seatOk = watcher ? seat <= limit : (seat >= 1 && seat <= limit);
    bool mine = false, entered = false, placed = false, inMyRoom = false;
    GS_UserData* rec = nullptr;
    uint8* note = nullptr;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug(id == GS_HALL_WATCHERCOMEIN     ? "OnWatcherComeInRoom Fail! m_pRoomDataManager == NULL"
                  : id == GS_HALL_USERCOMEINROOM ? "OnUserComeInRoom Fail! m_pRoomDataManager == NULL"
                                                 : "OnUserComeInRoom_PSW! m_pRoomDataManager == NULL");
            return;
        }
        const bool roomOk = m_pRooms->ValidRoomID(room);
        if (!roomOk || !seatOk) Debug("GameServerClient: seat message refused (room %u, seat %u)", room, seat);
        GS_UserData& me = m_users.GetMyData();
        if (user == me.dwUserID) {
            mine = true;
            if (roomOk && seatOk && m_pGameModule) {
                // Out of any earlier room before taking the new seat.
                RemoveFromRoom(&me);
                GSC_RoomData* r = m_pRooms->GetRoomData(room);
                if (watcher)
                    m_pGameModule->WatcherComeInRoom(room, seat, r);
                else
                    m_pGameModule->ComeInRoom(room, seat, r);
                entered = true;
            } else {
                m_bSeatRequest = true;
            }
        } else if ((rec = m_users.FindHeld(user, note)) != nullptr) {
            NoteUser(*rec, note);
            NoteTable(rec->wRoomID);
            if (watcher) rec->byFlags |= GSU_FLAG_WATCHER;
            if (roomOk && seatOk) {
                NoteTable(room);
                RemoveFromRoom(rec);
                // A player seat ends any watching, also one whose table was
                // cleared under the watcher (the flag then outlived it).
                if (watcher)
                    rec->byFlags |= GSU_FLAG_WATCHER;
                else
                    rec->byFlags &= static_cast<uint8>(~GSU_FLAG_WATCHER);
                rec->wRoomID = room;
                rec->byStation = seat;
                int32 join;
                {
                    ZAutoLock g(m_lock);
                    join = m_info.nRoomJoinValue;
                }
                m_pRooms->GetRoomData(room)->AddMember(rec, join);
                placed = true;
                inMyRoom = me.wRoomID != 0 && me.wRoomID == room;
            }
        }
        if (id == GS_HALL_USERCOMEINROOM_PSW && roomOk) m_pRooms->GetRoomData(room)->MarkLocked();
    }
    if (mine) {
        if (!entered) NotifyOwn(EV_GS_SEAT_FAIL, 0);  // the session posted its own event otherwise
        return;
    }
    if (!placed) {
        Notify(EV_GS_SEAT_NOT_APPLIED, 0);
        return;
    }
    Notify(EV_GS_USER_ENTERED_ROOM, reinterpret_cast<LPARAM>(rec));
    if (inMyRoom) Notify(EV_GS_USER_ENTERED_MYROOM, reinterpret_cast<LPARAM>(rec));
}

void GameServerClient::OnUserReady(const MsgReader& in) {
    const uint32 user = in.Get32(4);
    WPARAM events[2] = {0, 0};
    GS_UserData* rec = nullptr;
    uint8* note = nullptr;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("m_pRoomDataManager == NULL");
            return;
        }
        GS_UserData& me = m_users.GetMyData();
        if (user == me.dwUserID) {
            if (!RoomValid(me.wRoomID)) return;
            m_pRooms->GetRoomData(me.wRoomID)->SetReady(&me);
            events[0] = EV_GS_I_READY;
        } else if ((rec = m_users.FindHeld(user, note)) != nullptr && RoomValid(rec->wRoomID)) {
            NoteUser(*rec, note);
            NoteTable(rec->wRoomID);
            m_pRooms->GetRoomData(rec->wRoomID)->SetReady(rec);
            events[0] = EV_GS_USER_READY;
            if (me.wRoomID != 0 && rec->wRoomID == me.wRoomID) events[1] = EV_GS_MYROOM_USER_READY;
        }
    }
    for (WPARAM e : events) {
        if (e == EV_GS_I_READY)
            NotifyOwn(e, 0);
        else if (e)
            Notify(e, reinterpret_cast<LPARAM>(rec));
    }
}

void GameServerClient::OnUserLeftRoom(const MsgReader& in) {
    const uint32 user = in.Get32(4);
    bool mine = false, left = false, inMyRoom = false;
    GS_UserData* rec = nullptr;
    uint8* note = nullptr;
    WORD room = 0;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("m_pRoomDataManager == NULL");
            return;
        }
        GS_UserData& me = m_users.GetMyData();
        if (user == me.dwUserID) {
            mine = true;
            m_bSeatRequest = true;
            RemoveFromRoom(&me);
            m_users.ILeft();
            if (m_pGameModule) m_pGameModule->UserLeft();
        } else if ((rec = m_users.FindHeld(user, note)) != nullptr && RoomValid(rec->wRoomID)) {
            room = rec->wRoomID;
            inMyRoom = me.wRoomID != 0 && me.wRoomID == room;
            NoteUser(*rec, note);
            NoteTable(room);
            RemoveFromRoom(rec);
            left = true;
        }
    }
    if (mine) {
        NotifyOwn(EV_GS_I_LEFT_ROOM, 0);
        return;
    }
    if (!left) return;
    Notify(EV_GS_ROOM_CHANGED, room);
    Notify(EV_GS_USER_LEFT_ROOM, reinterpret_cast<LPARAM>(rec));
    if (inMyRoom) Notify(EV_GS_USER_LEFT_MYROOM, reinterpret_cast<LPARAM>(rec));
}

void GameServerClient::OnILeftRoom(WPARAM event) {
    WORD room;
    {
        ZAutoLock table(m_users.GetLock());
        m_bSeatRequest = true;
        GS_UserData& me = m_users.GetMyData();
        room = me.wRoomID;
        RemoveFromRoom(&me);
        m_users.ILeft();
        if (m_pGameModule) m_pGameModule->UserLeft();
    }
    NotifyOwn(event, room);
}

void GameServerClient::OnUserLeft(const MsgReader& in) {
    const uint32 user = in.Get32(4);
    GS_UserData* rec;
    WORD room;
    bool inMyRoom;
    {
        ZAutoLock table(m_users.GetLock());
        uint8* note;
        rec = m_users.FindHeld(user, note);
        if (!rec) return;
        room = rec->wRoomID;
        NoteUser(*rec, note);
        NoteTable(room);
        KeepLeftUser(*rec);
        const WORD mine = m_users.GetMyData().wRoomID;
        inMyRoom = mine != 0 && room == mine;
        if (!inMyRoom) {
            // Nothing to tell first: out of the room and the table at once.
            // The record keeps its data and address (the room fields now read 0).
            RemoveFromRoom(rec);
            m_users.DelHeld(user);
            m_changes.Left(user);
        }
    }
    if (inMyRoom) {
        // My room's window hears of it while the user is still in the table.
        Notify(EV_GS_USER_LEFT_MYROOM, reinterpret_cast<LPARAM>(rec));
        ZAutoLock table(m_users.GetLock());
        // The window may have taken the changes meanwhile, and found him
        // still in the table: his going is noted again.
        NoteUser(*rec);
        NoteTable(room);
        RemoveFromRoom(rec);
        m_users.DelHeld(user);
        m_changes.Left(user);
    }
    Notify(EV_GS_USER_LEFT_SERVER, reinterpret_cast<LPARAM>(rec));
    Notify(EV_GS_ROOM_CHANGED, room);
}

void GameServerClient::KeepLeftUser(const GS_UserData& rec) {
    // A ring of LEFT_USERS_MAX entries, reserved once (pages are touched
    // only as it fills), so departures allocate nothing.
    if (m_leftUsers.capacity() < LEFT_USERS_MAX) {
        try {
            m_leftUsers.reserve(LEFT_USERS_MAX);
        } catch (const std::bad_alloc&) {
            ZRet(ZFAIL, "GameServerClient: no memory for the left-users queue");
            return;
        }
    }
    size_t at;
    if (m_leftCount < LEFT_USERS_MAX) {
        at = (m_leftHead + m_leftCount) % LEFT_USERS_MAX;
        if (at == m_leftUsers.size()) m_leftUsers.emplace_back();
        ++m_leftCount;
    } else {
        // Full (nobody fetches them): the newest takes the oldest's place.
        if (m_leftDropped++ % LEFT_USERS_MAX == 0)
            Debug("GameServerClient: left-users queue full, oldest dropped");
        at = m_leftHead;
        m_leftHead = (m_leftHead + 1) % LEFT_USERS_MAX;
    }
    m_leftUsers[at].Keep(rec);
}

void GameServerClient::OnCutUserReturn(const MsgReader& in) {
    const WORD room = in.Get16(4);
    const BYTE seat = in.Get8(6);
    bool entered = false, ready = false;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("OnCutUserReturn Fail! m_pRoomDataManager == NULL");
            return;
        }
        if (m_pRooms->ValidRoomID(room) && seat >= 1 && seat <= SeatLimit() && m_pGameModule) {
            GS_UserData& me = m_users.GetMyData();
            RemoveFromRoom(&me);
            GSC_RoomData* r = m_pRooms->GetRoomData(room);
            m_pGameModule->ComeInRoom(room, seat, r);
            entered = true;
            if (me.wRoomID != 0) {
                r->SetReady(&me);
                ready = true;
            }
        } else {
            Debug("GameServerClient: cut return refused (room %u, seat %u)", room, seat);
        }
    }
    if (!entered) NotifyOwn(EV_GS_SEAT_FAIL, 0);
    if (ready) NotifyOwn(EV_GS_I_READY, 0);
}

void GameServerClient::NoteTablePlayers(WORD room) {
    // The game's event may be refused by a flooded window: the users'
    // playing and ready flags and the table's state reach the room's list
    // and grid through the change journal.
    GSC_RoomData* table = m_pRooms->GetRoomData(room);
    for (BYTE seat = 1; seat <= GSC_RoomData::MAX_SEATS; ++seat)
        if (GS_UserData* player = table->GetUser(seat)) NoteUser(*player);
    NoteTable(room);
}

void GameServerClient::NoteMyTablePlayers(WORD room) {
    // The room session changed the flags under the table lock of its own;
    // noted after it, so a take between the two still leaves the change
    // marked.
    ZAutoLock table(m_users.GetLock());
    if (RoomValid(room)) NoteTablePlayers(room);
}

void GameServerClient::OnGameBegin(WORD room) {
    bool mine = false;
    {
        ZAutoLock table(m_users.GetLock());
        if (!RoomValid(room)) return;
        mine = room == MyRoom() && m_pGameModule && m_pGameModule->GetMyRoomData() == m_pRooms->GetRoomData(room);
        if (!mine) {
            NoteTablePlayers(room);
            m_pRooms->GetRoomData(room)->GameBegin();
        }
    }
    if (mine) {
        m_pGameModule->GameBegin();  // also posts the event
        NoteMyTablePlayers(room);
    } else {
        Notify(EV_GS_GAMEBEGIN, room);
    }
}

void GameServerClient::OnGameEnd(WORD room) {
    bool mine = false;
    {
        ZAutoLock table(m_users.GetLock());
        if (!m_pRooms) {
            Debug("m_pRoomDataManager == NULL");
            return;
        }
        if (!RoomValid(room)) {
            // Logged and ignored, the connection kept: an error result would
            // end the connection, and with it my seat and any game I play at
            // another table, over the end of a game at a table this client
            // does not have (one a newer server information dropped, say).
            // A game begin for such a table is ignored the same way.
            Debug("GameServerClient::OnGameEnd() GetRoomData fail!");
            return;
        }
        mine = room == MyRoom() && m_pGameModule && m_pGameModule->GetMyRoomData() == m_pRooms->GetRoomData(room);
        if (!mine) {
            NoteTablePlayers(room);
            m_pRooms->GetRoomData(room)->GameEnd();
        }
    }
    if (mine) {
        m_pGameModule->GameEnd();
        NoteMyTablePlayers(room);
    } else {
        Notify(EV_GS_GAMEEND, room);
    }
}

void GameServerClient::OnServerInfo(const MsgReader& in, bool form21) {
    const int32 count = PeekServerInfoRoomCount(in);
    if (count < 0 || count > GSC_RoomManager::MAX_ROOMS) {
        Debug("GameServerClient: server information with room count %d refused", count);
        return;
    }
    {
        ZAutoLock g(m_lock);
        ReadServerInfo(in, form21, m_info);
        m_wServerFlags = m_info.wServerFlags;
    }
    m_bClient20 = true;
    {
        ZAutoLock table(m_users.GetLock());
        if (m_pRooms) {
            // Replace the rooms without freeing any a window may hold: clear
            // them in place, or keep the old table beside a larger new one.
            // Nobody sits anywhere any more.
            RemoveFromRoom(&m_users.GetMyData());
            m_users.ILeft();
            if (m_pGameModule) m_pGameModule->UserLeft();
            m_bSeatRequest = true;
            if (form21) m_users.Clear();
            // Rows of the cleared records must go, and every seat changed:
            // the windows read the table again once the message is handled.
            NoteAllUsers();
            // Every room becomes invalid at once; they are cleared below in
            // steps, the lock taken again for each.
            m_pRooms->Hide();
        }
    }
    for (bool cleared = false; !cleared;) {
        ZAutoLock table(m_users.GetLock());
        cleared = !m_pRooms || m_pRooms->ClearStep(ROOM_CLEAR_STEP);
    }
    {
        ZAutoLock table(m_users.GetLock());
        if (m_pRooms && m_pRooms->Reset(count)) {
            // same table, every room cleared
        } else {
            // The old table stays (windows may hold its rooms), emptied.
            if (m_pRooms) m_pRooms->Reset(0);
            int capacity = count;
            if (m_pRooms) {
                capacity = m_pRooms->GetCapacity() * 2;
                if (capacity < count) capacity = count;
                if (capacity > GSC_RoomManager::MAX_ROOMS) capacity = GSC_RoomManager::MAX_ROOMS;
            }
            std::unique_ptr<GSC_RoomManager> rooms(new (std::nothrow) GSC_RoomManager(capacity));
            if (!rooms || !rooms->IsValid() || !rooms->Reset(count)) {
                ZRet(ZFAIL, "m_pRoomDataManager != NULL");
                m_pRooms = nullptr;
                return;
            }
            m_pRooms = rooms.get();
            m_roomTables.push_back(std::move(rooms));
        }
        if (!form21) {
            // The users stay: seat those whose rooms exist again.
            void* it = nullptr;
            GS_UserData* u = nullptr;
            int32 join;
            {
                ZAutoLock g(m_lock);
                join = m_info.nRoomJoinValue;
            }
            do {
                m_users.GetData(u, it);
                if (u && RoomValid(u->wRoomID)) m_pRooms->GetRoomData(u->wRoomID)->AddMember(u, join);
            } while (it);
        }
    }
    NotifyOwn(EV_GS_SERVERINFO, 0);
}

void GameServerClient::OnSysMsg(const MsgReader& in) {
    const uint8 kind = in.Get8(4);
    Debug("%d", kind);
    char text[_GS_Hall_UserChat::TEXT_SIZE];
    in.Text(5, in.Size() - 5 - 1, text, sizeof text);
    const char* prefix = kind == 1 ? kPrefixNotice : kind == 2 ? kPrefixNews : kPrefixAdvert;
    _GS_Hall_UserChat rec{};
    rec.dwUserID = 0;
    rec.byRed = 255;
    // "%s %s" of prefix and text, cut to the record's field.
    std::string line = std::string(prefix) + " " + text;
    line.resize(std::min(line.size(), sizeof rec.szText - 1));
    std::memcpy(rec.szText, line.data(), line.size());
    if (m_chat.Add(rec) == 0) NotifyQueued(EV_GS_HALLCHAT, m_chat, GSC_ChatQueue::List::Hall);
    if (GetMyRoomID() != 0 && m_pGameModule) m_pGameModule->AddRoomChat(rec);
}

void GameServerClient::OnChat(const MsgReader& in, bool privately) {
    const int size = in.Size();
    if (privately) {
        _GS_Private_Chat rec;
        ChatRecordFromBody(rec, in.Data() + 4, size - 4 - 1);
        if (m_chat.Add(rec) == 0) NotifyQueued(EV_GS_PRIVATECHAT, m_chat, GSC_ChatQueue::List::Private);
    } else {
        _GS_Hall_UserChat rec;
        ChatRecordFromBody(rec, in.Data() + 4, size - 4 - 1);
        if (m_chat.Add(rec) == 0) NotifyQueued(EV_GS_HALLCHAT, m_chat, GSC_ChatQueue::List::Hall);
    }
}

void GameServerClient::OnHint(const MsgReader& in) {
    GS_HintText hint{};
    in.Text(4, in.Size() - 4, hint.szText, sizeof hint.szText);
    GS_HintText* kept;
    {
        ZAutoLock g(m_lock);
        kept = m_hints.Append(hint);
    }
    Notify(EV_GS_HINT, reinterpret_cast<LPARAM>(kept->szText));
}

void GameServerClient::AnswerKeepAlive() {
    MsgBuilder m(MAINID_GAMESERVER, GS_REQ_KEEPALIVE);
    Send(m);  // nothing before the login is accepted
}

int32 GameServerClient::ToSession(void* msg, int len, void* peer, void* kernel) {
    return m_pGameModule ? m_pGameModule->HandleMessage(msg, len, peer, kernel)
                         : ZRet(ZMSG_NOHANDLER, "GameServerClient::HandleMessage() no room session!");
}

int32 GameServerClient::RefuseSize(void* peer, uint8 id) {
    const MsgSizeRule* rule = SearchSizeRule(id);
    return SizeError(peer, rule ? rule->name : "?");
}

int32 GameServerClient::HandleMessage(void* msg, int len, void* peer, void* kernel) {
    // Every message passes here: the hot part stays small, and the rest of
    // the game server's messages (large locals, rare work) are handled in
    // OnServerMessage and functions of their own.
    const MsgView view(msg, len);
    if (!view.IsValid()) return ZRet(ZFAIL, "GameServerClient::HandleMessage() Invalid data size(head)!");
    if (!m_pGameModule) EnsureGameModule();
    EventSink* const sink = GetEventSink();
    const uint8 mainId = view.MainID();
    if (mainId == MAINID_PROP) {
        if (m_prop.GetEventSink() != sink) m_prop.SetEventSink(sink);
        return m_prop.HandleMessage(msg, len, peer, kernel);
    }
    if (m_pGameModule && m_pGameModule->GetEventSink() != sink) m_pGameModule->SetEventSink(sink);
    if (mainId != MAINID_GAMESERVER) return ToSession(msg, len, peer, kernel);

    const uint8 id = view.AssistantID();
    const SizeRange range = kSizeRanges.byId[id];
    if (len < range.min || len > range.max) return RefuseSize(peer, id);
    const MsgReader& in = view.Reader();
    // A busy server's most frequent messages are users arriving and
    // leaving: tested first, each a branch the processor predicts, before
    // the jump table of the rest.
    int32 result = ZOK;
    if (id == GS_HALL_USERCOMEIN21)
        result = OnUserComeIn(in, UserForm::V21, peer, "GS_HALL_USERCOMEIN21");
    else if (id == GS_HALL_USERLEFT)
        OnUserLeft(in);
    else
        result = OnServerMessage(in, id, peer, kernel);
    // After the message's own events: one mark for all the changes the
    // window has not taken yet.
    if (m_usersChangedDue) {
        m_usersChangedDue = false;
        NotifyCoalesced(EV_GS_USERS_CHANGED);
    }
    return result;
}

void GameServerClient::TakeUserChanges(UserChangeBatch& out) {
    ZAutoLock table(m_users.GetLock());
    if (m_changes.Take(out)) m_users.ClearNotes();
}

// Every game-server message but the two HandleMessage takes first (users
// arriving in the 2.1 form and users leaving), which never reach here.
int32 GameServerClient::OnServerMessage(const MsgReader& in, uint8 id, void* peer, void* kernel) {
    const int size = in.Size();
    void* const msg = const_cast<uint8*>(in.Data());
    switch (id) {
    case GS_HALL_LOGIN_OK:
        {
            ZAutoLock table(m_users.GetLock());
            m_users.GetMyData().dwLoginTime = timeGetTime();
        }
        m_bSendEnabled = true;
        NotifyOwn(EV_GS_LOGIN_OK, 0);
        return ZOK;
    case GS_HALL_USERLIST:
        return OnUserList(in, UserForm::V20, peer, "GS_HALL_USERLIST");
    case GS_HALL_USERLIST21:
        return OnUserList(in, UserForm::V21, peer, "GS_HALL_USERLIST21");
    case GS_HALL_USERCOMEIN:
        return OnUserComeIn(in, UserForm::V20, peer, "GS_HALL_USERCOMEIN");
    case GS_HALL_USERCOMEINROOM:
        OnSeat(in, GS_HALL_USERCOMEINROOM);
        return ZOK;
    case GS_HALL_USERCOMEINROOM_PSW:
        OnSeat(in, GS_HALL_USERCOMEINROOM_PSW);
        return ZOK;
    case GS_HALL_WATCHERCOMEIN:
        OnSeat(in, GS_HALL_WATCHERCOMEIN);
        return ZOK;
    case GS_HALL_COMEINROOM_FAIL:
        m_bSeatRequest = true;
        NotifyOwn(EV_GS_SEAT_FAIL, in.Get8(4));
        return ZOK;
    case GS_HALL_COMEINROOM_FAIL21:
        m_bSeatRequest = true;
        NotifyOwn(EV_GS_SEAT_FAIL21, static_cast<LPARAM>((in.Get8(4) << 16) + in.Get8(5)));
        return ZOK;
    case GS_HALL_USERREADY:
        OnUserReady(in);
        return ZOK;
    case GS_HALL_USERLEFTROOM:
        OnUserLeftRoom(in);
        return ZOK;
    case GS_HALL_USERCHAT:
        OnChat(in, false);
        return ZOK;
    case GS_HALL_UPDATEEMONEY:
    case GS_HALL_UPDATE_SCOREEMONEY: {
        const bool scoreMoney = id == GS_HALL_UPDATE_SCOREEMONEY;
        const bool moneyGame = (m_wServerFlags.load() & GameServerInfo::FLAG_MONEY_GAME) != 0;
        GS_UserData* rec = UpdateUser(in.Get32(4), UserScope::MeOrTable, [&](GS_UserData& u) {
            if (scoreMoney)
                u.ApplyUpdateScoreMoney(static_cast<int32>(in.Get32(12)), static_cast<int32>(in.Get32(8)),
                                        static_cast<int16>(in.Get16(16)));
            else
                u.ApplyUpdateMoney(static_cast<int32>(in.Get32(8)), static_cast<int8>(in.Get8(12)), moneyGame);
            return true;
        });
        if (!rec) return ZOK;
        Notify(EV_GS_MONEY_CHANGED, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_UPDATE_EXPERIENCE: {
        GS_UserData* rec = UpdateUser(in.Get32(4), UserScope::MeOrTable, [&](GS_UserData& u) {
            u.SetRights(in.Get32(12));
            u.SetLevel(in.Get8(20));
            u.wExp1 = in.Get16(16);
            u.wExp2 = in.Get16(18);
            u.nExperience = static_cast<int32>(in.Get32(8));
            return true;
        });
        if (!rec) return ZOK;
        Notify(EV_GS_EXPERIENCE, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_UPDATE_CHARMS: {
        GS_UserData* rec = UpdateUser(in.Get32(4), UserScope::Table, [&](GS_UserData& u) {
            u.dwCharm = in.Get32(8);
            return true;
        });
        if (!rec) return ZOK;
        Notify(EV_GS_CHARMS, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_USERCUT:
    case GS_HALL_CUTUSERLOGIN: {
        const bool cut = id == GS_HALL_USERCUT;
        GS_UserData* rec = UpdateUser(in.Get32(4), UserScope::MeOrTable, [&](GS_UserData& u) {
            if (cut)
                u.ApplyCut();
            else
                u.byFlags &= static_cast<uint8>(~GSU_FLAG_CUT);
            return true;
        });
        if (cut) {
            Notify(EV_GS_USERCUT, reinterpret_cast<LPARAM>(rec));
        } else {
            Notify(EV_GS_USERCOMEIN, reinterpret_cast<LPARAM>(rec));
            Notify(EV_GS_CUTUSERLOGIN, reinterpret_cast<LPARAM>(rec));
        }
        return ZOK;
    }
    case GS_HALL_GAMEEND:
        OnGameEnd(in.Get16(4));
        return ZOK;
    case GS_HALL_GAMEBEGIN:
        OnGameBegin(in.Get16(4));
        return ZOK;
    case GS_HALL_PLAYINGROOMLIST: {
        int count = in.Get16(4);
        if (count > (size - 6) / 2) {
            Debug("GameServerClient: playing-room list of %d rooms holds %d", count, (size - 6) / 2);
            count = (size - 6) / 2;
        }
        for (int i = 0; i < count; ++i) {
            const WORD room = in.Get16(6 + 2 * i);
            bool valid;
            {
                ZAutoLock table(m_users.GetLock());
                valid = RoomValid(room);
            }
            if (valid)
                OnGameBegin(room);
            else
                Notify(EV_GS_GAMEBEGIN, room);
        }
        return ZOK;
    }
    case GS_HALL_ROOMLOCK: {
        ZAutoLock table(m_users.GetLock());
        if (RoomValid(in.Get16(4))) m_pRooms->GetRoomData(in.Get16(4))->MarkLocked();
        return ZOK;
    }
    case GS_HALL_CUTDATA:
        ComeInRoom(in.Get16(4), in.Get8(6));
        return ZOK;
    case GS_HALL_CUTUSERRETURN:
        OnCutUserReturn(in);
        return ZOK;
    case GS_HALL_YOULEFTROOM:
        OnILeftRoom(EV_GS_I_LEFT_ROOM);
        return ZOK;
    case GS_HALL_YOULEFTROOM_SCORE:
        OnILeftRoom(EV_GS_I_LEFT_ROOM_SCORE);
        return ZOK;
    case GS_HALL_YOULEFTROOM_SCORE21:
        OnILeftRoom(EV_GS_I_LEFT_ROOM_SCORE);
        return ZOK;
    case GS_HALL_YOULEFTQUENEROOM:
        Debug("OnYouLeftQueneRoom()");
        OnILeftRoom(EV_GS_I_LEFT_QUEUEROOM);
        return ZOK;
    case GS_HALL_NOCHAT:
        m_bChatAllowed = false;
        Notify(EV_GS_NOCHAT, 0);
        return ZOK;
    case GS_HALL_GM_REMIND:
        // The id at +4 and a text ended by the message's last byte.
        {
            ZAutoLock g(m_lock);
            in.Text(8, size - 8 - 1, m_szLoginInfo, sizeof m_szLoginInfo);
        }
        m_dwGMID = in.Get32(4);
        Notify(EV_GS_GM_REMIND, 0);
        return ZOK;
    case GS_HALL_SYSMSG:
        OnSysMsg(in);
        return ZOK;
    case GS_HALL_GAMEPOINT:
        if (m_pGameModule) m_pGameModule->SetGamePoint(in.Get8(4));
        Notify(EV_GS_GAMEPOINT, 0);
        return ZOK;
    case GS_HALL_LOGIN_FAIL:
        NotifyOwn(EV_GS_LOGIN_FAIL, in.Get8(4));
        return ZOK;
    case GS_HALL_USERINVITE: {
        // Only an inviter who sits in a room can be answered.
        GS_UserData* rec =
            UpdateUser(in.Get32(4), UserScope::Table, [](GS_UserData& u) { return u.wRoomID != 0; });
        if (!rec) return ZOK;
        Notify(EV_GS_INVITE, reinterpret_cast<LPARAM>(rec));
        return ZOK;
    }
    case GS_HALL_FULL:
        NotifyOwn(EV_GS_FULL, in.Get8(4));
        return ZOK;
    case GS_HALL_YOURROOMID:
        NotifyOwn(EV_GS_MYROOMID, static_cast<LPARAM>(in.Get16(4) | (in.Get8(6) << 16)));
        return ZOK;
    case GS_HALL_GMNOTLOGIN:
        Notify(EV_GS_GMNOTLOGIN, 0);
        return ZOK;
    case GS_HALL_NEWFRIENDROOM_F:
        Notify(EV_GS_NEWFRIENDROOM_FAIL, 0);
        return ZOK;
    case GS_HALL_REQUEST_NULL:
        AnswerKeepAlive();
        return ZOK;
    case GS_HALL_ROOMMASTER:
    case GS_HALL_YOUAREROOMMASTER: {
        const bool told = id == GS_HALL_ROOMMASTER;
        {
            ZAutoLock table(m_users.GetLock());
            const GS_UserData& me = m_users.GetMyData();
            if (!RoomValid(me.wRoomID)) return ZOK;
            m_pRooms->GetRoomData(me.wRoomID)->SetMasterSeat(told ? in.Get8(4) : me.byStation);
        }
        if (told) Notify(EV_GS_ROOMMASTER, 0);
        return ZOK;
    }
    case GS_HALL_CUTMSG:
        // The server's notice that it cuts me: the window shows it (never a
        // box on this thread, which would stop the connection), and a full
        // queue must not lose the one reason the user gets.
        {
            ZAutoLock g(m_lock);
            in.Text(4, size > 4 ? size - 4 - 1 : 0, m_szCutMsg, sizeof m_szCutMsg);
        }
        NotifyOwn(EV_GS_CUTMSG, 0);
        return ZOK;
    case GS_HALL_GSLOGINMSG:
        {
            ZAutoLock g(m_lock);
            in.Text(4, size - 4, m_szLoginInfo, sizeof m_szLoginInfo);
        }
        m_bLoginStatus = true;
        NotifyOwn(EV_GS_LOGININFO, 0);
        return ZOK;
    case GS_HINT_MSG:
        OnHint(in);
        return ZOK;
    case GS_Hall_QueneResult:
        m_bQueueing = in.Get8(4) < 3;
        Notify(EV_GS_QUEUE_RESULT, 0);
        return ZOK;
    case GS_Hall_QueneUsers:
        m_wQueueUsers = in.Get16(4);
        m_byQueueMin = in.Get8(6);
        Notify(EV_GS_QUEUE_USERS, in.Get8(8));
        return ZOK;
    case GS_Hall_QueneUsers21:
        m_wQueueUsers = in.Get16(4);
        m_byQueueMin = in.Get8(6);
        m_byQueueAgree = in.Get8(7);
        Notify(EV_GS_QUEUE_USERS, in.Get8(10));
        return ZOK;
    case GS_Hall_QueneConfirm:
        Notify(EV_GS_QUEUE_CONFIRM, 0);
        return ZOK;
    case GS_HALL_YOURGAMEDATA20:
    case GS_HALL_YOURGAMEDATA21: {
        const bool v21 = id == GS_HALL_YOURGAMEDATA21;
        {
            ZAutoLock table(m_users.GetLock());
            ApplyMyGameData(in, v21 ? UserForm::V21 : UserForm::V20, m_users.GetMyData());
        }
        NotifyOwn(EV_GS_MYGAMEDATA, 0);
        return ZOK;
    }
    case GS_HALL_SERVERINFO20:
        OnServerInfo(in, false);
        return ZOK;
    case GS_HALL_SERVERINFO21:
        OnServerInfo(in, true);
        return ZOK;
    case GS_HALL_LOGIN_LOCK_MSG:
        NotifyOwn(EV_GS_LOGIN_LOCK, static_cast<LPARAM>(in.Get32(4)));
        return ZOK;
    case GS_HALL_YOURNETSPEED: {
        {
            ZAutoLock table(m_users.GetLock());
            m_users.GetMyData().wNetSpeed = in.Get16(4);
        }
        Notify(EV_GS_NETSPEED, 0);
        return ZOK;
    }
    case GS_PRIVATE_CHAT:
        OnChat(in, true);
        return ZOK;
    default:
        return ToSession(msg, size, peer, kernel);
    }
}

}  // namespace NetCore2
