// ChatFifo<T>: a bounded first-in first-out list of fixed-size chat
// records, filled on a receive thread and drained by the window thread.
//
// Records are copied in and out; no pointer into the queue escapes. Nodes
// come from the engine's block list, which grows by 32 nodes and reuses a
// drained node, so a steady chat stream allocates nothing. The queue holds at
// most `capacity` records: a record that arrives while it is full is
// dropped with a log line (the window thread is not draining). Not locked:
// the owner guards it.
#pragma once

#include "Base/ZDebug.h"
#include "Base/ZLink.h"
#include "Base/ZType.h"

namespace NetCore2 {

template <class T>
class ChatFifo {
public:
    static constexpr uint32 DEFAULT_CAPACITY = 4096;

    explicit ChatFifo(const char* name, uint32 capacity = DEFAULT_CAPACITY)
        : m_name(name), m_capacity(capacity) {}
    ChatFifo(const ChatFifo&) = delete;
    ChatFifo& operator=(const ChatFifo&) = delete;

    // 0, or -1 (logged) when full or out of memory; the record is dropped.
    int32 Push(const T& rec) {
        if (m_list.GetCount() >= m_capacity) return ZRet(-1, "%s::Add() queue full, record dropped", m_name);
        return m_list.Add(rec);
    }
    // Copies the oldest record; false (out untouched) when empty.
    bool Front(T& out) const {
        T* head = m_list.GetHead();
        if (!head) return false;
        out = *head;
        return true;
    }
    bool PopFront() {
        T* head = m_list.GetHead();
        return head && m_list.Remove(head) == 0;
    }
    uint32 Count() const { return m_list.GetCount(); }
    void Clear() { m_list.Clear(); }
    // Appends every record of `other`, oldest first.
    void CopyFrom(const ChatFifo& other) {
        void* pos = nullptr;
        T* rec = nullptr;
        do {
            other.m_list.GetNext(rec, pos);
            if (rec) Push(*rec);
        } while (pos);
    }

private:
    const char* m_name;
    uint32 m_capacity;
    ZLink<T, 32, 32> m_list;
};

}  // namespace NetCore2
