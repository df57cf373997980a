// ZLink<T, first, grow>: the engine's block-allocated list of records.
//
// Every node lives in one chain: the used nodes from the first node up to the
// free position, then the free nodes. Nodes never move in memory, so a
// record pointer stays valid until the list is destroyed (the record itself
// may be reused after it was removed). The free position always has a node:
// the Add that fills the last free node first allocates a block of `grow`.
//
// Reuse order: a record removed from the end is the next one filled; one
// removed from the front or the middle goes behind the chain's last node, so
// it is reused only after every node that was free before it.
//
// No locking: owners guard a list with a ZCriticalSection. Not copyable.
// Storage failures are only logged ("ZLink<%d,%d>::ZLink fail!",
// "ZLink::alloc(%d) fail!", and "ZLink::Add()" with code -1).
#pragma once

#include "Base/ZDebug.h"
#include "Base/ZType.h"

#include <new>

template <class T, int First, int Grow>
class ZLink {
    static_assert(First > 0 && Grow > 0, "ZLink blocks hold at least one node");

public:
    struct Node {
        T value;
        Node* next;
    };

    ZLink() {
        Node* block = AllocBlock(First);
        if (!block) {
            Debug("ZLink<%d,%d>::ZLink fail!", First, Grow);
            return;
        }
        m_first = m_free = block;
    }

    ~ZLink() {
        while (m_blocks) {
            Block* b = m_blocks;
            m_blocks = b->next;
            delete[] b->nodes;
            delete b;
        }
    }

    ZLink(const ZLink&) = delete;
    ZLink& operator=(const ZLink&) = delete;

    // Stores a copy at the tail. Returns 0, or -1 (logged) when no node is
    // left for the next append; the value is then not counted.
    int32 Add(const T& value) {
        if (!m_free) {
            // Construction failed: try again now.
            Node* block = AllocBlock(First);
            if (!block) return ZRet(-1, "ZLink::Add()");
            m_first = m_free = block;
        }
        Node* node = m_free;
        node->value = value;
        if (!node->next) {
            Node* block = AllocBlock(Grow);
            if (!block) return ZRet(-1, "ZLink::Add()");
            // AllocBlock linked it behind the chain's last node, which is this one.
        }
        m_tail = node;
        m_free = node->next;
        ++m_count;
        return 0;
    }

    // Removes the record (found among the used ones by address). Returns 0,
    // or 0x80004005 when the list is empty or the record is not in it.
    int32 Remove(const T* record) {
        Node* prev = nullptr;
        Node* node = FindNode(record, &prev);
        if (!node) return ZFAIL;
        --m_count;
        if (node->next == m_free) {
            // The last used record: it becomes the free position, reused first.
            m_free = node;
            m_tail = prev;
            return 0;
        }
        // From the front or the middle: behind every free node.
        Unlink(node, prev);
        node->next = nullptr;
        m_last->next = node;
        m_last = node;
        return 0;
    }

    // Removes the first record equal to `value` (operator==); 0 or 0x80004005.
    int32 RemoveValue(const T& value) {
        T* record = Find(value);
        return record ? Remove(record) : ZFAIL;
    }

    // Moves `record` to directly before / after `target`, both used records.
    // Returns 0 (also when they are the same record), or 0x80004005 when
    // either is not in the list.
    int32 MoveBefore(const T* record, const T* target) { return Move(record, target, false); }
    int32 MoveAfter(const T* record, const T* target) { return Move(record, target, true); }

    // Empties the list and keeps every node for reuse, in chain order.
    void Clear() {
        m_free = m_first;
        m_tail = nullptr;
        m_count = 0;
    }

    // Iteration in list order. Start with a null position; each call gives
    // the record at the position (the first when null) and moves the
    // position to the next record, or to null after the last one. An empty
    // list gives a null record and position.
    //     void* pos = nullptr; T* rec;
    //     do { list.GetNext(rec, pos); if (rec) use(rec); } while (pos);
    void GetNext(T*& record, void*& position) const {
        Node* node = position ? static_cast<Node*>(position) : m_first;
        if (m_count == 0 || !node || node == m_free) {
            record = nullptr;
            position = nullptr;
            return;
        }
        record = &node->value;
        position = node->next == m_free ? nullptr : node->next;
    }

    // The first record equal to `value`, or null.
    T* Find(const T& value) {
        for (Node* n = m_first; n && n != m_free; n = n->next)
            if (n->value == value) return &n->value;
        return nullptr;
    }

    uint32 GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    T* GetHead() const { return m_count ? &m_first->value : nullptr; }
    T* GetTail() const { return m_count ? &m_tail->value : nullptr; }
    // The first node; walk `next` for GetCount() nodes.
    Node* GetFirstNode() const { return m_count ? m_first : nullptr; }
    // Nodes allocated so far (used and free).
    uint32 GetAllocatedCount() const { return m_allocated; }
    // False when even the first block could not be allocated.
    bool IsValid() const { return m_free != nullptr; }

private:
    struct Block {
        Block* next;
        Node* nodes;
    };

    // Allocates m linked nodes and puts them behind the chain's last node.
    Node* AllocBlock(int m) {
        Block* block = new (std::nothrow) Block{m_blocks, nullptr};
        Node* nodes = block ? new (std::nothrow) Node[m]() : nullptr;
        if (!nodes) {
            delete block;
            Debug("ZLink::alloc(%d) fail!", m);
            return nullptr;
        }
        for (int i = 0; i + 1 < m; ++i) nodes[i].next = &nodes[i + 1];
        nodes[m - 1].next = nullptr;
        block->nodes = nodes;
        m_blocks = block;
        if (m_last) m_last->next = nodes;
        m_last = &nodes[m - 1];
        m_allocated += static_cast<uint32>(m);
        return nodes;
    }

    Node* FindNode(const T* record, Node** prevOut) const {
        Node* prev = nullptr;
        for (Node* n = m_first; n && n != m_free; prev = n, n = n->next) {
            if (&n->value == record) {
                *prevOut = prev;
                return n;
            }
        }
        return nullptr;
    }

    // Takes a used node out of the used run; the chain stays whole.
    void Unlink(Node* node, Node* prev) {
        if (prev)
            prev->next = node->next;
        else
            m_first = node->next;
        if (m_tail == node) m_tail = prev;
    }

    int32 Move(const T* record, const T* target, bool after) {
        Node* prev = nullptr;
        Node* targetPrev = nullptr;
        Node* node = FindNode(record, &prev);
        Node* at = FindNode(target, &targetPrev);
        if (!node || !at) return ZFAIL;
        if (node == at) return 0;
        Unlink(node, prev);
        // Unlinking may have changed the target's predecessor.
        if (targetPrev == node) targetPrev = prev;
        if (after) {
            node->next = at->next;
            at->next = node;
            if (m_tail == at) m_tail = node;
        } else {
            node->next = at;
            if (targetPrev)
                targetPrev->next = node;
            else
                m_first = node;
        }
        return 0;
    }

    Node* m_first = nullptr;  // first used node (the free position when empty)
    Node* m_free = nullptr;   // the node the next Add fills
    Node* m_last = nullptr;   // the chain's last node
    Node* m_tail = nullptr;   // last used node
    uint32 m_allocated = 0;
    uint32 m_count = 0;
    Block* m_blocks = nullptr;
};
