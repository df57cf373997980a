// ZRandom_List: an array of n entries that a partial shuffle fills with k
// distinct values drawn from 0 .. n-1 (deals, seat orders).
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

class OSTREL_API ZRandom_List {
public:
    ZRandom_List() = default;
    ~ZRandom_List();
    ZRandom_List(const ZRandom_List&) = delete;
    ZRandom_List& operator=(const ZRandom_List&) = delete;

    // Frees the old array and allocates n entries. Returns 0, or 0x80004005
    // (logged "ZRandom_List::Init(%d) out of memory!") when the array cannot
    // be had or n is negative; the list is then empty.
    int32 Init(int n);

    // Sets entry i to i for i < n, then swaps entry i with entry
    // i + Random(n - i) for i < k: the first k entries are k distinct values
    // of 0 .. n-1, and Random(0, n) leaves the identity order. Needs
    // 0 <= k <= n <= GetCount(); otherwise returns 0x80004005 (logged) and
    // leaves the entries unchanged. Returns 0 on success.
    int32 Random(int k, int n);

    uint32* GetBuff() { return m_entries; }
    int GetCount() const { return m_count; }

private:
    uint32* m_entries = nullptr;
    int m_count = 0;
};
