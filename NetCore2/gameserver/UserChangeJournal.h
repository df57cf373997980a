// UserChangeJournal: which users and tables the game server's messages
// changed since the room window last looked, so that a burst of changes
// reaches the window as one mark however many events its queue refused.
//
// The receive thread notes each user before it changes him (Touch) and each
// table a user joins or leaves (TouchTable), under the user table's lock;
// the first note after a take raises the mark, and the client then posts
// EV_GS_USERS_CHANGED once. The window takes everything under the same lock
// (Take) and applies it from the table as it is then: a user is looked up
// again by id, and `before` names the record his row may still show (the
// live record he had when the burst began for him; a record of a departed
// user stays readable, see GSC_UserDataManage).
//
// Bounded: past MAX_USERS distinct users the journal forgets them and says
// "whole" instead, and the window reads the whole table again; so does a
// change to every user at once (TouchAll: the table emptied at a login).
//
// A busy server changes the same few users again and again between two
// takes, so the owner keeps a note beside each live user (the user table
// keeps it in its index, beside his id, where his lookup has just been):
// Touch with the note of a user noted since the last take is one compare,
// with no lookup of his id here. The note is the number of the period
// between two takes, so a take forgets every note at once; when the
// numbers come round (every 255 takes) the owner clears every note it
// keeps. A note must never hold the current period for a user the journal
// does not have: a new user's note starts at 0. A newcomer has no note
// yet; he can be in the journal only when he left since the last take, so
// the journal keeps the first few who left (Left) and looks a newcomer's id
// up only past them.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"
#include "IdIndex.h"

#include <vector>

namespace NetCore2 {

struct GS_UserData;

struct UserChange {
    uint32 id;
    GS_UserData* before;  // the live record when first noted; null when he was not in the table
};

struct VARNICK25_API UserChangeBatch {
    std::vector<UserChange> users;  // each id once, in the order first noted
    std::vector<uint16> tables;     // each table once
    bool whole = false;             // the users were too many to keep: read the whole table
    void Clear() {
        users.clear();
        tables.clear();
        whole = false;
    }
};

class VARNICK25_API UserChangeJournal {
public:
    static constexpr size_t MAX_USERS = 32768;

    // Each true when the mark was clear: the caller posts the mark.
    bool Touch(uint32 id, GS_UserData* before);
    bool TouchTable(uint16 table) {
        if (table != 0 && !m_tables[table]) AddTable(table);
        return Raise();
    }
    // Touch(id, before) for a user whose note the owner keeps in `note`,
    // which then tells that he is noted; nothing more when it tells so
    // already. A user whose note is of an earlier period is not in the
    // journal (every way in leaves his note at this period), so his id is
    // not looked up either.
    bool Touch(uint32 id, GS_UserData* before, uint8& note) {
        if (note == m_period) return false;  // noted since the last take: the mark is up
        note = m_period;
        return m_batch.whole ? Raise() : Add(id, before);
    }
    // A newcomer `id`, who has no record in the table yet; `note` is the
    // note the owner keeps of him from now on. He can be noted already only
    // when he left since the last take (his going noted him), so unless he
    // is among those who left, his id is not looked up; a user who joins
    // and leaves again and again between two takes costs a few compares.
    bool TouchNewcomer(uint32 id, uint8& note) {
        note = m_period;
        if (m_batch.whole) return Raise();
        for (uint32 i = 0; i < m_leftCount && i < LEFT_KEPT; ++i)
            if (m_left[i] == id) return Raise();  // noted when he left
        return m_leftCount > LEFT_KEPT ? Touch(id, nullptr) : Add(id, nullptr);
    }
    // The user `id`, noted already, leaves the table.
    void Left(uint32 id) {
        if (m_batch.whole || m_leftCount > LEFT_KEPT) return;
        for (uint32 i = 0; i < m_leftCount; ++i)
            if (m_left[i] == id) return;
        if (m_leftCount < LEFT_KEPT) m_left[m_leftCount] = id;
        ++m_leftCount;  // past LEFT_KEPT: too many to keep, newcomers are looked up
    }
    // Every user may have changed, or the table was emptied: the window
    // reads the whole table again.
    bool TouchAll();
    // Moves what was noted into `out` (cleared first) and clears the mark.
    // True when the periods came round: the caller clears every note it
    // keeps before anything is noted again.
    bool Take(UserChangeBatch& out);

private:
    bool Raise() {
        const bool was = m_marked;
        m_marked = true;
        return !was;
    }
    void AddTable(uint16 table);
    // Appends a user who is not in the batch yet.
    bool Add(uint32 id, GS_UserData* before);
    // Indexes the batch's ids for a lookup by id; false when out of memory.
    bool Index();

    // The users who left since the last take, the first LEFT_KEPT of them;
    // m_leftCount counts on past it to say that some were not kept.
    static constexpr uint32 LEFT_KEPT = 8;
    uint32 m_left[LEFT_KEPT] = {};
    uint32 m_leftCount = 0;

    UserChangeBatch m_batch;
    // The ids in m_batch.users, once a lookup by id was needed since the
    // last take (m_indexed; empty until then): Touch without a note, and a
    // newcomer when more left than m_left keeps. A flat table of the user
    // table's own kind; the value only marks an id present.
    IdIndex<const UserChangeJournal> m_users;
    bool m_indexed = false;
    std::vector<bool> m_tables = std::vector<bool>(65536, false);
    bool m_marked = false;
    uint8 m_period = 1;  // the note of this period; never 0
};

}  // namespace NetCore2
