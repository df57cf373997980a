// ZArray<T>: a growable block of T, moved by realloc, so T must be trivially
// copyable (the engine keeps plain records in it). Not copyable.
#pragma once

#include "Base/ZDebug.h"
#include "Base/ZType.h"

#include <cstdlib>
#include <type_traits>

template <class T>
class ZArray {
    static_assert(std::is_trivially_copyable<T>::value, "ZArray moves its elements with realloc");

public:
    static constexpr int FIRST = 16;
    // No block exceeds 2 GiB, the most the engine's 32-bit home could hold;
    // a larger request is a caller's fault, refused before allocating.
    static constexpr size_t kMaxBytes = 0x7FFFFFFF;

    ZArray() = default;
    ~ZArray() { std::free(m_data); }
    ZArray(const ZArray&) = delete;
    ZArray& operator=(const ZArray&) = delete;

    // Replaces the block by a fresh one of `first` zeroed elements. Returns
    // 0, or 0x80004005 (logged "ZArray::Alloc(%d) fail!") with no block left.
    int32 Alloc(int first = FIRST) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        if (first <= 0 || static_cast<size_t>(first) > kMaxBytes / sizeof(T)) return ZRet(ZFAIL, "ZArray::Alloc(%d) fail!", first);
        m_data = static_cast<T*>(std::calloc(static_cast<size_t>(first), sizeof(T)));
        if (!m_data) return ZRet(ZFAIL, "ZArray::Alloc(%d) fail!", first);
        m_capacity = first;
        return 0;
    }

    // Resizes the block to n elements, keeping the first min(n, capacity).
    // Fails with 0x80004005 (logged) when n equals the capacity ("require
    // size == cur size!"), when n is not positive or too large, or when the
    // memory cannot be had or would pass kMaxBytes; the old block and
    // capacity then stay.
    int32 Realloc(int n) {
        if (n == m_capacity) return ZRet(ZFAIL, "ZArray::Realloc(%d) require size == cur size!", n);
        if (n <= 0 || static_cast<size_t>(n) > kMaxBytes / sizeof(T))
            return ZRet(ZFAIL, "ZArray::Realloc(%d) fail!", n);
        void* block = std::realloc(m_data, static_cast<size_t>(n) * sizeof(T));
        if (!block) return ZRet(ZFAIL, "ZArray::Realloc(%d) fail!", n);
        m_data = static_cast<T*>(block);
        m_capacity = n;
        return 0;
    }

    T* GetData() const { return m_data; }
    // Capacity in elements.
    int GetSize() const { return m_capacity; }
    // Unchecked, like a plain array: keep the index below GetSize().
    T& operator[](int i) const { return m_data[i]; }

protected:
    T* m_data = nullptr;
    int m_capacity = 0;
};
