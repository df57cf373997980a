// CStringArray: a growable array of CString with the class library's
// members. Indexes outside the array are ignored (reads give an empty text),
// instead of the class library's assertion.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/classlib/String.h"

#include <vector>

class PLATFORM_API CStringArray {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    void SetSize(int size) { m_items.resize(static_cast<size_t>(size < 0 ? 0 : size)); }
    void RemoveAll() { m_items.clear(); }

    const CString& GetAt(int index) const { return InRange(index) ? m_items[static_cast<size_t>(index)] : Empty(); }
    CString& ElementAt(int index);
    const CString& operator[](int index) const { return GetAt(index); }
    CString& operator[](int index) { return ElementAt(index); }
    void SetAt(int index, const CString& text) { if (InRange(index)) m_items[static_cast<size_t>(index)] = text; }
    // Grows the array when needed, as the class library's SetAtGrow does.
    void SetAtGrow(int index, const CString& text);

    int Add(const CString& text) { m_items.push_back(text); return GetUpperBound(); }
    int Append(const CStringArray& other);
    void Copy(const CStringArray& other) { m_items = other.m_items; }
    void InsertAt(int index, const CString& text, int count = 1);
    void RemoveAt(int index, int count = 1);

private:
    bool InRange(int index) const { return index >= 0 && index < GetSize(); }
    static const CString& Empty();

    std::vector<CString> m_items;
    CString m_scratch;  // what ElementAt answers for an index outside the array
};
