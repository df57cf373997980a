/*
 * Chat records pass from the receive thread to the window thread through two bounded FIFOs, one
 * for hall chat and one for private chat, guarded by a single lock. Each added record is copied,
 * its text terminated, and then pushed. Each fetch copies out the oldest record and removes it; a
 * fetch that finds its list empty also clears that list's mark flag. ArmMark and DisarmMark change
 * the same flags under the same lock, so a mark is armed at most once per burst.
 */
#include "GSC_ChatQueue.h"

#include <cstring>

namespace NetCore2 {

namespace {

// The record is zeroed first, so a short body leaves every field it doesn't reach at zero. The
// copy is clamped to the record's size: a 300-byte body fills only the 264 bytes of a hall record.
// A null body or a length of 0 or less yields an all-zero record.
template <class R>
void FromBody(R& rec, const void* body, int len) {
    std::memset(&rec, 0, sizeof rec);
    if (!body || len <= 0) return;
    size_t n = static_cast<size_t>(len) < sizeof rec ? static_cast<size_t>(len) : sizeof rec;
    std::memcpy(&rec, body, n);
    rec.szText[R::TEXT_SIZE - 1] = '\0';
}

// The caller's record is left as it is. The terminated copy is made before the lock is taken, so
// the lock covers only the push.
template <class R>
R Terminated(const R& rec) {
    R copy = rec;
    copy.szText[R::TEXT_SIZE - 1] = '\0';
    return copy;
}

}  // namespace

void ChatRecordFromBody(_GS_Hall_UserChat& rec, const void* body, int len) { FromBody(rec, body, len); }
void ChatRecordFromBody(_GS_Private_Chat& rec, const void* body, int len) { FromBody(rec, body, len); }

GSC_ChatQueue::GSC_ChatQueue() = default;
GSC_ChatQueue::~GSC_ChatQueue() = default;

// The members are default-built first and then filled by assignment, so a copy starts with both
// mark flags clear.
GSC_ChatQueue::GSC_ChatQueue(const GSC_ChatQueue& other) { *this = other; }

// The mark flags of this queue are not copied or reset; only the records are replaced.
GSC_ChatQueue& GSC_ChatQueue::operator=(const GSC_ChatQueue& other) {
    if (this == &other) return *this;
    // Copy out under the other's lock, then fill under ours: never both held.
    GSC_ChatQueue& src = const_cast<GSC_ChatQueue&>(other);
    // These temporaries have the default capacity. Any records of the source beyond that are
    // dropped with a log line.
    ChatFifo<_GS_Hall_UserChat> hall("GSC_ChatQueue");
    ChatFifo<_GS_Private_Chat> priv("GSC_ChatQueue");
    {
        ZAutoLock g(src.m_lock);
        hall.CopyFrom(src.m_hall);
        priv.CopyFrom(src.m_private);
    }
    ZAutoLock g(m_lock);
    m_hall.Clear();
    m_private.Clear();
    m_hall.CopyFrom(hall);
    m_private.CopyFrom(priv);
    return *this;
}

int32 GSC_ChatQueue::Add(const _GS_Hall_UserChat& rec) {
    _GS_Hall_UserChat copy = Terminated(rec);
    ZAutoLock g(m_lock);
    return m_hall.Push(copy);
}

int32 GSC_ChatQueue::Add(const _GS_Private_Chat& rec) {
    _GS_Private_Chat copy = Terminated(rec);
    ZAutoLock g(m_lock);
    return m_private.Push(copy);
}

int32 GSC_ChatQueue::GetData(_GS_Hall_UserChat& out) {
    ZAutoLock g(m_lock);
    // Front and PopFront run under one lock hold, so no other fetch can take the same record in
    // between.
    if (!m_hall.Front(out)) {
        m_hallMarked = false;  // the fetch loop is done: a later record needs a mark of its own
        return ZFAIL;
    }
    m_hall.PopFront();
    return ZOK;
}

int32 GSC_ChatQueue::GetData(_GS_Private_Chat& out) {
    ZAutoLock g(m_lock);
    if (!m_private.Front(out)) {
        m_privateMarked = false;
        return ZFAIL;
    }
    m_private.PopFront();
    return ZOK;
}

bool GSC_ChatQueue::ArmMark(List list) {
    ZAutoLock g(m_lock);
    bool& marked = Marked(list);
    if (marked) return false;
    marked = true;
    return true;
}

void GSC_ChatQueue::DisarmMark(List list) {
    ZAutoLock g(m_lock);
    Marked(list) = false;
}

uint32 GSC_ChatQueue::HallCount() {
    ZAutoLock g(m_lock);
    return m_hall.Count();
}

uint32 GSC_ChatQueue::PrivateCount() {
    ZAutoLock g(m_lock);
    return m_private.Count();
}

void GSC_ChatQueue::Clear() {
    ZAutoLock g(m_lock);
    m_hall.Clear();
    m_private.Clear();
}

}  // namespace NetCore2
