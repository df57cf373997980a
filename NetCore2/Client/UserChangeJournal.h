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
#pragma once

#include "Varnick25Api.h"

#include "Base/ZType.h"

#include <unordered_set>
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
    bool TouchTable(uint16 table);
    // Every user may have changed, or the table was emptied: the window
    // reads the whole table again.
    bool TouchAll();
    // Moves what was noted into `out` (cleared first) and clears the mark.
    void Take(UserChangeBatch& out);

private:
    bool Raise() {
        const bool was = m_marked;
        m_marked = true;
        return !was;
    }

    UserChangeBatch m_batch;
    std::unordered_set<uint32> m_users;
    std::vector<bool> m_tables = std::vector<bool>(65536, false);
    bool m_marked = false;
};

}  // namespace NetCore2
