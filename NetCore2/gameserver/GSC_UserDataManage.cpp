/*
 * Stores user records in pooled nodes that are found through an id index and chained in arrival
 * order, with my own record kept apart. Adding goes through AddNew: cap check, pool node, index
 * entry, then a link at the tail. Leaving goes through Retire, which unlinks the node and hands it
 * back to the pool without touching its data. Public calls take the table's recursive lock
 * themselves, while NewHeld expects the caller to hold it already through Lock.
 */
#include "GSC_UserDataManage.h"

#include "Base/ZDebug.h"

#include <new>

namespace NetCore2 {

GSC_UserDataManage::GSC_UserDataManage(const BaseUserData& base) {
    ZAutoLock g(m_lock);
    m_me.SetBaseImage(base);
}

GSC_UserDataManage::~GSC_UserDataManage() = default;

void GSC_UserDataManage::SetMyBaseData(const BaseUserData& base) {
    ZAutoLock g(m_lock);
    m_me.SetBaseImage(base);
}

void GSC_UserDataManage::SetMyData(const GS_MyData& data) {
    ZAutoLock g(m_lock);
    if (&data != &m_me) m_me = data;
}

void GSC_UserDataManage::SetMyData(const GS_UserData& data) {
    ZAutoLock g(m_lock);
    if (&data != &m_me) m_me = data;
}

GS_BaseImage GSC_UserDataManage::GetMyBaseData() {
    ZAutoLock g(m_lock);
    return m_me.BaseImage();
}

void GSC_UserDataManage::GetMyBaseData(BaseUserData& out) {
    ZAutoLock g(m_lock);
    m_me.GetBaseImage(out);
}

bool GSC_UserDataManage::IsMe(const DWORD& id) {
    ZAutoLock g(m_lock);
    return m_me.dwUserID == id;
}

GS_UserData* GSC_UserDataManage::AddUser(const GS_UserData& data) {
    ZAutoLock g(m_lock);
    // A known id keeps its node, so pointers already handed out for that user stay on the live
    // record; only the data is copied, and never onto itself.
    if (Node* known = m_index.Find(data.dwUserID)) {
        if (&known->data != &data) known->data = data;
        return &known->data;
    }
    return AddNew(data.dwUserID, data);
}

GS_UserData* GSC_UserDataManage::NewHeld(uint32 id, uint8*& note) {
    // Cleared first so that a failed add leaves the caller with no note.
    note = nullptr;
    return AddNew(id, GS_UserData::Unfilled{}, &note);
}

GS_UserData* GSC_UserDataManage::NotIndexed(Node* node) {
    m_pool.RetireQuietly(node);
    ZRet(-1, "GSC_UserDataManage::AddUser() out of memory");
    return nullptr;
}

template <class Data>
GS_UserData* GSC_UserDataManage::AddNew(uint32 id, const Data& data, uint8** note) {
    // Checked before taking a node, so a refused user takes nothing from the pool.
    if (m_index.Size() >= MAX_USERS) return nullptr;
    Node* node = m_pool.Take(data);
    if (!node) {
        ZRet(-1, "GSC_UserDataManage::AddUser() out of memory");
        return nullptr;
    }
    uint8* tag = m_index.Insert(id, node);
    // The node is not linked yet, so it goes back quietly and counts as no departure.
    if (!tag) return NotIndexed(node);
    if (note) *note = tag;
    Link(node);
    return &node->data;
}

GS_UserData* GSC_UserDataManage::FindUser(const DWORD& id) {
    // A thread that already holds the table through Lock reads the index directly instead of
    // taking the lock a second time.
    if (HeldByMe()) return FindHeld(id);
    ZAutoLock g(m_lock);
    Node* node = m_index.Find(id);
    return node ? &node->data : nullptr;
}

void GSC_UserDataManage::DelUser(const DWORD& id) {
    ZAutoLock g(m_lock);
    // An unknown id erases nothing and retires nothing.
    DelHeld(id);
}

void GSC_UserDataManage::GetData(GS_UserData*& out, void*& iterator) {
    ZAutoLock g(m_lock);
    Node* node = iterator ? static_cast<Node*>(iterator) : m_head;
    // A retired node has live false, so an iterator saved before its user left ends the walk
    // instead of following stale links. Because a null iterator starts over at the head, a walk
    // must stop once the returned iterator is null, after using out.
    if (!node || !node->live) {
        out = nullptr;
        iterator = nullptr;
        return;
    }
    out = &node->data;
    iterator = node->next;
}

void GSC_UserDataManage::ILeft() {
    ZAutoLock g(m_lock);
    m_me.wRoomID = 0;
    m_me.byStation = 0;
}

void GSC_UserDataManage::ClearNotes() {
    ZAutoLock g(m_lock);
    m_myNote = 0;
    m_index.ClearTags();
}

void GSC_UserDataManage::Clear() {
    ZAutoLock g(m_lock);
    while (m_head) Retire(m_head, false);
    m_index.Clear();
}

uint32 GSC_UserDataManage::Count() {
    ZAutoLock g(m_lock);
    return static_cast<uint32>(m_index.Size());
}

bool GSC_UserDataManage::IsFull() {
    ZAutoLock g(m_lock);
    return IsFullHeld();
}

bool GSC_UserDataManage::NoRecordLeft() {
    ZAutoLock g(m_lock);
    return !m_pool.CanTake();
}

void GSC_UserDataManage::Reserve(size_t count) {
    ZAutoLock g(m_lock);
    // AddNew keeps the index at or below MAX_USERS, so this subtraction cannot wrap. For example,
    // with 32,000 users live, Reserve(2000) reserves only 768 records.
    const size_t room = MAX_USERS - m_index.Size();
    m_pool.Reserve(count < room ? count : room);
}

size_t GSC_UserDataManage::ReservedCount() {
    ZAutoLock g(m_lock);
    return m_pool.Reserved();
}

uint32 GSC_UserDataManage::RetiredCount() {
    ZAutoLock g(m_lock);
    return m_retired;
}

}  // namespace NetCore2
