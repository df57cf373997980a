// IdIndex<T>: a map from 32-bit ids to T* kept in one flat table (open
// addressing with linear probing), so a lookup reads one or two adjacent
// slots instead of chasing a separately allocated hash node. The user table
// looks a user up for nearly every message of a busy game server.
//
// A null value marks an empty slot, so null is never stored. The table stays
// at most three quarters full and doubles when it would pass that (linear
// probing still ends within a line or two there, and a smaller table keeps
// more of itself and of the records it names in the cache). Not locked: the
// owner guards it (Find included: it notes where it ended).
//
// The receive thread looks an id up and then adds or removes it: a user
// arriving is looked up, then inserted when new; a user leaving is looked
// up, then erased. Find notes the slot where it ended, so the Insert or
// Erase of the same id that follows starts there instead of probing again
// (and Insert notes the slot it filled).
//
// Each id has a byte beside it for the owner (Tagged), in the slot's padding:
// what the owner notes of an id there costs no line beyond the one its
// lookup reads. It moves with the id and starts at 0.
#pragma once

#include "Base/ZType.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace NetCore2 {

template <class T>
class IdIndex {
public:
    IdIndex() = default;
    IdIndex(const IdIndex&) = delete;
    IdIndex& operator=(const IdIndex&) = delete;

    // The value stored for id, or null.
    T* Find(uint32 id) const {
        if (m_slots.empty()) return nullptr;
        const size_t i = Probe(id);
        Remember(i, id);
        return m_slots[i].value;
    }

    // Stores value (not null) for id, replacing an earlier one (the id
    // keeps its tag), and gives the id's tag (valid as Tagged's). Null when
    // the table cannot grow (nothing changes then).
    uint8* Insert(uint32 id, T* value) {
        if (!value) return nullptr;
        if ((m_count + 1) * 4 > m_slots.size() * 3 && !Grow()) return nullptr;
        const size_t i = Where(id);
        if (!m_slots[i].value) {
            ++m_count;
            m_slots[i] = Slot{id, 0, value};
        } else {
            m_slots[i].value = value;
        }
        Remember(i, id);
        return &m_slots[i].tag;
    }

    // The value stored for id and the owner's byte beside it; both null
    // when id is absent. The byte stays valid until the next Insert, Erase
    // or Clear.
    struct Entry {
        T* value;
        uint8* tag;
    };
    Entry Tagged(uint32 id) {
        if (m_slots.empty()) return {nullptr, nullptr};
        const size_t i = Where(id);
        Remember(i, id);
        Slot& s = m_slots[i];
        return {s.value, s.value ? &s.tag : nullptr};
    }
    // Every id's tag back to 0.
    void ClearTags() {
        for (Slot& s : m_slots) s.tag = 0;
    }

    // Removes id and returns the value it had; null when it is absent.
    T* Erase(uint32 id) {
        if (m_slots.empty()) return nullptr;
        size_t i = Where(id);
        T* const removed = m_slots[i].value;
        if (!removed) return nullptr;
        m_lastValid = false;
        --m_count;
        // Shift later members of the probe run back so no lookup stops early
        // at the gap: a slot moves into the gap unless its home lies
        // cyclically in (gap, slot].
        for (;;) {
            m_slots[i].value = nullptr;
            size_t j = i;
            for (;;) {
                j = (j + 1) & Mask();
                if (!m_slots[j].value) return removed;
                const size_t k = Home(m_slots[j].id);
                const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
                if (!stays) break;
            }
            m_slots[i] = m_slots[j];
            i = j;
        }
    }

    void Clear() {
        m_slots.clear();
        m_slots.shrink_to_fit();
        m_count = 0;
        m_shift = 32;
        m_lastValid = false;
    }

    size_t Size() const { return m_count; }

private:
    struct Slot {
        uint32 id;
        uint8 tag;  // the owner's (Tagged)
        T* value;
    };

    size_t Mask() const { return m_slots.size() - 1; }
    // Fibonacci hashing: the top bits of id times 2^32 / golden ratio.
    size_t Home(uint32 id) const { return static_cast<uint32>(id * 2654435769u) >> m_shift; }

    // The slot that holds id, or the empty slot where its probe run ends
    // (the table is not empty).
    size_t Probe(uint32 id) const {
        size_t i = Home(id);
        while (m_slots[i].value && m_slots[i].id != id) i = (i + 1) & Mask();
        return i;
    }
    // The same, from where the last lookup or Insert ended when it was of
    // this id and nothing has moved since.
    size_t Where(uint32 id) const { return m_lastValid && m_lastId == id ? m_last : Probe(id); }
    void Remember(size_t i, uint32 id) const {
        m_last = i;
        m_lastId = id;
        m_lastValid = true;
    }

    // Rare (the table doubles), kept out of the inserts' code.
    __attribute__((noinline)) bool Grow() {
        const size_t capacity = m_slots.empty() ? 16 : m_slots.size() * 2;
        std::vector<Slot> old;
        try {
            old.swap(m_slots);
            m_slots.assign(capacity, Slot{0, 0, nullptr});
        } catch (const std::bad_alloc&) {
            m_slots.swap(old);
            return false;
        }
        m_lastValid = false;
        unsigned bits = 0;
        while ((size_t{1} << bits) < capacity) ++bits;
        m_shift = 32 - bits;
        for (const Slot& s : old) {
            if (!s.value) continue;
            size_t i = Home(s.id);
            while (m_slots[i].value) i = (i + 1) & Mask();
            m_slots[i] = s;
        }
        return true;
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    unsigned m_shift = 32;
    // Where the last lookup ended (the slot of its id, or the empty slot its
    // probe run stopped at), or the slot the last Insert filled; any other
    // change to the slots drops the note.
    mutable size_t m_last = 0;
    mutable uint32 m_lastId = 0;
    mutable bool m_lastValid = false;
};

}  // namespace NetCore2
