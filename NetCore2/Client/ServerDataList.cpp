/*
 * Holds the server list: directories in arrival order in m_dirs with an id index, and leaves in an
 * ordered multimap keyed by server id, where one id may sit under several parents. Records are
 * taken from m_pool and retired back to it. Most methods take m_lock, and Clear calls
 * ClearDirectory while holding it, so the lock must let one thread take it twice. GetDirData and
 * GetLeafData keep a cursor so that the usual next step costs constant time.
 */
#include "ServerDataList.h"

#include "Base/ZDebug.h"

#include <cstring>
#include <iterator>
#include <new>
#include <unordered_map>
#include <utility>

namespace NetCore2 {

ServerDataList::~ServerDataList() = default;

// A known id is rewritten in place and keeps its slot in m_dirs; a new one must end up in both
// m_dirs and m_dirIndex, or in neither.
int32 ServerDataList::AddDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name) {
    ZAutoLock hold(m_lock);
    auto known = m_dirIndex.find(id);
    if (known != m_dirIndex.end()) {
        known->second->SetDirectory(parent, id, kind, nameId, name);
        return 0;
    }
    if (!m_pool.CanTake()) return ZRet(ZFAIL, "ServerDataList::AddDirectory() no record left!");
    ServerData* d = m_pool.Take(ServerData());
    if (!d) return ZRet(ZFAIL, "ServerDataList::AddDirectory() out of memory!");
    d->SetDirectory(parent, id, kind, nameId, name);
    try {
        m_dirs.push_back(d);
        m_dirIndex.emplace(id, d);
    } catch (const std::bad_alloc&) {
        // push_back may have succeeded before emplace threw; the entry is undone only when d is
        // last, so m_dirs keeps no retired record.
        if (!m_dirs.empty() && m_dirs.back() == d) m_dirs.pop_back();
        m_pool.RetireQuietly(d);  // never named anywhere: no departure
        return ZRet(ZFAIL, "ServerDataList::AddDirectory() out of memory!");
    }
    return 0;
}

// A leaf is identified by id and parent together: a match is overwritten and returned even at
// MAX_LEAVES; otherwise a new record is added, or nullptr returned when full or out of memory.
ServerData* ServerDataList::AddLeaf(const ServerData& data) {
    ZAutoLock hold(m_lock);
    const uint16 id = data.GetServerID();
    // A list in id order (as servers send it) adds past the last leaf: no
    // search, and the insert at the end is constant time.
    const bool pastLast = m_leaves.empty() || std::prev(m_leaves.end())->first < id;
    // With leaves 3, 5, 9, adding 12 skips the search; adding 5 under a new parent scans the 5s
    // and inserts before 9.
    auto range = pastLast ? std::make_pair(m_leaves.end(), m_leaves.end()) : m_leaves.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->GetParent() == data.GetParent()) {
            *it->second = data;
            return it->second;
        }
    }
    if (m_leaves.size() >= static_cast<size_t>(MAX_LEAVES)) return nullptr;
    ServerData* record = m_pool.Take(data);
    if (!record) {
        ZRet(ZFAIL, "ServerDataList::AddLeaf() out of memory!");
        return nullptr;
    }
    try {
        // Before the end of the equal range: arrival order among equal ids.
        m_leaves.emplace_hint(range.second, id, record);
    } catch (const std::bad_alloc&) {
        m_pool.RetireQuietly(record);  // never named anywhere: no departure
        ZRet(ZFAIL, "ServerDataList::AddLeaf() out of memory!");
        return nullptr;
    }
    return record;
}

ServerData* ServerDataList::AddLeafEx(const ServerData& data, void*& addr) {
    ServerData copy(data);
    copy.SetAddr(addr);
    return AddLeaf(copy);
}

// Null p starts at the first directory. If p is the record at m_dirCursor the step is constant
// time, otherwise m_dirs is scanned. The last directory, or a p not in the list, gives null and
// parks the cursor at the end. With [A, B, C], p = B yields C and p = C yields null.
void ServerDataList::GetDirData(ServerData*& p) {
    size_t next = 0;
    if (p) {
        if (m_dirCursor < m_dirs.size() && m_dirs[m_dirCursor] == p) {
            next = m_dirCursor + 1;
        } else {
            next = m_dirs.size();
            for (size_t i = 0; i < m_dirs.size(); ++i)
                if (m_dirs[i] == p) next = i + 1;
        }
    }
    if (next >= m_dirs.size()) {
        p = nullptr;
        m_dirCursor = m_dirs.size();
        return;
    }
    m_dirCursor = next;
    p = m_dirs[next];
}

// Walks leaves in id order, equal ids in arrival order; m_leafCursor is read only while
// m_leafCursorValid is set.
void ServerDataList::GetLeafData(ServerData*& p) {
    LeafIndex::iterator next = m_leaves.begin();
    if (p) {
        if (m_leafCursorValid && m_leafCursor->second == p) {
            next = std::next(m_leafCursor);
        } else {
            // Not the cursor: find p by its id (records stay readable, even
            // retired). A leaf removed under the walker continues with the
            // next id.
            auto range = m_leaves.equal_range(p->GetServerID());
            next = range.second;
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == p) next = std::next(it);
        }
    }
    if (next == m_leaves.end()) {
        p = nullptr;
        m_leafCursorValid = false;
        return;
    }
    m_leafCursor = next;
    m_leafCursorValid = true;
    p = next->second;
}

void ServerDataList::ForEachDir(const std::function<void(ServerData&)>& fn) {
    ZAutoLock hold(m_lock);
    for (ServerData* d : m_dirs) fn(*d);
}

void ServerDataList::ForEachLeaf(const std::function<void(ServerData&)>& fn) {
    ZAutoLock hold(m_lock);
    for (auto& leaf : m_leaves) fn(*leaf.second);
}

ServerData* ServerDataList::GetDirById(uint16 id) {
    ZAutoLock hold(m_lock);
    auto it = m_dirIndex.find(id);
    return it == m_dirIndex.end() ? nullptr : it->second;
}

// lower_bound gives the first leaf with this id, the earliest added among those under different
// parents.
ServerData* ServerDataList::GetLeafById(uint16 id) {
    ZAutoLock hold(m_lock);
    auto it = m_leaves.lower_bound(id);
    return it != m_leaves.end() && it->first == id ? it->second : nullptr;
}

// Returns how many leaves, under any parent, got the count; 0 for an unknown id.
int ServerDataList::SetUsersById(uint16 id, uint32 users) {
    ZAutoLock hold(m_lock);
    auto range = m_leaves.equal_range(id);
    int n = 0;
    for (auto it = range.first; it != range.second; ++it, ++n) it->second->SetUsers(users);
    return n;
}

// Removes only the first leaf with this id; leaves with the same id under other parents stay.
bool ServerDataList::DelLeaf(uint16 nodeId) {
    ZAutoLock hold(m_lock);
    auto first = m_leaves.lower_bound(nodeId);
    if (first == m_leaves.end() || first->first != nodeId) return false;
    // The erased iterator would dangle, so the cursor is dropped first; a cursor on another leaf
    // stays valid in a multimap.
    if (m_leafCursorValid && m_leafCursor == first) m_leafCursorValid = false;
    m_pool.Retire(first->second);
    m_leaves.erase(first);
    return true;
}

int ServerDataList::GetNodeNums() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_leaves.size() + m_dirs.size());
}

int ServerDataList::GetDirCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_dirs.size());
}

int ServerDataList::GetLeafCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_leaves.size());
}

bool ServerDataList::LeavesFull() {
    ZAutoLock hold(m_lock);
    return m_leaves.size() >= static_cast<size_t>(MAX_LEAVES);
}

bool ServerDataList::NoRecordLeft() {
    ZAutoLock hold(m_lock);
    return !m_pool.CanTake();
}

// Reserves no more than the free leaf slots: with 10 free and count 50, 10 are reserved. AddLeaf
// keeps the size at or below MAX_LEAVES, so room cannot wrap.
void ServerDataList::ReserveLeaves(size_t count) {
    ZAutoLock hold(m_lock);
    const size_t room = static_cast<size_t>(MAX_LEAVES) - m_leaves.size();
    m_pool.Reserve(count < room ? count : room);
}

size_t ServerDataList::ReservedRecords() {
    ZAutoLock hold(m_lock);
    return m_pool.Reserved();
}

int32 ServerDataList::ClearDirectory() {
    ZAutoLock hold(m_lock);
    // One clear, no event per directory: quiet retirements.
    for (ServerData* d : m_dirs) m_pool.RetireQuietly(d);
    m_dirs.clear();
    m_dirIndex.clear();
    m_dirCursor = 0;
    return 0;
}

void ServerDataList::Clear() {
    ZAutoLock hold(m_lock);
    ClearDirectory();
    for (auto& leaf : m_leaves) m_pool.RetireQuietly(leaf.second);
    m_leaves.clear();
    m_leafCursorValid = false;
}

void ServerDataList::PurgeRetired() {
    ZAutoLock hold(m_lock);
    m_pool.EndGrace();
}

// Each leaf keeps exactly one of FLAG_SCORE and FLAG_MONEY: money when the game type is exactly
// "CasinoType", score otherwise; other bits stay.
void ServerDataList::UpdateListFlagIdByGameType() {
    ZAutoLock hold(m_lock);
    for (auto& leaf : m_leaves) {
        ServerData& d = *leaf.second;
        bool casino = std::strcmp(d.GetGameType(), "CasinoType") == 0;
        uint16 kept = static_cast<uint16>(d.GetGameFlags() & ~(ServerData::FLAG_SCORE | ServerData::FLAG_MONEY));
        d.SetGameFlags(static_cast<uint16>(kept | (casino ? ServerData::FLAG_MONEY : ServerData::FLAG_SCORE)));
    }
}

// Rebuilds directory user counts from zero: each leaf's users are added to its parent directory
// and each one above it.
void ServerDataList::UpdateListUsers() {
    ZAutoLock hold(m_lock);
    std::unordered_map<uint16, ServerData*> byId;
    byId.reserve(m_dirs.size());
    for (ServerData* d : m_dirs) {
        d->SetUsers(0);
        byId.emplace(d->GetDirID(), d);
    }
    // A directory chain can loop when the server names a cycle; no chain is
    // longer than the number of directories.
    const size_t maxDepth = m_dirs.size();
    for (auto& leaf : m_leaves) {
        uint32 users = leaf.second->GetUsers();
        uint16 parent = leaf.second->GetParent();
        // A leaf with 5 users under directory 7, whose parent 2 has parent 0 that is no directory,
        // adds 5 to 7 and 2. With only directories 2 and 7 naming each other, maxDepth 2 adds to
        // each once.
        for (size_t depth = 0; depth < maxDepth; ++depth) {
            auto it = byId.find(parent);
            if (it == byId.end()) break;
            it->second->SetUsers(it->second->GetUsers() + users);
            if (it->second->GetParent() == parent) break;
            parent = it->second->GetParent();
        }
    }
}

}  // namespace NetCore2
