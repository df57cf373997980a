// ServerDataList: the server tree - game directories in arrival order and
// server leaves ordered by node id - under one recursive lock.
//
// Record lifetime. The list allocates every record it holds (directories
// and leaves alike) from one pool of blocks reserved in one step and never
// returned to the system while the list lives. A pointer it hands out
// (AddLeaf, GetLeafById, GetDirById, the cursors, the pointers the
// server-list service posts) names a record that stays readable after it
// leaves the tree: removing a record (DelLeaf, ClearDirectory, Clear)
// retires it - it keeps its last content - and a retired record takes new
// data only after RETIRE_GRACE later departures. A departure is a leaf
// deletion (DelLeaf), and every one the service handles posts an event to
// the window, whose queue holds at most 10,000 posted messages, so by then
// every event that named the record has been handled. ClearDirectory and
// Clear post no event per record: the records they retire count as no
// departures, so they wait for RETIRE_GRACE later deletions themselves, and
// a leaf deleted just before a clear still waits its full grace. A late
// reader sees stale data, never freed memory, and a server adding and
// deleting leaves costs no memory.
//
// Caps. At most MAX_LEAVES leaves: a real lobby lists a few thousand game
// servers at the very most, and the cap keeps a faulty or hostile server
// from growing the lobby's memory without bound; AddLeaf refuses a new leaf
// past it (LeavesFull) and the service ends the connection. Directories are
// keyed by their 16-bit id, so there are never more than MAX_DIRS. The
// records made are capped too (MAX_RECORDS, about 51 MB): a full tree, the
// last RETIRE_GRACE deletions and one full tree cleared within their grace.
// A peer that has the tree cleared and refilled again and again with nothing
// deleted would otherwise make the cleared records pile up; past the cap a
// new record is refused (NoRecordLeft) like a leaf past MAX_LEAVES.
//
// Adding a leaf is O(log n) (and O(1) for the id-ordered lists servers
// send); the lock is taken per call, so a list message never holds it for
// longer than one entry.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "ServerData.h"

#include "NodePool.h"
#include "RecordPool.h"

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace NetCore2 {

class VARNICK25_API ServerDataList {
public:
    static constexpr int MAX_LEAVES = 65536;
    static constexpr int MAX_DIRS = 65536;
    static constexpr size_t RETIRE_GRACE = 16384;
    static constexpr size_t MAX_RECORDS = 2 * size_t{MAX_LEAVES + MAX_DIRS} + RETIRE_GRACE;

    ServerDataList() = default;
    ~ServerDataList();
    // The list owns its records; a copy would free them twice.
    ServerDataList(const ServerDataList&) = delete;
    ServerDataList& operator=(const ServerDataList&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // Adds a directory; one with the same id is updated in place. 0, or
    // 0x80004005 (logged) when the record cannot be made (NoRecordLeft says
    // whether the cap refused it).
    int32 AddDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name);
    // Stores a copy of `data`: a leaf with the same node id and parent is
    // overwritten in place (its pointer stays and shows the new data),
    // otherwise a new record is made. Null when a new leaf would pass
    // MAX_LEAVES or MAX_RECORDS, or allocation fails.
    ServerData* AddLeaf(const ServerData& data);
    // As AddLeaf, with the owner's address slot set to `addr`.
    ServerData* AddLeafEx(const ServerData& data, void*& addr);

    // p null: the first directory (leaf); otherwise the one after p; null
    // after the last, or when p is not in the list.
    void GetDirData(ServerData*& p);
    void GetLeafData(ServerData*& p);

    // Calls fn for each directory (leaf) in order, under the lock; fn must
    // not add or remove records.
    void ForEachDir(const std::function<void(ServerData&)>& fn);
    void ForEachLeaf(const std::function<void(ServerData&)>& fn);

    ServerData* GetDirById(uint16 id);
    ServerData* GetLeafById(uint16 id);
    // Sets the users of every leaf with that node id; the number of leaves set.
    int SetUsersById(uint16 id, uint32 users);
    // Retires the first leaf with that node id; false when there is none.
    bool DelLeaf(uint16 nodeId);
    // Leaves plus directories.
    int GetNodeNums();
    int GetDirCount();
    int GetLeafCount();
    // True when the tree holds MAX_LEAVES leaves: a new one is refused.
    bool LeavesFull();
    // True when a new record would pass MAX_RECORDS: a new leaf or
    // directory is refused.
    bool NoRecordLeft();
    // Makes room for `count` new leaves in one step (a list message).
    void ReserveLeaves(size_t count);
    // Records reserved for leaves and directories (live, retired and
    // spare): at most MAX_RECORDS; the live records plus RETIRE_GRACE plus
    // one block while nothing is cleared.
    size_t ReservedRecords();
    // Retires every directory, quietly (see above); the leaves stay.
    // Returns 0.
    int32 ClearDirectory();
    // Retires every record, quietly.
    void Clear();
    // Hands the retired records out again at once, without waiting for the
    // grace. Only for an owner that knows no pointer to them is held or
    // queued anywhere.
    void PurgeRetired();

    // Sets bits 0-1 of every leaf's game flags from its game-type text:
    // money game (2) for exactly "CasinoType", score game (1) otherwise. The
    // other flag bits (match, queue, new game, ...) are kept: the lobby's
    // tree and module loading read them after the list is complete.
    void UpdateListFlagIdByGameType();
    // Each directory's users become the sum of the users of all leaves below
    // it, nested directories included.
    void UpdateListUsers();

private:
    // The leaves by node id; equal ids keep arrival order (a multimap inserts
    // at the end of the equal range). Its nodes come from m_leafNodes.
    using LeafIndex = std::multimap<uint16, ServerData*, std::less<uint16>,
                                    PoolAllocator<std::pair<const uint16, ServerData*>>>;

    ZCriticalSection m_lock;
    std::vector<ServerData*> m_dirs;
    std::unordered_map<uint16, ServerData*> m_dirIndex;
    RecordPool<ServerData> m_pool{RETIRE_GRACE, 256, MAX_RECORDS};
    NodePool m_leafNodes;  // before m_leaves, which returns its nodes here
    LeafIndex m_leaves{LeafIndex::key_compare(), LeafIndex::allocator_type(&m_leafNodes)};
    size_t m_dirCursor = 0;  // index of the last returned directory
    LeafIndex::iterator m_leafCursor;  // the last returned leaf
    bool m_leafCursorValid = false;
};

}  // namespace NetCore2
