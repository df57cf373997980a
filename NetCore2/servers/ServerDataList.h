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
// Leaves and directories are indexed by their 16-bit ids in tables of 256
// ids a page (NodeIdTable): adding, finding and deleting a leaf is O(1),
// whatever order the ids come in, and the walk in id order skips unused
// ids 64 at a time. The lock is taken per call, or once per batch of at
// most LEAF_BATCH leaves (AddLeaves, a list message), so the window thread
// never waits for more than one batch.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "ServerData.h"

#include "NodeIdTable.h"
#include "NodePool.h"
#include "RecordPool.h"

#include <functional>
#include <vector>

namespace NetCore2 {

class VARNICK25_API ServerDataList {
public:
    static constexpr int MAX_LEAVES = 65536;
    static constexpr int MAX_DIRS = 65536;
    static constexpr size_t RETIRE_GRACE = 16384;
    static constexpr size_t MAX_RECORDS = 2 * size_t{MAX_LEAVES + MAX_DIRS} + RETIRE_GRACE;
    // The most leaves (directories) AddLeaves (AddDirectories) adds under
    // one take of the lock.
    static constexpr int LEAF_BATCH = 64;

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
    // One directory of a list message.
    struct DirEntry {
        uint16 parent;
        uint16 id;
        uint8 kind;
        uint16 nameId;
        const char* name;
    };
    // Adds the directories of a list message as AddDirectory does, the lock
    // taken once per LEAF_BATCH directories. Stops at the first directory
    // the record cap refuses and then returns false.
    bool AddDirectories(const DirEntry* dirs, size_t count);
    // Stores a copy of `data`: a leaf with the same node id and parent is
    // overwritten in place (its pointer stays and shows the new data),
    // otherwise a new record is made. Null when a new leaf would pass
    // MAX_LEAVES or MAX_RECORDS, or allocation fails.
    ServerData* AddLeaf(const ServerData& data);
    // As AddLeaf, with the owner's address slot set to `addr`.
    ServerData* AddLeafEx(const ServerData& data, void*& addr);
    // Adds the leaves of a list message: records for all of them are
    // reserved in one step, then each is added as AddLeaf does, the lock
    // taken once per LEAF_BATCH leaves. stored[i] is what AddLeaf gives for
    // data[i]. Stops at the first leaf a cap refuses (the rest stay null)
    // and then returns false.
    bool AddLeaves(const ServerData* data, size_t count, ServerData** stored);

    // p null: the first directory (leaf); otherwise the one after p; null
    // after the last. A directory p that is not in the list gives null; a
    // leaf p that has left the tree gives the next leaf in id order after
    // it (the walk goes on). Not locked: a walker beside the receive thread
    // holds the lock (Lock) across its walk.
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
    // The leaves of one node id, in arrival order: the first in the slot,
    // the others (the same server under other parents) linked behind it.
    struct LeafLink {
        ServerData* leaf;
        LeafLink* next;
    };
    struct LeafSlot {
        ServerData* first;
        LeafLink* more;
    };

    // AddDirectory with the lock held.
    int32 AddDirectoryHeld(const DirEntry& e);
    // AddLeaf with the lock held.
    ServerData* AddLeafHeld(const ServerData& data);
    // The first leaf with an id at or after `from`, or null; the cursor id
    // becomes its id.
    ServerData* FirstLeafFrom(int from);
    // The leaf after p in the walk (the first for null).
    ServerData* NextLeaf(const ServerData* p);

    ZCriticalSection m_lock;
    std::vector<ServerData*> m_dirs;
    NodeIdTable<ServerData*> m_dirIndex;
    RecordPool<ServerData> m_pool{RETIRE_GRACE, 256, MAX_RECORDS};
    NodeIdTable<LeafSlot> m_leaves;
    NodePool m_links;  // the LeafLinks
    size_t m_leafCount = 0;
    size_t m_dirCursor = 0;  // index of the last returned directory
    // The last leaf GetLeafData returned and the id it was found under: the
    // next step needs no read of the record.
    ServerData* m_leafCursor = nullptr;
    uint16 m_leafCursorId = 0;
};

}  // namespace NetCore2
