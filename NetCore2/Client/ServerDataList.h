// ServerDataList: the server tree - game directories in arrival order and
// server leaves ordered by node id - under one recursive lock.
//
// Record lifetime. The list allocates every record it holds. A pointer it
// hands out (AddLeaf, GetLeafById, the cursors, the pointers the server-list
// service posts) names a record that is never freed or reused while the list
// lives: removing a record (DelLeaf, ClearDirectory, Clear) retires it - it
// leaves the tree but keeps its last content - and retired records are freed
// only by the destructor (or PurgeRetired, for an owner that knows no such
// pointer is still around). A late reader sees stale data, never freed memory.
//
// Walking. GetDirData/GetLeafData keep one cursor each in the list, as the
// lobby's tree code expects; they take no lock, so a walker holds Lock()
// while the receive thread may change the tree. ForEachDir/ForEachLeaf walk
// under the lock with no shared cursor and are the better choice for new code.
//
// Several leaves may share a node id when their parents differ; the lookups
// by id act on the first of them in insertion order.
#pragma once

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "ServerData.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace NetCore2 {

class ServerDataList {
public:
    ServerDataList() = default;
    ~ServerDataList();
    // The list owns its records; a copy would free them twice.
    ServerDataList(const ServerDataList&) = delete;
    ServerDataList& operator=(const ServerDataList&) = delete;

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // Adds a directory; one with the same id is updated in place. 0, or
    // 0x80004005 (logged) when the record cannot be made.
    int32 AddDirectory(uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* name);
    // Stores a copy of `data`: a leaf with the same node id and parent is
    // overwritten in place (its pointer stays and shows the new data),
    // otherwise a new record is made. Null only when allocation fails.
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
    // Retires every directory; the leaves stay. Returns 0.
    int32 ClearDirectory();
    // Retires every record.
    void Clear();
    // Frees the retired directories, and the retired leaves when the tree
    // holds no leaf. Only for an owner that knows no pointer to them is held
    // or queued anywhere.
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
    // Leaf records live in a pool whose elements never move; the leaves are
    // a vector of (node id, record) kept sorted by id, equal ids in arrival
    // order. Lists arrive in id order, so adding is mostly an append.
    using LeafIndex = std::vector<std::pair<uint16, ServerData*>>;

    // [first, last) of the leaves with that id.
    std::pair<size_t, size_t> LeafRange(uint16 id) const;

    ZCriticalSection m_lock;
    std::vector<ServerData*> m_dirs;
    std::unordered_map<uint16, ServerData*> m_dirIndex;
    // The pool: blocks of records handed out in order, never moved or reused.
    static constexpr size_t POOL_BLOCK = 256;
    ServerData* NewLeafRecord(const ServerData& data);
    struct PoolFree {
        void operator()(void* p) const { ::operator delete(p); }
    };
    // Raw blocks: a record is constructed when handed out (records own
    // nothing, so they need no destruction).
    std::vector<std::unique_ptr<void, PoolFree>> m_pool;
    size_t m_poolUsed = POOL_BLOCK;  // records used in the last block
    LeafIndex m_leaves;
    std::vector<std::unique_ptr<ServerData>> m_retired;
    size_t m_dirCursor = 0;   // index of the last returned directory
    size_t m_leafCursor = 0;  // index of the last returned leaf
    bool m_leafCursorValid = false;
};

}  // namespace NetCore2
