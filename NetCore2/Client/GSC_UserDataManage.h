// GSC_UserDataManage: my own record and the records of every other user on
// one game server.
//
// The game-server client fills the table on its receive thread; the
// lobby's windows read records through pointers handed out in events and
// getters. Those pointers stay valid, and keep naming the same user, for as
// long as the table lives: a record that leaves the table (DelUser, Clear)
// is retired, never freed or reused, and keeps the data it last had. Find
// and add are constant time (an index by user id beside the list, which
// keeps arrival order for walks).
//
// One recursive critical section guards the list, the index and my record.
// Every operation takes it for its own duration; a window that reads fields
// of records (which the receive thread updates under the same lock) holds
// it with Lock/Unlock around the reads.
#pragma once

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "GS_UserData.h"
#include "IdIndex.h"

#include <deque>

namespace NetCore2 {

class GSC_UserDataManage {
public:
    explicit GSC_UserDataManage(const BaseUserData& base);
    ~GSC_UserDataManage();
    // Not copyable: records are handed out by address.
    GSC_UserDataManage(const GSC_UserDataManage&) = delete;
    GSC_UserDataManage& operator=(const GSC_UserDataManage&) = delete;

    void SetMyBaseData(const BaseUserData& base);
    void SetMyData(const GS_UserData& data);
    // My record (the address never changes).
    GS_UserData& GetMyData() { return m_me; }
    const GS_BaseImage& GetMyBaseData() { return m_me; }
    void GetMyBaseData(BaseUserData& out);
    bool IsMe(const DWORD& id);

    // Copies the record in and returns the stored one. A user already in
    // the table keeps its record, which takes the new data. Null only when
    // memory runs out.
    GS_UserData* AddUser(const GS_UserData& data);
    // The live record of that id, or null.
    GS_UserData* FindUser(const DWORD& id);
    // Retires the record of that id (its data stays readable).
    void DelUser(const DWORD& id);
    // One step of a walk in arrival order. A null iterator starts at the
    // first record; each call gives the record at the iterator and the
    // iterator after it, null after the last record (which is still given).
    // An empty table, or an iterator whose record left the table meanwhile,
    // gives null in both. Hold Lock for a consistent walk.
    void GetData(GS_UserData*& out, void*& iterator);
    // My room and seat become 0.
    void ILeft();
    // Retires every record.
    void Clear();
    uint32 Count();
    // Records retired so far (kept until the table is destroyed).
    uint32 RetiredCount();

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    ZCriticalSection& GetLock() { return m_lock; }

private:
    struct Node {
        explicit Node(const GS_UserData& d) : data(d) {}
        GS_UserData data;
        Node* prev = nullptr;
        Node* next = nullptr;
        bool live = false;
    };
    void Retire(Node* node);

    GS_UserData m_me;
    ZCriticalSection m_lock;
    std::deque<Node> m_nodes;  // every node ever made; a deque never moves them
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    IdIndex<Node> m_index;  // the live records by user id
    uint32 m_retired = 0;
};

}  // namespace NetCore2
