// Partial Fisher-Yates shuffle over the engine's generator.
#include "Base/ZRandom_List.h"

#include "Base/ZDebug.h"
#include "Base/ZRandom.h"

#include <new>
#include <utility>

ZRandom_List::~ZRandom_List() { delete[] m_entries; }

// Any earlier array is freed first, so a failure leaves the list empty with count 0; n of 0 still
// allocates one entry.
int32 ZRandom_List::Init(int n) {
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    if (n < 0) return ZRet(ZFAIL, "ZRandom_List::Init(%d) out of memory!", n);
    m_entries = new (std::nothrow) uint32[n > 0 ? n : 1];
    if (!m_entries) return ZRet(ZFAIL, "ZRandom_List::Init(%d) out of memory!", n);
    m_count = n;
    return 0;
}

int32 ZRandom_List::Random(int k, int n) {
    if (k < 0 || k > n || n > m_count)
        return ZRet(ZFAIL, "ZRandom_List::Random(%d, %d) refused: %d entries", k, n, m_count);
    for (int i = 0; i < n; ++i) m_entries[i] = static_cast<uint32>(i);
    // After k swaps the first k entries are distinct values from 0..n-1. For n 5, k 2, step 0
    // swaps with 0..4 and step 1 with 1..4. Since i < k <= n, the range is never 0.
    for (int i = 0; i < k; ++i) {
        int j = i + static_cast<int>(ZRandom::Random(static_cast<uint32>(n - i)));
        std::swap(m_entries[i], m_entries[j]);
    }
    return 0;
}
