/*
 * Keeps strings in a vector with checked indexes: reads outside the range give an empty string,
 * negative indexes change nothing, and writes or inserts past the end first pad with default
 * strings.
 */
#include "platform/classlib/StringArray.h"

#include <algorithm>

const CString& CStringArray::Empty() {
    static const CString empty;
    return empty;
}

// Out of range, returns a scratch member emptied on each such call, so writes through it reach no
// element.
CString& CStringArray::ElementAt(int index) {
    if (InRange(index)) return m_items[static_cast<size_t>(index)];
    m_scratch.Empty();
    return m_scratch;
}

void CStringArray::SetAtGrow(int index, const CString& text) {
    if (index < 0) return;
    if (index >= GetSize()) m_items.resize(static_cast<size_t>(index) + 1);
    m_items[static_cast<size_t>(index)] = text;
}

int CStringArray::Append(const CStringArray& other) {
    int first = GetSize();
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    return first;
}

void CStringArray::InsertAt(int index, const CString& text, int count) {
    if (index < 0 || count <= 0) return;
    if (index > GetSize()) m_items.resize(static_cast<size_t>(index));
    m_items.insert(m_items.begin() + index, static_cast<size_t>(count), text);
}

void CStringArray::RemoveAt(int index, int count) {
    if (!InRange(index) || count <= 0) return;
    // Clamps the end: size 3, index 1, count 5 erases indexes 1 and 2.
    int end = std::min(GetSize(), index + count);
    m_items.erase(m_items.begin() + index, m_items.begin() + end);
}
