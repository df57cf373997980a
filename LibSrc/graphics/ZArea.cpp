// Rectangle sets.
#include "graphics/ZArea.h"

#include "Base/ZDebug.h"

#include <type_traits>
#include <vector>

namespace {

// Zero or negative width or height counts as empty.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// A record's list node starts with the record, so the node address and the
// record address are the same position.
static_assert(std::is_standard_layout_v<ZLink<ZAreaData, 4, 4>::Node>, "node starts with its record");

ZArea::~ZArea() { ReleaseTmpArea(); }

// The copy holds the same records in the same order; the scratch set is not copied.
ZArea::ZArea(const ZArea& other) { *this = other; }

ZArea& ZArea::operator=(const ZArea& other) {
    if (this == &other) return *this;
    // Records are appended one by one with Insert, so they are copied as they are, without the
    // overlap removal Add does.
    m_link.Clear();
    ZAreaData* record = nullptr;
    void* position = nullptr;
    do {
        other.m_link.GetNext(record, position);
        if (record) Insert(*record);
    } while (position);
    return *this;
}

ZAreaData* ZArea::Insert(const RECT& rect, uintptr_t data, BYTE state) {
    ZAreaData record;
    record.SetRect(rect);
    record.SetDataWord(data);
    record.SetState(state);
    return Insert(record);
}

ZAreaData* ZArea::Insert(const ZAreaData& record) {
    // Add appends at the tail, so the tail is the new record; null means it could not be stored.
    if (m_link.Add(record) != 0) return nullptr;
    return m_link.GetTail();
}

// Appends copies of other's records without removing overlaps, unlike Add(ZArea&).
void ZArea::Insert(ZArea& other) {
    ZAreaData* record = nullptr;
    void* position = nullptr;
    do {
        other.m_link.GetNext(record, position);
        if (record) Insert(*record);
    } while (position);
}

// The scratch set is made on first use, owned by this area and cleared on every call, so its
// contents last only until the next call; the destructor and Release free it.
ZArea* ZArea::GetTmpArea() {
    if (!m_tmp) m_tmp = new ZArea;
    m_tmp->Clear();
    return m_tmp;
}

// Frees only the scratch set; the records stay.
void ZArea::Release() { ReleaseTmpArea(); }

void ZArea::ReleaseTmpArea() {
    delete m_tmp;
    m_tmp = nullptr;
}

void ZArea::Clear() { m_link.Clear(); }

bool ZArea::IsEmpty() const { return m_link.IsEmpty(); }

void ZArea::GetData(ZAreaData*& record, void*& position) { m_link.GetNext(record, position); }

// Edges count as inside, so a rectangle is inside itself.
bool ZArea::IsInRect(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The segment must lie strictly inside across its fixed coordinate and overlap rect along the
// other; with rect {0,0,10,10}, (5,0)-(5,10) passes, (0,0)-(10,0) on the top edge fails, and any
// diagonal segment fails.
bool ZArea::IsInRect(const RECT& rect, LONG x1, LONG y1, LONG x2, LONG y2) {
    if (y1 == y2 && x1 != x2)
        return x2 > rect.left && x1 < rect.right && rect.top < y1 && y1 < rect.bottom;
    if (x1 == x2) return rect.left < x1 && x1 < rect.right && y1 < rect.bottom && y2 > rect.top;
    return false;
}

// Splits the record at x, which must lie strictly inside, into two pieces with its data and state.
// The dropped piece takes the record's place and the kept piece follows it, and record and
// position then point at the kept piece; if the second piece cannot be made the first is removed
// and the list is unchanged.
bool ZArea::CutArea_X(void*& position, ZAreaData*& record, LONG x, bool keepLeft) {
    ZAreaData* n = record;
    if (!n) return false;
    const RECT r = *n->GetRect();
    if (!(r.left < x && x < r.right)) return false;
    ZAreaData* left = Insert(RECT{r.left, r.top, x, r.bottom}, n->GetDataWord(), n->GetState());
    if (!left) return false;
    ZAreaData* right = Insert(RECT{x, r.top, r.right, r.bottom}, n->GetDataWord(), n->GetState());
    if (!right) {
        m_link.Remove(left);
        return false;
    }
    ZAreaData* kept = keepLeft ? left : right;
    ZAreaData* dropped = keepLeft ? right : left;
    m_link.MoveBefore(dropped, n);
    m_link.MoveAfter(kept, n);
    m_link.Remove(n);
    record = kept;
    position = PositionOf(kept);
    return true;
}

// Works as CutArea_X does, across y with upper and lower pieces.
bool ZArea::CutArea_Y(void*& position, ZAreaData*& record, LONG y, bool keepTop) {
    ZAreaData* n = record;
    if (!n) return false;
    const RECT r = *n->GetRect();
    if (!(r.top < y && y < r.bottom)) return false;
    ZAreaData* upper = Insert(RECT{r.left, r.top, r.right, y}, n->GetDataWord(), n->GetState());
    if (!upper) return false;
    ZAreaData* lower = Insert(RECT{r.left, y, r.right, r.bottom}, n->GetDataWord(), n->GetState());
    if (!lower) {
        m_link.Remove(upper);
        return false;
    }
    ZAreaData* kept = keepTop ? upper : lower;
    ZAreaData* dropped = keepTop ? lower : upper;
    m_link.MoveBefore(dropped, n);
    m_link.MoveAfter(kept, n);
    m_link.Remove(n);
    record = kept;
    position = PositionOf(kept);
    return true;
}

// Quadrants are 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right; the point must lie
// strictly inside and at least one unit short of the right and bottom edges. The other three
// pieces go before the record's place and the chosen one after it, and a failed allocation removes
// the pieces already made.
bool ZArea::CutArea(void*& position, ZAreaData*& record, LONG x, LONG y, BYTE quadrant) {
    ZAreaData* n = record;
    if (!n || quadrant >= 4) return false;
    const RECT r = *n->GetRect();
    if (!(r.left < x && x < r.right - 1 && r.top < y && y < r.bottom - 1)) return false;
    const RECT parts[4] = {{r.left, r.top, x, y}, {x, r.top, r.right, y}, {r.left, y, x, r.bottom},
                           {x, y, r.right, r.bottom}};
    ZAreaData* made[4] = {};
    for (int i = 0; i < 4; ++i) {
        made[i] = Insert(parts[i], n->GetDataWord(), n->GetState());
        if (!made[i]) {
            for (int j = 0; j < i; ++j) m_link.Remove(made[j]);
            return false;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (i != quadrant) m_link.MoveBefore(made[i], n);
    m_link.MoveAfter(made[quadrant], n);
    m_link.Remove(n);
    record = made[quadrant];
    position = PositionOf(record);
    return true;
}

void ZArea::SubOne(const RECT& cut) {
    if (IsEmptyRect(cut)) return;
    ZAreaData* record = nullptr;
    void* next = nullptr;
    do {
        m_link.GetNext(record, next);  // `next` is noted before the record is touched
        if (!record) break;
        const RECT n = *record->GetRect();
        // A record wholly inside the cut is simply removed.
        if (IsInRect(cut, n)) {
            m_link.Remove(record);
            continue;
        }
        // Every piece the cuts make is placed before `next`, so the loop never visits them again.
        void* position = PositionOf(record);
        bool cutMade = false;
        const bool overlapY = cut.top < n.bottom && cut.bottom > n.top;
        const bool overlapX = cut.right > n.left && cut.left < n.right;
        // Each cut narrows the kept piece toward the cut and leaves the outer piece in the list;
        // for a record {0,0,10,10} and cut {4,4,6,6}, the x cuts leave {0,0,4,10} and {6,0,10,10},
        // the y cuts leave {4,0,6,4} and {4,6,6,10}, and the kept {4,4,6,6} is removed below.
        if (overlapY) {
            const RECT k = *record->GetRect();
            if (k.left < cut.left && cut.left < k.right) cutMade |= CutArea_X(position, record, cut.left, false);
            const RECT k2 = *record->GetRect();
            if (k2.left < cut.right && cut.right < k2.right) cutMade |= CutArea_X(position, record, cut.right, true);
        }
        if (overlapX) {
            const RECT k = *record->GetRect();
            if (k.top < cut.top && cut.top < k.bottom) cutMade |= CutArea_Y(position, record, cut.top, false);
            const RECT k2 = *record->GetRect();
            if (k2.top < cut.bottom && cut.bottom < k2.bottom) cutMade |= CutArea_Y(position, record, cut.bottom, true);
        }
        // A record that is neither inside the cut nor cut by it does not overlap the cut, so it
        // stays.
        if (cutMade) m_link.Remove(record);
    } while (next);
}

void ZArea::Sub(RECT& rect) { SubOne(rect); }

void ZArea::Sub(ZArea& other) {
    // Collected first, so a set may be subtracted from itself.
    std::vector<RECT> rects;
    rects.reserve(other.GetCount());
    ZAreaData* record = nullptr;
    void* position = nullptr;
    do {
        other.m_link.GetNext(record, position);
        if (record) rects.push_back(*record->GetRect());
    } while (position);
    for (const RECT& r : rects) SubOne(r);
}

void ZArea::Add(RECT& rect, DWORD data, BYTE state) {
    ZAreaData record;
    record.SetRect(rect);
    record.SetData(data);
    record.SetState(state);
    Add(record);
}

void ZArea::Add(RECT& rect, void* data, BYTE state) {
    ZAreaData record;
    record.SetRect(rect);
    record.SetData(data);
    record.SetState(state);
    Add(record);
}

void ZArea::Add(ZAreaData& record) {
    // Empty rectangles are ignored.
    if (IsEmptyRect(*record.GetRect())) return;
    if (IsEmpty()) {
        Insert(record);
        return;
    }
    // Only the parts of the new rectangle not covered by the set are appended, each keeping the
    // record's data and state, so the new parts never overlap records already in the set.
    ZArea* tmp = GetTmpArea();
    tmp->Insert(record);
    tmp->Sub(*this);
    Insert(*tmp);
}

// Records are copied first, so a set can be added to itself; each then goes through Add.
void ZArea::Add(ZArea& other) {
    std::vector<ZAreaData> records;
    records.reserve(other.GetCount());
    ZAreaData* record = nullptr;
    void* position = nullptr;
    do {
        other.m_link.GetNext(record, position);
        if (record) records.push_back(*record);
    } while (position);
    for (ZAreaData& r : records) Add(r);
}

void ZArea::DebugLink() {
    Debug("------------------------------------------------>");
    ZAreaData* record = nullptr;
    void* position = nullptr;
    do {
        m_link.GetNext(record, position);
        if (record) {
            const RECT* r = record->GetRect();
            Debug("%d %d %d %d", r->left, r->top, r->right, r->bottom);
        }
    } while (position);
    Debug("<------------------------------------------------");
}
