// NodeIdTable<Slot>: a table over the 16-bit node ids of the server tree,
// in 256 pages of 256 slots each. Finding, storing and removing an id reads
// one page pointer and one slot: no hashing, no search, no rebalancing.
//
// A page is made when the first id of its range is asked for (Get) and kept
// until the table goes; emptying a slot or the whole table keeps the pages,
// so a tree whose ids come and go allocates nothing once its ranges exist.
// A full table is 256 pages (about 1 MB for 16-byte slots); a tree whose ids
// crowd a few ranges, as servers number them, makes only those pages.
//
// The ids in use are kept as bits, per page and one per page, so a walk in
// id order (NextUsed) skips empty stretches 64 ids at a time and empty pages
// 64 at a time. The owner marks an id used or not (SetUsed) as its slot
// fills or empties.
//
// A Slot is a trivially copyable value whose value-initialised state is
// empty. Not locked: the owner guards it.
#pragma once

#include "Base/ZType.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace NetCore2 {

template <class Slot>
class NodeIdTable {
    static_assert(std::is_trivially_copyable<Slot>::value, "slots are zeroed in place");

public:
    static constexpr int PAGE_IDS = 256;
    static constexpr int PAGES = 65536 / PAGE_IDS;

    NodeIdTable() = default;
    ~NodeIdTable() {
        for (Page* p : m_pages) delete p;
    }
    NodeIdTable(const NodeIdTable&) = delete;
    NodeIdTable& operator=(const NodeIdTable&) = delete;

    // The slot of `id`, or null when its page was never made (then the id
    // was never stored).
    Slot* Find(uint16 id) const {
        Page* p = m_pages[id / PAGE_IDS];
        return p ? &p->slots[id % PAGE_IDS] : nullptr;
    }

    // The slot of `id`, its page made when missing; null only when memory
    // runs out.
    Slot* Get(uint16 id) {
        Page*& p = m_pages[id / PAGE_IDS];
        if (!p) p = new (std::nothrow) Page();
        return p ? &p->slots[id % PAGE_IDS] : nullptr;
    }

    // Marks `id` in use or not; its page must exist (Get).
    void SetUsed(uint16 id, bool used) {
        const int page = id / PAGE_IDS, bit = id % PAGE_IDS;
        Page& p = *m_pages[page];
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if (used) {
            p.used[bit / 64] |= mask;
            m_pagesUsed[page / 64] |= uint64_t{1} << (page % 64);
        } else {
            p.used[bit / 64] &= ~mask;
            if (!(p.used[0] | p.used[1] | p.used[2] | p.used[3]))
                m_pagesUsed[page / 64] &= ~(uint64_t{1} << (page % 64));
        }
    }

    // The first id in use at or after `from` (0 to 65536), or -1.
    int NextUsed(int from) const {
        if (from < 0) from = 0;
        if (from >= PAGES * PAGE_IDS) return -1;
        const int page = from / PAGE_IDS;
        if (const Page* p = m_pages[page]) {
            const int bit = NextBit(p->used, from % PAGE_IDS);
            if (bit >= 0) return page * PAGE_IDS + bit;
        }
        const int next = NextBit(m_pagesUsed, page + 1);
        return next < 0 ? -1 : next * PAGE_IDS + NextBit(m_pages[next]->used, 0);
    }

    // Empties the slot of every id in use and marks none used; the pages
    // stay. O(ids in use), pages with none untouched.
    void Clear() {
        for (int page = NextBit(m_pagesUsed, 0); page >= 0; page = NextBit(m_pagesUsed, page + 1)) {
            Page& p = *m_pages[page];
            for (int bit = NextBit(p.used, 0); bit >= 0; bit = NextBit(p.used, bit + 1)) p.slots[bit] = Slot();
            std::memset(p.used, 0, sizeof p.used);
        }
        std::memset(m_pagesUsed, 0, sizeof m_pagesUsed);
    }

    // Pages made so far.
    int Pages() const {
        int n = 0;
        for (const Page* p : m_pages) n += p != nullptr;
        return n;
    }

private:
    static constexpr int WORDS = PAGE_IDS / 64;
    static_assert(PAGES / 64 == WORDS, "one set of bit words serves a page and the page list");

    struct Page {
        Slot slots[PAGE_IDS];
        uint64_t used[WORDS];
    };

    // The first bit set at or after `from` in WORDS words, or -1.
    static int NextBit(const uint64_t* words, int from) {
        if (from >= WORDS * 64) return -1;
        int w = from / 64;
        uint64_t bits = words[w] & (~uint64_t{0} << (from % 64));
        for (;;) {
            if (bits) return w * 64 + __builtin_ctzll(bits);
            if (++w == WORDS) return -1;
            bits = words[w];
        }
    }

    Page* m_pages[PAGES] = {};
    uint64_t m_pagesUsed[WORDS] = {};
};

}  // namespace NetCore2
