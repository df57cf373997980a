#include "UserChangeJournal.h"

namespace NetCore2 {

bool UserChangeJournal::Touch(uint32 id, GS_UserData* before) {
    if (!m_batch.whole) {
        // Too many to apply one by one anyway: the window reads the table.
        if (m_users.size() >= MAX_USERS && !m_users.count(id)) return TouchAll();
        if (m_users.insert(id).second) m_batch.users.push_back({id, before});
    }
    return Raise();
}

bool UserChangeJournal::TouchAll() {
    if (!m_batch.whole) {
        m_batch.whole = true;
        m_batch.users.clear();
        m_users.clear();
    }
    return Raise();
}

bool UserChangeJournal::TouchTable(uint16 table) {
    if (table != 0 && !m_tables[table]) {
        m_tables[table] = true;
        m_batch.tables.push_back(table);
    }
    return Raise();
}

void UserChangeJournal::Take(UserChangeBatch& out) {
    out.Clear();
    std::swap(out, m_batch);
    for (uint16 table : out.tables) m_tables[table] = false;
    // Forgotten one by one: clearing the set would wipe every bucket it
    // grew for the largest burst ever noted (a room's whole user list at
    // login), on every take.
    for (const UserChange& change : out.users) m_users.erase(change.id);
    m_marked = false;
}

}  // namespace NetCore2
