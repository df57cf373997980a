// RecordStore<T>: where a client keeps the records it posts by address
// (hint texts, present and exchange results). Each message gets a record
// of its own, so a window still reading an earlier event's record never
// sees it change. Records are neither freed nor moved while the store
// lives; only after `Cap` further records of the same kind does the oldest
// slot take new data (so a server flooding one message kind cannot grow
// memory without bound). Not locked: the owner guards it.
#pragma once

#include <cstddef>
#include <deque>

namespace NetCore2 {

template <class T, size_t Cap = 4096>
class RecordStore {
public:
    RecordStore() = default;
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Stores a copy and returns its address.
    T* Append(const T& value) {
        if (m_records.size() < Cap) {
            m_records.push_back(value);
            return &m_records.back();
        }
        T* slot = &m_records[m_next];
        m_next = (m_next + 1) % Cap;
        *slot = value;
        return slot;
    }
    // The most recent record, or null.
    const T* Last() const { return m_last; }
    T* AppendAndKeep(const T& value) { return m_last = Append(value); }
    size_t Size() const { return m_records.size(); }

private:
    std::deque<T> m_records;
    size_t m_next = 0;
    T* m_last = nullptr;
};

}  // namespace NetCore2
