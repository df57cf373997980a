// ZList<T, first, grow>: an appending list of T stored by value and
// contiguous, over ZArray (T trivially copyable). Not copyable.
#pragma once

#include "Base/ZArray.h"

template <class T, int First, int Grow>
class ZList : public ZArray<T> {
    static_assert(First > 0 && Grow > 0, "ZList grows by whole blocks");

public:
    // Room for `First` elements (logged "ZArray::Alloc(%d) fail!" when not).
    ZList() { this->Alloc(First); }

    // Appends a copy; when full, grows by `Grow` elements first. Returns 0,
    // or 0x80004005 (logged "ZList::Add() fail!") with the item dropped.
    int32 Add(const T& item) {
        if (m_count >= this->m_capacity) {
            // A list whose first block failed starts again at First.
            int target = this->m_capacity > 0 ? this->m_capacity + Grow : First;
            if (target <= this->m_capacity || this->Realloc(target) != 0) return ZRet(ZFAIL, "ZList::Add() fail!");
        }
        this->m_data[m_count++] = item;
        return 0;
    }

    // Empties the list; the storage stays.
    void Clear() { m_count = 0; }

    // Number of elements added.
    int GetCount() const { return m_count; }

private:
    int m_count = 0;
};
