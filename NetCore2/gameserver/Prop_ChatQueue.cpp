/*
 * Loudspeaker lines wait in a ChatFifo behind m_lock until the window drains them. m_marked
 * records whether a mark is pending: ArmMark sets it once, and a read or removal that finds the
 * queue empty clears it, so the next line arms a fresh mark.
 */
#include "Prop_ChatQueue.h"

#include <cstring>

namespace PropCore {

void LittleSpeakerFromBody(_Prop_Use_LittleSpeaker& rec, const void* body, int len) {
    std::memset(&rec, 0, sizeof rec);
    if (!body || len <= 0) return;
    // A short body leaves the rest zero: a 20-byte body fills the 9 header bytes and 11 text
    // bytes.
    size_t n = static_cast<size_t>(len) < sizeof rec ? static_cast<size_t>(len) : sizeof rec;
    std::memcpy(&rec, body, n);
    rec.szText[_Prop_Use_LittleSpeaker::TEXT_SIZE - 1] = '\0';
}

Prop_ChatQueue::Prop_ChatQueue(const Prop_ChatQueue& other) { *this = other; }

Prop_ChatQueue& Prop_ChatQueue::operator=(const Prop_ChatQueue& other) {
    if (this == &other) return *this;
    // Taking the source's lock needs it mutable, hence the cast; the source is only read.
    Prop_ChatQueue& src = const_cast<Prop_ChatQueue&>(other);
    NetCore2::ChatFifo<_Prop_Use_LittleSpeaker> copy("Prop_ChatQueue");
    {
        ZAutoLock g(src.m_lock);
        copy.CopyFrom(src.m_list);
    }
    ZAutoLock g(m_lock);
    m_list.Clear();
    m_list.CopyFrom(copy);
    return *this;
}

int32 Prop_ChatQueue::Add(const _Prop_Use_LittleSpeaker& rec) {
    _Prop_Use_LittleSpeaker copy = rec;
    // Terminated on the copy before the lock is taken, and the caller's record is left as it was.
    copy.szText[_Prop_Use_LittleSpeaker::TEXT_SIZE - 1] = '\0';
    ZAutoLock g(m_lock);
    return m_list.Push(copy);
}

int32 Prop_ChatQueue::ReadData(_Prop_Use_LittleSpeaker& out) {
    ZAutoLock g(m_lock);
    if (!m_list.Front(out)) {
        m_marked = false;  // the read loop is done: a later line needs a mark of its own
        return ZFAIL;
    }
    return ZOK;
}

int32 Prop_ChatQueue::DelHead() {
    ZAutoLock g(m_lock);
    if (m_list.PopFront()) return ZOK;
    m_marked = false;
    return ZFAIL;
}

int32 Prop_ChatQueue::GetData(_Prop_Use_LittleSpeaker& out) {
    ZAutoLock g(m_lock);
    if (!m_list.Front(out)) {
        m_marked = false;
        return ZFAIL;
    }
    m_list.PopFront();
    return ZOK;
}

bool Prop_ChatQueue::ArmMark(List) {
    ZAutoLock g(m_lock);
    if (m_marked) return false;
    m_marked = true;
    return true;
}

void Prop_ChatQueue::DisarmMark(List) {
    ZAutoLock g(m_lock);
    m_marked = false;
}

uint32 Prop_ChatQueue::Count() {
    ZAutoLock g(m_lock);
    return m_list.Count();
}

}  // namespace PropCore
