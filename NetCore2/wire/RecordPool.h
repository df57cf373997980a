// RecordPool<T>: where a table keeps the records it hands out by address
// (user records, server-tree records).
//
// Records come from blocks reserved in one step and are never returned to
// the system while the pool lives. A record that leaves its table is
// retired: it keeps its last content and stays readable, and only after
// `grace` later departures of the same pool is it handed out again for new
// data. A departure is a retirement that tells the window (Retire): the
// owner picks the grace so that every event that named the record before it
// left has been handled by then (see the owners' notes), so a reader of an
// old pointer sees stale data, never freed memory, and a table that sees the
// same ids come and go reuses its records instead of growing. Records that
// leave together without an event each (a table cleared at once) are
// retired quietly (RetireQuietly): they wait for `grace` later departures
// like the others, and they do not count as departures themselves, so they
// never shorten the wait of a record retired before them.
//
// An optional limit caps the records the pool makes (live, retired and
// spare together); past it Take gives null unless a retired record is past
// its grace (CanTake says which beforehand).
//
// Blocks outlive their pool: when a pool goes, its blocks (records
// destroyed) wait in a process-wide cache, up to CACHE_BYTES per record
// type, for the next pool of that type (a client reconnecting to a game
// server, a new server tree), so a table that is rebuilt takes memory that
// is already mapped instead of faulting fresh pages in.
//
// The cache is one per record type in the whole process: the class is
// exported (VARNICK25_API), so the cache behind Cache() keeps default
// visibility in the hidden library as in every program and library that
// instantiates a pool of the same type, and the loader binds them all to
// one copy. Hidden, the library and each of its users would fill and drain
// caches of their own.
//
// Not locked: the owner guards it (the block cache has its own lock). T
// must be default-constructible and assignable; a reused record is assigned
// the new data. Blocks keep T's alignment (a record type aligned to a cache
// line gets its records on line boundaries). A block of at least a large
// page (LARGE_PAGE) starts on a large-page boundary and asks the system for
// large pages: a table of thousands of records that are looked up at random
// then needs a handful of address translations instead of thousands.
#pragma once

#include "Varnick25Api.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace NetCore2 {

template <class T>
class VARNICK25_API RecordPool {
public:
    static constexpr size_t CACHE_BYTES = size_t{32} << 20;
    static constexpr size_t LARGE_PAGE = size_t{2} << 20;

    static constexpr size_t NO_LIMIT = ~size_t{0};

    explicit RecordPool(size_t grace, size_t blockSize = 256, size_t limit = NO_LIMIT)
        : m_grace(grace), m_blockSize(blockSize ? blockSize : 1), m_limit(limit) {}
    ~RecordPool() {
        for (Block& b : m_blocks) {
            for (size_t i = 0; i < b.used; ++i) b.items[i].~T();
            Cache().Put(b.items, b.size);
        }
    }
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // A record for new data: the oldest retired record past its grace, else
    // a fresh one (a new block is reserved when the last is used up). Null
    // only when memory runs out.
    T* Take() {
        if (T* reused = TakeRetired()) return reused;
        Block* b = FreshBlock();
        if (!b) return nullptr;
        T* record = new (&b->items[b->used]) T();  // constructed when first handed out
        CountFresh(*b);
        return record;
    }

    // The same, holding `data` (a fresh record is constructed from it, so its
    // memory is written once; a reused one is assigned it).
    template <class U>
    T* Take(const U& data) {
        if (T* reused = TakeRetired()) {
            *reused = data;
            return reused;
        }
        Block* b = FreshBlock();
        if (!b) return nullptr;
        T* record = new (&b->items[b->used]) T(data);
        CountFresh(*b);  // counted once constructed
        return record;
    }

    // Makes sure the next `count` records come from retired records past
    // their grace and blocks already reserved (the spare records of every
    // block count), reserving what is missing as one block (a list message
    // that announces its entry count). False when memory runs out or the
    // limit leaves less room; what fits is reserved either way.
    bool Reserve(size_t count) {
        const size_t ready = m_spare + Reusable();
        if (ready >= count) return true;
        const size_t missing = count - ready;
        return AddBlock(missing > m_blockSize ? missing : m_blockSize) >= missing;
    }

    // True when Take would give a record (memory permitting): a retired one
    // past its grace, a spare one, or room under the limit.
    bool CanTake() const {
        return m_made < m_limit || m_spare > 0 || m_readyNow > 0 ||
               (m_retired.size() > 0 && PastGrace(m_retired.stamp(0)));
    }

    // The record left its table, and the owner posts an event that says so:
    // one departure. The record stays readable through the grace. (Should
    // the queue of retired records be unable to grow, the record is simply
    // never handed out again; it is freed with the pool.)
    void Retire(T* record) {
        if (!record) return;
        ++m_departures;
        m_retired.push_back(record, m_departures);
    }

    // The record left its table together with others, with no event of its
    // own: it waits for `grace` later departures, and counts as none.
    void RetireQuietly(T* record) {
        if (record) m_retired.push_back(record, m_departures);
    }

    // The records retired so far may be handed out at once (an owner that
    // knows no pointer to them is held anywhere).
    void EndGrace() { m_readyNow = m_retired.size(); }

    // Records reserved so far (handed out, retired or not yet used).
    size_t Reserved() const { return m_made; }
    // Reserved records never handed out yet.
    size_t Spare() const { return m_spare; }
    size_t Retired() const { return m_retired.size(); }
    size_t Grace() const { return m_grace; }
    size_t Limit() const { return m_limit; }

private:
    struct Block {
        T* items = nullptr;  // raw storage; [0, used) constructed
        size_t size = 0;
        size_t used = 0;
    };

    // Idle blocks of every pool of this record type.
    class BlockCache {
    public:
        T* Take(size_t size) {
            std::lock_guard<std::mutex> hold(m_lock);
            for (size_t i = 0; i < m_blocks.size(); ++i) {
                if (m_blocks[i].second != size) continue;
                T* items = m_blocks[i].first;
                m_blocks[i] = m_blocks.back();
                m_blocks.pop_back();
                m_bytes -= size * sizeof(T);
                return items;
            }
            return nullptr;
        }
        void Put(T* items, size_t size) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_bytes + size * sizeof(T) <= CACHE_BYTES) {
                    try {
                        m_blocks.emplace_back(items, size);
                        m_bytes += size * sizeof(T);
                        return;
                    } catch (const std::bad_alloc&) {
                    }
                }
            }
            ::operator delete(items, BlockAlignment(size));
        }

    private:
        std::mutex m_lock;
        std::vector<std::pair<T*, size_t>> m_blocks;
        size_t m_bytes = 0;
    };

    static std::align_val_t BlockAlignment(size_t size) {
        return std::align_val_t{size * sizeof(T) >= LARGE_PAGE ? LARGE_PAGE : alignof(T)};
    }

    static BlockCache& Cache() {
        // Never destroyed: pools may go while the process exits.
        static BlockCache* cache = new BlockCache;
        return *cache;
    }

    bool PastGrace(uint64_t stamp) const { return m_departures - stamp >= m_grace; }

    // Retired records that may be handed out now: those the owner released
    // early, and those past their grace (stamps never decrease from the
    // oldest on, so they are a prefix of the queue).
    size_t Reusable() const {
        size_t lo = 0, hi = m_retired.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (PastGrace(m_retired.stamp(mid)))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo > m_readyNow ? lo : m_readyNow;
    }

    T* TakeRetired() {
        if (m_retired.size() == 0) return nullptr;
        if (m_readyNow == 0 && !PastGrace(m_retired.stamp(0))) return nullptr;
        T* reused = m_retired.front();
        m_retired.pop_front();
        if (m_readyNow > 0) --m_readyNow;
        return reused;
    }

    // The block whose next record is the next fresh one, a new block when
    // no reserved record is left; null when none can be made. Blocks fill in
    // the order they were reserved: those before m_fill are used up, those
    // after it untouched (a reservation adds a block while the one at
    // m_fill still has spare records, which are handed out first).
    Block* FreshBlock() {
        if (m_spare == 0 && AddBlock(m_blockSize) == 0) return nullptr;
        while (m_blocks[m_fill].used == m_blocks[m_fill].size) ++m_fill;
        return &m_blocks[m_fill];
    }
    // The record at b.used was constructed.
    void CountFresh(Block& b) {
        ++b.used;
        --m_spare;
    }

    // Reserves a block of `size` records, fewer when the limit leaves less
    // room: the records added, 0 when none could be (limit or memory).
    // Rare (a block at a time), kept out of the takes' code.
    __attribute__((noinline)) size_t AddBlock(size_t size) {
        if (m_made >= m_limit) return 0;
        if (size > m_limit - m_made) size = m_limit - m_made;
        Block b;
        b.items = Cache().Take(size);
        if (!b.items) {
            b.items = static_cast<T*>(::operator new(size * sizeof(T), BlockAlignment(size), std::nothrow));
            // Only a hint: the block works the same on small pages.
            if (b.items && size * sizeof(T) >= LARGE_PAGE)
                (void)madvise(b.items, size * sizeof(T) / LARGE_PAGE * LARGE_PAGE, MADV_HUGEPAGE);
        }
        if (!b.items) return 0;
        b.size = size;
        try {
            m_blocks.push_back(b);
        } catch (const std::bad_alloc&) {
            Cache().Put(b.items, b.size);
            return 0;
        }
        m_made += size;
        m_spare += size;
        return size;
    }

    size_t m_grace;
    size_t m_blockSize;
    size_t m_limit;
    std::vector<Block> m_blocks;
    // The retired records, oldest first, each with the departure count at
    // its retirement: a ring that doubles when full and never shrinks, so
    // once it has grown to the grace, retiring and reusing records allocate
    // nothing.
    class RetiredRing {
    public:
        size_t size() const { return m_count; }
        T* front() const { return m_slots[m_head].record; }
        uint64_t stamp(size_t i) const { return m_slots[(m_head + i) & m_mask].stamp; }
        void pop_front() {
            m_head = (m_head + 1) & m_mask;
            --m_count;
        }
        bool push_back(T* record, uint64_t stamp) {
            if (m_count == m_slots.size() && !Grow()) return false;
            m_slots[(m_head + m_count) & m_mask] = Slot{record, stamp};
            ++m_count;
            return true;
        }

    private:
        struct Slot {
            T* record;
            uint64_t stamp;
        };
        bool Grow() {
            std::vector<Slot> bigger;
            try {
                bigger.resize(m_slots.empty() ? 64 : m_slots.size() * 2);
            } catch (const std::bad_alloc&) {
                return false;
            }
            for (size_t i = 0; i < m_count; ++i) bigger[i] = m_slots[(m_head + i) & m_mask];
            m_slots.swap(bigger);
            m_mask = m_slots.size() - 1;
            m_head = 0;
            return true;
        }

        std::vector<Slot> m_slots;  // a power of two in size
        size_t m_mask = 0;          // its size less one, once it has slots
        size_t m_head = 0;
        size_t m_count = 0;
    };

    RetiredRing m_retired;
    uint64_t m_departures = 0;
    size_t m_made = 0;
    size_t m_spare = 0;  // reserved records never handed out, from m_blocks[m_fill] on
    size_t m_fill = 0;   // the first block that may have spare records
    size_t m_readyNow = 0;  // retired records (oldest first) past their grace early
};

}  // namespace NetCore2
