/*
 * Implements the server tree. Directories live in m_dirs, with m_dirIndex mapping id to record;
 * leaves live in m_leaves, one slot per node id holding the first leaf and a chain of LeafLinks
 * for the same id under other parents. Every record comes from m_pool and every link from m_links.
 * Public methods take m_lock, and the *Held helpers assume it is held, so the batch adders can add
 * many entries under one take. The cursor walks (GetDirData, GetLeafData) take no lock and rely on
 * the caller holding Lock.
 */
#include "ServerDataList.h"

#include "Base/ZDebug.h"

#include <cstring>
#include <new>

namespace NetCore2 {

ServerDataList::~ServerDataList() = default;

int32 ServerDataList::AddDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name) {
    ZAutoLock hold(m_lock);
    return AddDirectoryHeld(DirEntry{parent, id, kind, nameId, name});
}

bool ServerDataList::AddDirectories(const DirEntry* dirs, size_t count) {
    for (size_t done = 0; done < count;) {
        // Batch end: with count 150 the batches end at 64, 128 and 150. The lock is released
        // between batches so the window thread can run.
        const size_t end = count - done > static_cast<size_t>(LEAF_BATCH) ? done + LEAF_BATCH : count;
        ZAutoLock hold(m_lock);
        // A directory lost to a failed allocation is skipped; only the pool cap stops the list.
        for (; done < end; ++done)
            if (AddDirectoryHeld(dirs[done]) != 0 && !m_pool.CanTake()) return false;
    }
    return true;
}

int32 ServerDataList::AddDirectoryHeld(const DirEntry& e) {
    // Get makes the id's slot if needed; null here means the table page could not be allocated.
    ServerData** slot = m_dirIndex.Get(e.id);
    if (!slot) return ZRet(ZFAIL, "ServerDataList::AddDirectory() out of memory!");
    // A known id is updated in place: its pointer and its place in m_dirs stay, and no record is
    // taken.
    if (*slot) {
        (*slot)->SetDirectory(e.parent, e.id, e.kind, e.nameId, e.name);
        return 0;
    }
    if (!m_pool.CanTake()) return ZRet(ZFAIL, "ServerDataList::AddDirectory() no record left!");
    ServerData* d = m_pool.Take(ServerData());
    if (!d) return ZRet(ZFAIL, "ServerDataList::AddDirectory() out of memory!");
    d->SetDirectory(e.parent, e.id, e.kind, e.nameId, e.name);
    try {
        m_dirs.push_back(d);
    } catch (const std::bad_alloc&) {
        m_pool.RetireQuietly(d);  // never named anywhere: no departure
        return ZRet(ZFAIL, "ServerDataList::AddDirectory() out of memory!");
    }
    *slot = d;
    // The slot is filled only after push_back succeeded, so m_dirIndex and m_dirs always hold the
    // same records.
    m_dirIndex.SetUsed(e.id, true);
    return 0;
}

ServerData* ServerDataList::AddLeaf(const ServerData& data) {
    ZAutoLock hold(m_lock);
    return AddLeafHeld(data);
}

ServerData* ServerDataList::AddLeafHeld(const ServerData& data) {
    const uint16 id = data.GetServerID();
    LeafSlot* slot = m_leaves.Get(id);
    if (!slot) {
        ZRet(ZFAIL, "ServerDataList::AddLeaf() out of memory!");
        return nullptr;
    }
    // A known (id, parent) is overwritten in place; a new one goes behind
    // the leaves of its id (arrival order).
    LeafLink** tail = &slot->more;
    if (slot->first) {
        if (slot->first->GetParent() == data.GetParent()) {
            *slot->first = data;
            return slot->first;
        }
        for (LeafLink* l = slot->more; l; l = l->next) {
            if (l->leaf->GetParent() == data.GetParent()) {
                *l->leaf = data;
                return l->leaf;
            }
            tail = &l->next;
        }
    }
    // Checked only after the overwrite search, so updating a known (id, parent) still works at
    // MAX_LEAVES.
    if (m_leafCount >= static_cast<size_t>(MAX_LEAVES)) return nullptr;
    ServerData* record = m_pool.Take(data);
    if (!record) {
        ZRet(ZFAIL, "ServerDataList::AddLeaf() out of memory!");
        return nullptr;
    }
    // The first leaf of an id sits in the slot itself; marking the id used makes NextUsed walks
    // see it.
    if (!slot->first) {
        slot->first = record;
        m_leaves.SetUsed(id, true);
    } else {
        void* link = nullptr;
        try {
            link = m_links.Take(sizeof(LeafLink));
        } catch (const std::bad_alloc&) {
        }
        // Null covers both a thrown bad_alloc and a null return from Take.
        if (!link) {
            m_pool.RetireQuietly(record);  // never named anywhere: no departure
            ZRet(ZFAIL, "ServerDataList::AddLeaf() out of memory!");
            return nullptr;
        }
        *tail = new (link) LeafLink{record, nullptr};
    }
    // Counts only new records; overwrites returned earlier.
    ++m_leafCount;
    return record;
}

bool ServerDataList::AddLeaves(const ServerData* data, size_t count, ServerData** stored) {
    // All entries are nulled first, so those past an early stop stay null.
    for (size_t i = 0; i < count; ++i) stored[i] = nullptr;
    for (size_t done = 0; done < count;) {
        ZAutoLock hold(m_lock);
        if (done == 0) {
            // AddLeafHeld never lets m_leafCount pass MAX_LEAVES, so this never underflows.
            // Example: 65500 leaves and count 100 reserve 36 records.
            const size_t room = static_cast<size_t>(MAX_LEAVES) - m_leafCount;
            m_pool.Reserve(count < room ? count : room);
        }
        const size_t end = count - done > static_cast<size_t>(LEAF_BATCH) ? done + LEAF_BATCH : count;
        for (; done < end; ++done) {
            stored[done] = AddLeafHeld(data[done]);
            // A leaf not stored for want of memory is skipped; one a cap
            // refuses ends the list.
            if (!stored[done] && (m_leafCount >= static_cast<size_t>(MAX_LEAVES) || !m_pool.CanTake())) return false;
        }
    }
    return true;
}

ServerData* ServerDataList::AddLeafEx(const ServerData& data, void*& addr) {
    // A copy, so the caller's record is not changed; addr is only read.
    ServerData copy(data);
    copy.SetAddr(addr);
    return AddLeaf(copy);
}

void ServerDataList::GetDirData(ServerData*& p) {
    size_t next = 0;
    if (p) {
        // Fast path: p is the last returned directory. Otherwise a linear search; a p that is not
        // found leaves next at size, giving null.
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
        // The cursor is parked at the end, so the next call with the old p misses the fast path
        // and searches.
        m_dirCursor = m_dirs.size();
        return;
    }
    m_dirCursor = next;
    p = m_dirs[next];
}

ServerData* ServerDataList::FirstLeafFrom(int from) {
    // Negative when no id at or after from is in use.
    const int id = m_leaves.NextUsed(from);
    if (id < 0) return nullptr;
    m_leafCursorId = static_cast<uint16>(id);
    // A used id always has a non-null first, since DelLeaf clears the used flag when first becomes
    // null.
    return m_leaves.Find(m_leafCursorId)->first;
}

void ServerDataList::GetLeafData(ServerData*& p) {
    p = NextLeaf(p);
    m_leafCursor = p;
}

ServerData* ServerDataList::NextLeaf(const ServerData* p) {
    if (!p) return FirstLeafFrom(0);
    // p is found by its id (records stay readable, even retired; the last
    // returned leaf by the id it was found under). When p has left the
    // tree, the walk goes on with the leaves of its id that are left: a
    // deletion takes the first leaf of an id, so those all came after p.
    const uint16 id = p == m_leafCursor ? m_leafCursorId : p->GetServerID();
    if (const LeafSlot* slot = m_leaves.Find(id)) {
        const LeafLink* after = nullptr;
        bool found = slot->first == p;
        if (found) {
            after = slot->more;
        } else {
            for (const LeafLink* l = slot->more; l && !found; l = l->next) {
                found = l->leaf == p;
                after = l->next;
            }
        }
        // p is no longer among this id's leaves: restart at the id's current first leaf.
        if (!found) return FirstLeafFrom(id);
        if (after) {
            m_leafCursorId = id;
            return after->leaf;
        }
    }
    // id + 1 is an int, so after id 65535 the search starts at 65536 instead of wrapping to 0.
    return FirstLeafFrom(id + 1);
}

void ServerDataList::ForEachDir(const std::function<void(ServerData&)>& fn) {
    ZAutoLock hold(m_lock);
    for (ServerData* d : m_dirs) fn(*d);
}

void ServerDataList::ForEachLeaf(const std::function<void(ServerData&)>& fn) {
    ZAutoLock hold(m_lock);
    for (int id = m_leaves.NextUsed(0); id >= 0; id = m_leaves.NextUsed(id + 1)) {
        const LeafSlot& slot = *m_leaves.Find(static_cast<uint16>(id));
        fn(*slot.first);
        for (const LeafLink* l = slot.more; l; l = l->next) fn(*l->leaf);
    }
}

ServerData* ServerDataList::GetDirById(uint16 id) {
    ZAutoLock hold(m_lock);
    ServerData* const* slot = m_dirIndex.Find(id);
    return slot ? *slot : nullptr;
}

ServerData* ServerDataList::GetLeafById(uint16 id) {
    ZAutoLock hold(m_lock);
    const LeafSlot* slot = m_leaves.Find(id);
    // Only the first leaf of that id; the others under other parents are reached through the
    // walks.
    return slot ? slot->first : nullptr;
}

int ServerDataList::SetUsersById(uint16 id, uint32 users) {
    ZAutoLock hold(m_lock);
    const LeafSlot* slot = m_leaves.Find(id);
    if (!slot || !slot->first) return 0;
    slot->first->SetUsers(users);
    int n = 1;
    // n counts the first leaf plus one for each link.
    for (const LeafLink* l = slot->more; l; l = l->next, ++n) l->leaf->SetUsers(users);
    return n;
}

bool ServerDataList::DelLeaf(uint16 nodeId) {
    ZAutoLock hold(m_lock);
    LeafSlot* slot = m_leaves.Find(nodeId);
    if (!slot || !slot->first) return false;
    // Retire, not RetireQuietly: this deletion counts as a departure toward other records' grace.
    m_pool.Retire(slot->first);
    if (LeafLink* second = slot->more) {
        // The second leaf moves up into the slot, so the remaining leaves keep their arrival
        // order.
        slot->first = second->leaf;
        slot->more = second->next;
        m_links.Give(second, sizeof(LeafLink));
    } else {
        slot->first = nullptr;
        // Clearing the used flag makes the walks skip the id.
        m_leaves.SetUsed(nodeId, false);
    }
    --m_leafCount;
    return true;
}

int ServerDataList::GetNodeNums() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_leafCount + m_dirs.size());
}

int ServerDataList::GetDirCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_dirs.size());
}

int ServerDataList::GetLeafCount() {
    ZAutoLock hold(m_lock);
    return static_cast<int>(m_leafCount);
}

bool ServerDataList::LeavesFull() {
    ZAutoLock hold(m_lock);
    return m_leafCount >= static_cast<size_t>(MAX_LEAVES);
}

bool ServerDataList::NoRecordLeft() {
    ZAutoLock hold(m_lock);
    return !m_pool.CanTake();
}

void ServerDataList::ReserveLeaves(size_t count) {
    ZAutoLock hold(m_lock);
    const size_t room = static_cast<size_t>(MAX_LEAVES) - m_leafCount;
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
    m_dirIndex.Clear();
    m_dirCursor = 0;
    return 0;
}

void ServerDataList::Clear() {
    ZAutoLock hold(m_lock);
    // The lock is recursive, so ClearDirectory can take it again here.
    ClearDirectory();
    for (int id = m_leaves.NextUsed(0); id >= 0; id = m_leaves.NextUsed(id + 1)) {
        const LeafSlot& slot = *m_leaves.Find(static_cast<uint16>(id));
        m_pool.RetireQuietly(slot.first);
        for (LeafLink* l = slot.more; l;) {
            LeafLink* next = l->next;
            m_pool.RetireQuietly(l->leaf);
            // Each link node goes back to m_links once its leaf is retired; the slots are dropped
            // afterwards by m_leaves.Clear.
            m_links.Give(l, sizeof(LeafLink));
            l = next;
        }
    }
    m_leaves.Clear();
    m_leafCount = 0;
}

void ServerDataList::PurgeRetired() {
    ZAutoLock hold(m_lock);
    // Ends the grace at once; only safe when no pointer to a retired record is still held or
    // queued.
    m_pool.EndGrace();
}

void ServerDataList::UpdateListFlagIdByGameType() {
    // ForEachLeaf holds the lock. Example: flags 0x0011 with "CasinoType" keep 0x0010 and become
    // 0x0012.
    ForEachLeaf([](ServerData& d) {
        bool casino = std::strcmp(d.GetGameType(), "CasinoType") == 0;
        uint16 kept = static_cast<uint16>(d.GetGameFlags() & ~(ServerData::FLAG_SCORE | ServerData::FLAG_MONEY));
        d.SetGameFlags(static_cast<uint16>(kept | (casino ? ServerData::FLAG_MONEY : ServerData::FLAG_SCORE)));
    });
}

void ServerDataList::UpdateListUsers() {
    ZAutoLock hold(m_lock);
    // Reset first, so repeated calls do not add onto old sums.
    for (ServerData* d : m_dirs) d->SetUsers(0);
    // A directory chain can loop when the server names a cycle; no chain is
    // longer than the number of directories.
    const size_t maxDepth = m_dirs.size();
    ForEachLeaf([&](ServerData& leaf) {
        const uint32 users = leaf.GetUsers();
        uint16 parent = leaf.GetParent();
        // Example: a leaf with 5 users under directory 3, whose parent is 1, where directory 1 is
        // its own parent: both directories gain 5 and the walk stops at 1.
        for (size_t depth = 0; depth < maxDepth; ++depth) {
            ServerData* const* slot = m_dirIndex.Find(parent);
            ServerData* dir = slot ? *slot : nullptr;
            if (!dir) break;
            dir->SetUsers(dir->GetUsers() + users);
            // A directory that names itself as parent ends the chain.
            if (dir->GetParent() == parent) break;
            parent = dir->GetParent();
        }
    });
}

}  // namespace NetCore2
