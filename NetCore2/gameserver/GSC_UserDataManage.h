// GSC_UserDataManage: my own record and the records of every other user on
// one game server.
//
// My record (GS_MyData) carries what only I have (lists, room settings,
// bank); the table's records are plain GS_UserData, a few lines each.
//
// The game-server client fills the table on its receive thread; the
// lobby's windows read records through pointers handed out in events and
// getters. A record that leaves the table (DelUser, Clear) is retired: it
// keeps the data it last had and its address stays readable; it takes a
// newcomer's data only after RETIRE_GRACE later departures (DelUser). Every
// departure posts at least one event to the room window, whose queue holds
// at most 10,000 posted messages, so by then every event that named the
// record has been handled (a window that keeps a record pointer longer
// copies the record, or holds the table's lock and looks the user up
// again). Clear posts no event per record, so the records it retires count
// as no departures: they wait for RETIRE_GRACE later departures themselves,
// and a record that left just before the clear still waits its full grace.
// Records come from blocks reserved in one step and are never returned to
// the system while the table lives, so users coming and going cost no
// memory.
//
// At most MAX_USERS users are in the table: a real game server holds a few
// thousand at the very most, and the cap keeps a faulty or hostile server
// from growing the lobby's memory without bound (about 10 MB at the cap).
// The records made are capped too (MAX_RECORDS): the live users, the last
// RETIRE_GRACE departures and one whole table cleared within their grace. A
// server that clears full tables again and again without users leaving would
// otherwise make the cleared records pile up; past the cap a new user is
// refused like one past MAX_USERS.
// Find and add are constant time (an index by user id beside the list,
// which keeps arrival order for walks).
//
// One recursive critical section guards the list, the index and my record.
// Every operation takes it for its own duration; a window that reads fields
// of records (which the receive thread updates under the same lock) holds
// it with Lock/Unlock around the reads.
#pragma once

#include "Varnick25Api.h"

#include "Base/ZLock.h"
#include "Base/ZType.h"
#include "GS_UserData.h"
#include "IdIndex.h"
#include "RecordPool.h"

#include <atomic>

namespace NetCore2 {

class VARNICK25_API GSC_UserDataManage {
public:
    static constexpr uint32 MAX_USERS = 32768;
    static constexpr size_t RETIRE_GRACE = 16384;
    static constexpr size_t MAX_RECORDS = 2 * size_t{MAX_USERS} + RETIRE_GRACE;
    // Records are reserved a large page at a time (about 6,500 records, 2 MB):
    // the records of a busy table lie in a few large pages.
    static constexpr size_t BlockRecords();

    explicit GSC_UserDataManage(const BaseUserData& base);
    ~GSC_UserDataManage();
    // Not copyable: records are handed out by address.
    GSC_UserDataManage(const GSC_UserDataManage&) = delete;
    GSC_UserDataManage& operator=(const GSC_UserDataManage&) = delete;

    void SetMyBaseData(const BaseUserData& base);
    // A whole record into mine; a user record clears what only I carry.
    void SetMyData(const GS_MyData& data);
    void SetMyData(const GS_UserData& data);
    // My record (the address never changes).
    GS_MyData& GetMyData() { return m_me; }
    GS_BaseImage GetMyBaseData();
    void GetMyBaseData(BaseUserData& out);
    bool IsMe(const DWORD& id);

    // Copies the record in and returns the stored one. A user already in
    // the table keeps its record, which takes the new data. Null when a new
    // user would pass MAX_USERS or MAX_RECORDS (IsFull) or memory runs out.
    GS_UserData* AddUser(const GS_UserData& data);
    // A record for a user arriving in a message, for a caller that holds
    // Lock, has looked the id up (FindHeld: not in the table) and fills every
    // plain field before it lets the lock go (UnpackUserRecord clears and
    // fills them): linked at the end of the list and found by `id`, holding
    // no props; `note` is the new user's change journal note (at 0; null
    // when there is no new record). Null when the table is full (IsFull) or
    // memory runs out.
    GS_UserData* NewHeld(uint32 id, uint8*& note);
    // True when a new user is refused: the table holds MAX_USERS users, or
    // a new record would pass MAX_RECORDS (NoRecordLeft).
    bool IsFull();
    bool NoRecordLeft();
    // IsFull for a caller that holds Lock.
    bool IsFullHeld() const { return m_index.Size() >= MAX_USERS || !m_pool.CanTake(); }
    // Makes room for `count` new records in one step (a user list).
    void Reserve(size_t count);
    // The live record of that id, or null. A caller that holds the table
    // through Lock (a window reading fields) is not made to take the lock
    // again.
    GS_UserData* FindUser(const DWORD& id);
    // The same for a caller that holds Lock already (the receive thread's
    // handlers): no second take of the lock on every message.
    GS_UserData* FindHeld(uint32 id) {
        Node* node = m_index.Find(id);
        return node ? &node->data : nullptr;
    }
    // The same, with the change journal's note of the user found (null
    // when none is found), which his lookup reads anyway. The note stays
    // valid until the table changes.
    GS_UserData* FindHeld(uint32 id, uint8*& note) {
        const IdIndex<Node>::Entry entry = m_index.Tagged(id);
        note = entry.tag;
        return entry.value ? &entry.value->data : nullptr;
    }
    // Retires the record of that id (its data stays readable).
    void DelUser(const DWORD& id);
    // The same for a caller that holds Lock.
    void DelHeld(uint32 id) {
        if (Node* node = m_index.Erase(id)) Retire(node, true);
    }
    // One step of a walk in arrival order. A null iterator starts at the
    // first record; each call gives the record at the iterator and the
    // iterator after it, null after the last record (which is still given).
    // An empty table, or an iterator whose record left the table meanwhile,
    // gives null in both. Hold Lock for a consistent walk.
    void GetData(GS_UserData*& out, void*& iterator);
    // My room and seat become 0.
    void ILeft();
    // Retires every record, quietly (see above).
    void Clear();

    // The change journal's note of the user whose live record is `user`
    // (UserChangeJournal), for a caller that holds Lock: mine, or the one
    // kept beside his id in the index. Null for a record that is not in the
    // table. Valid until the table changes.
    uint8* NoteHeld(const GS_UserData& user) {
        if (&user == &m_me) return &m_myNote;
        const IdIndex<Node>::Entry entry = m_index.Tagged(user.dwUserID);
        return entry.value && &entry.value->data == &user ? entry.tag : nullptr;
    }
    uint8& MyNote() { return m_myNote; }
    // Every note back to 0.
    void ClearNotes();
    uint32 Count();
    // Records retired so far.
    uint32 RetiredCount();
    // Records the table has reserved (live, retired and spare): at most
    // MAX_RECORDS; MAX_USERS + RETIRE_GRACE plus one block while no table
    // is cleared.
    size_t ReservedCount();

    // Lock notes which thread holds the table through it, so that a lookup
    // (FindUser) by that thread skips taking the lock a second time.
    void Lock() {
        m_lock.Lock();
        if (m_lockDepth++ == 0) m_lockHolder.store(ThisThread(), std::memory_order_relaxed);
    }
    void Unlock() {
        if (--m_lockDepth == 0) m_lockHolder.store(nullptr, std::memory_order_relaxed);
        m_lock.Unlock();
    }
    ZCriticalSection& GetLock() { return m_lock; }

private:
    // A record and its place in the arrival list. Records lie back to back
    // in their blocks, each starting on a line boundary: the record's first
    // line (what every update and lookup touches) is one line of the cache,
    // and the record, its prop map and its links fill four lines, which is
    // all a newcomer or a departure writes. The node spans an odd number of
    // lines (five, the last one padding) so that the first lines of a table
    // of thousands of users fall on every set of the cache, not on every
    // other one (an even stride would halve the cache they can use).
    struct alignas(64) Node {
        Node() = default;
        explicit Node(const GS_UserData& d) : data(d) {}
        // A user arriving in a message, whose fields the caller fills.
        explicit Node(GS_UserData::Unfilled u) : data(u) {}
        Node& operator=(const GS_UserData& d) {
            data = d;
            return *this;
        }
        // Reuse of a retired record (its props were dropped when it left)
        // for a user arriving in a message: the caller fills the fields.
        Node& operator=(GS_UserData::Unfilled) { return *this; }
        GS_UserData data;
        Node* prev = nullptr;
        Node* next = nullptr;
        bool live = false;
        char pad[64];
    };
    static_assert(sizeof(GS_UserData) + 2 * sizeof(Node*) + sizeof(bool) <= 4 * 64,
                  "a record, its props and its links lie in the node's first four lines");
    static_assert(sizeof(Node) % 64 == 0 && sizeof(Node) / 64 % 2 == 1, "a node spans an odd number of lines");
    // A new record for `data` linked at the end of the list, or null (caps,
    // memory).
    template <class Data>
    GS_UserData* AddNew(uint32 id, const Data& data, uint8** note = nullptr);
    // A record taken for a user the index could not hold: back to the pool,
    // never linked nor named (no departure); null for the caller.
    GS_UserData* NotIndexed(Node* node);
    // Links a new live record at the end of the list.
    void Link(Node* node) {
        node->live = true;
        node->prev = m_tail;
        if (m_tail)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
    }
    // Unlinks the record and retires it: as a departure, or quietly.
    void Retire(Node* node, bool departure) {
        if (node->prev)
            node->prev->next = node->next;
        else
            m_head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            m_tail = node->prev;
        node->prev = node->next = nullptr;
        node->live = false;
        // The data stays as it was for readers of old pointers; the props are
        // dropped, which nobody reads of a departed user.
        node->data.props.Init();
        if (departure)
            m_pool.Retire(node);
        else
            m_pool.RetireQuietly(node);
        ++m_retired;
    }

    // A value unique to each running thread, read without a call.
    static const void* ThisThread() { return __builtin_thread_pointer(); }
    // True when this thread holds the table through Lock. Only the holder
    // writes its own mark, and clears it before it lets the lock go, so a
    // thread that reads its own mark holds the lock.
    bool HeldByMe() const { return m_lockHolder.load(std::memory_order_relaxed) == ThisThread(); }

    alignas(64) GS_MyData m_me;  // its first line on a line boundary too
    uint8 m_myNote = 0;          // the change journal's note of me
    ZCriticalSection m_lock;
    std::atomic<const void*> m_lockHolder{nullptr};
    uint32 m_lockDepth = 0;  // nested Lock calls; changed only under the lock
    RecordPool<Node> m_pool{RETIRE_GRACE, BlockRecords(), MAX_RECORDS};
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    IdIndex<Node> m_index;  // the live records by user id
    uint32 m_retired = 0;
};

constexpr size_t GSC_UserDataManage::BlockRecords() {
    return (RecordPool<Node>::LARGE_PAGE + sizeof(Node) - 1) / sizeof(Node);
}

}  // namespace NetCore2
