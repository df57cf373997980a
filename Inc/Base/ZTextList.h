// A fixed-capacity list of texts in slots of one size, all in one block.
//
// Entries keep their order; removing entries moves their slots behind the
// used ones, where the next Add reuses them. Texts longer than a slot are
// cut to slot size - 1 bytes. Indexes outside the list are ignored.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <memory>
#include <vector>

class OSTREL_API ZTextList {
public:
    // `count` slots of `length` bytes. A count or length below 1 (or a block
    // too large) is refused with a log line and gives a list of capacity 0.
    ZTextList(int count, int length);
    ~ZTextList() = default;
    ZTextList(const ZTextList&) = delete;
    ZTextList& operator=(const ZTextList&) = delete;

    // Copies `text` (null counts as empty) into the next slot and returns
    // its index; when full, stores nothing and returns the capacity.
    int Add(const char* text);
    // Removes the first entry equal to `text` byte for byte, if any.
    void Del(const char* text);
    void Del(int index);
    // Removes up to `count` entries from `first` on.
    void Remove(int first, int count);
    // The entry's text, or null outside 0 .. GetCount() - 1.
    char* GetData(int index);
    void Clear() { m_used = 0; }
    bool IsFull() const { return m_used == m_capacity; }

    int GetCount() const { return m_used; }
    int GetMaxCount() const { return m_capacity; }
    int GetSlotSize() const { return m_slotSize; }

private:
    std::unique_ptr<char[]> m_block;
    std::vector<char*> m_slots;  // entries below m_used, free slots after
    int m_used = 0;
    int m_slotSize = 0;
    int m_capacity = 0;
};
