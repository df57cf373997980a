// ZTextList: slots in one block, order kept by moving slot pointers.
#include "Base/ZTextList.h"

#include "Base/ZDebug.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Caps the whole block at 1 GiB.
constexpr size_t kMaxBlock = size_t{1} << 30;
}

ZTextList::ZTextList(int count, int length) {
    // Dividing the cap by length, rather than multiplying, keeps the test from overflowing; with
    // length 64 at most 16,777,216 slots pass. On failure nothing is allocated and m_slots stays
    // unsized.
    if (count <= 0 || length <= 0 || static_cast<size_t>(count) > kMaxBlock / static_cast<size_t>(length)) {
        ZRet(2, "ZTextList::ZTextList(%d, %d)", count, length);
        return;
    }
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(length);
    // The () zero-fills the block, so every slot starts as an empty string.
    m_block.reset(new (std::nothrow) char[bytes]());
    if (!m_block) {
        ZRet(3, "ZTextList::ZTextList(%d, %d)", count, length);
        return;
    }
    m_slots.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) m_slots[static_cast<size_t>(i)] = m_block.get() + static_cast<size_t>(i) * length;
    m_slotSize = length;
    m_capacity = count;
}

int ZTextList::Add(const char* text) {
    // A full list adds nothing and returns the capacity, which is not a valid index.
    if (m_used >= m_capacity) return m_capacity;
    char* slot = m_slots[static_cast<size_t>(m_used)];
    // Text is cut to the slot size less one so the terminator fits; null stores an empty string.
    const size_t n = text ? strnlen(text, static_cast<size_t>(m_slotSize) - 1) : 0;
    if (n) memcpy(slot, text, n);
    slot[n] = '\0';
    return m_used++;
}

void ZTextList::Del(const char* text) {
    if (!text) return;
    for (int i = 0; i < m_used; ++i) {
        if (strcmp(m_slots[static_cast<size_t>(i)], text) == 0) {
            Remove(i, 1);
            return;
        }
    }
}

void ZTextList::Del(int index) { Remove(index, 1); }

void ZTextList::Remove(int first, int count) {
    if (first < 0 || first >= m_used || count <= 0) return;
    count = std::min(count, m_used - first);
    // The removed slots go behind the remaining entries, in their order.
    auto begin = m_slots.begin();
    // With slots A B C D E, first 1 and count 2, the order becomes A D E B C with three in use, so
    // the next Add reuses B's memory.
    std::rotate(begin + first, begin + first + count, begin + m_used);
    m_used -= count;
}

char* ZTextList::GetData(int index) {
    if (index < 0 || index >= m_used) return nullptr;
    return m_slots[static_cast<size_t>(index)];
}
