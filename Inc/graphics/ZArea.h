// ZArea: an ordered set of pairwise disjoint rectangles, each carrying a
// data word and a state byte (ZAreaData). Exported for game modules; the
// engine itself does not use it.
//
// Adding a rectangle appends only the part of it the set does not cover
// yet, cut into disjoint pieces; existing records never change (where the
// new rectangle overlaps them, their data and state stay). Subtracting a
// rectangle replaces every record it meets by that record's pieces outside
// it, in the order left strip, right strip, top strip, bottom strip, each
// with the record's data and state. Empty rectangles (right <= left or
// bottom <= top) are neither added nor subtracted.
//
// Rectangles are half-open {left, top, right, bottom}. Records live in a
// ZLink with blocks of 4; removed records are reused by later insertions.
// A copy of a set copies its records (never its storage or its temporary
// set).
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZLink.h"
#include "Base/ZType.h"

#include <cstdint>

class OSTREL_API ZAreaData {
public:
    ZAreaData() = default;
    ~ZAreaData() { m_state = 0; }
    ZAreaData(const ZAreaData&) = default;
    ZAreaData& operator=(const ZAreaData&) = default;

    void SetRect(const RECT& rect) { m_rect = rect; }
    RECT* GetRect() { return &m_rect; }
    const RECT* GetRect() const { return &m_rect; }

    // One data word, read and written as a number or as a pointer.
    void SetData(DWORD data) { m_data = data; }
    void SetData(void* data) { m_data = reinterpret_cast<uintptr_t>(data); }
    DWORD GetData_DWord() const { return static_cast<DWORD>(m_data); }
    void* GetData_pVoid() const { return reinterpret_cast<void*>(m_data); }
    uintptr_t GetDataWord() const { return m_data; }
    void SetDataWord(uintptr_t data) { m_data = data; }

    // Bit 0 of the state is the "hidden" mark; the other bits are the caller's.
    void Hide() { m_state |= 1; }
    bool IsHide() const { return (m_state & 1) != 0; }
    void SetState(BYTE state) { m_state = state; }
    BYTE GetState() const { return m_state; }

    // Copies rectangle, data and state.
    void Equ(const ZAreaData& other) { *this = other; }

private:
    RECT m_rect = {0, 0, 0, 0};
    uintptr_t m_data = 0;
    BYTE m_state = 0;
};

class OSTREL_API ZArea {
public:
    ZArea() = default;
    ~ZArea();
    ZArea(const ZArea& other);
    ZArea& operator=(const ZArea& other);

    void Add(RECT& rect, DWORD data, BYTE state);
    void Add(RECT& rect, void* data, BYTE state);
    void Add(ZAreaData& record);
    // Adds each record of `other` in its order.
    void Add(ZArea& other);
    void Sub(RECT& rect);
    // Subtracts each rectangle of `other` in its order.
    void Sub(ZArea& other);
    // Empties the set; storage and the temporary set stay for reuse.
    void Clear();
    bool IsEmpty() const;
    uint32 GetCount() const { return m_link.GetCount(); }

    // Iteration: start with a null position and call until the position
    // comes back null; each call yields the record at the position (the
    // first when null). An empty set yields a null record at once.
    void GetData(ZAreaData*& record, void*& position);

    // Destroys the temporary set; the records stay.
    void Release();
    void ReleaseTmpArea();

private:
    friend struct ZAreaInternals;  // the tests reach the cutting steps
    using Link = ZLink<ZAreaData, 4, 4>;

    // Appends without any test; null when storage ran out (logged).
    ZAreaData* Insert(const RECT& rect, uintptr_t data, BYTE state);
    ZAreaData* Insert(const ZAreaData& record);
    void Insert(ZArea& other);
    // The temporary set, emptied; made on first use.
    ZArea* GetTmpArea();

    // Splits the record at `position` at x (y): appends both halves with
    // its data and state, puts the dropped half before it and the kept half
    // after it, removes it, and leaves position and record at the kept half.
    // False (nothing done) unless the cut line lies strictly inside.
    bool CutArea_X(void*& position, ZAreaData*& record, LONG x, bool keepLeft);
    bool CutArea_Y(void*& position, ZAreaData*& record, LONG y, bool keepTop);
    // Four-way split at (x, y); quadrant 0 top-left, 1 top-right,
    // 2 bottom-left, 3 bottom-right is kept (after the record), the others
    // go before it in that order.
    bool CutArea(void*& position, ZAreaData*& record, LONG x, LONG y, BYTE quadrant);
    static bool IsInRect(const RECT& outer, const RECT& inner);
    // An axis-parallel segment that crosses the inside of the rectangle.
    static bool IsInRect(const RECT& rect, LONG x1, LONG y1, LONG x2, LONG y2);
    // Logs the records between two marker lines.
    void DebugLink();

    void SubOne(const RECT& rect);
    static void* PositionOf(ZAreaData* record) { return reinterpret_cast<Link::Node*>(record); }

    Link m_link;
    ZArea* m_tmp = nullptr;
};
