#include "UserChangeJournal.h"

namespace NetCore2 {

bool UserChangeJournal::Touch(uint32 id, GS_UserData* before) {
    if (m_batch.whole) return Raise();
    if (!m_indexed && !Index()) return TouchAll();
    if (m_users.Find(id)) return Raise();
    return Add(id, before);
}

bool UserChangeJournal::Add(uint32 id, GS_UserData* before) {
    // Too many to apply one by one anyway, or no memory to keep one more:
    // the window reads the table.
    if (m_batch.users.size() >= MAX_USERS || (m_indexed && !m_users.Insert(id, this))) return TouchAll();
    m_batch.users.push_back({id, before});
    return Raise();
}

bool UserChangeJournal::Index() {
    for (const UserChange& change : m_batch.users)
        if (!m_users.Insert(change.id, this)) return false;
    m_indexed = true;
    return true;
}

bool UserChangeJournal::TouchAll() {
    if (!m_batch.whole) {
        m_batch.whole = true;
        m_batch.users.clear();
        m_users.Clear();
        m_indexed = false;
        m_leftCount = 0;
    }
    return Raise();
}

void UserChangeJournal::AddTable(uint16 table) {
    m_tables[table] = true;
    m_batch.tables.push_back(table);
}

bool UserChangeJournal::Take(UserChangeBatch& out) {
    out.Clear();
    std::swap(out, m_batch);
    for (uint16 table : out.tables) m_tables[table] = false;
    // Forgotten one by one: clearing the index would wipe every slot it
    // grew for the largest burst ever noted (a room's whole user list at
    // login), on every take.
    if (m_indexed)
        for (const UserChange& change : out.users) m_users.Erase(change.id);
    m_indexed = false;
    m_marked = false;
    m_leftCount = 0;
    // Every note on the records is of a past period now.
    if (++m_period != 0) return false;
    m_period = 1;
    return true;
}

}  // namespace NetCore2
