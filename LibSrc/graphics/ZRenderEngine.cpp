// The render engine: recording, frame building and replay.
#include "graphics/ZRenderEngine.h"

#include "Base/ZDebug.h"
#include "graphics/ZFont.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

namespace {

// Size of one parameter buffer; a single larger request gets a buffer of
// its own size.
constexpr size_t kParamBufferBytes = 102400;

LONG Sat(int64 v) { return static_cast<LONG>(std::clamp<int64>(v, INT32_MIN, INT32_MAX)); }

bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool RectEq(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The part of `r` inside the buffer, or an empty rectangle.
RECT ClipToBuffer(const RECT& r, const SPRITE_DATA* p) {
    RECT c = {std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, p->nWidth),
              std::min<LONG>(r.bottom, p->nHeight)};
    return RectEmpty(c) ? RECT{0, 0, 0, 0} : c;
}

uint64 Pair(LONG a, LONG b) { return static_cast<uint64>(static_cast<uint32>(a)) | static_cast<uint64>(static_cast<uint32>(b)) << 32; }

// Hash of what NodesEqual compares (equal nodes hash alike), made only when
// a frame falls out of step with the last one. Independent multiplies rather
// than one long chain.
uint64 NodeHash(const rectlist_node& n) {
    uint64 h = ((static_cast<uint64>(n.kind) << 56) ^ n.dstSerial) * 0xFF51AFD7ED558CCDull;
    h ^= Pair(n.rc.left, n.rc.top) * 0xC4CEB9FE1A85EC53ull;
    h ^= Pair(n.rc.right, n.rc.bottom) * 0x9E3779B97F4A7C15ull;
    h ^= n.srcSerial * 0xD6E8FEB86659FD93ull;
    h ^= Pair(n.src_rc.left, n.src_rc.top) * 0xA0761D6478BD642Full;
    h ^= Pair(n.src_rc.right, n.src_rc.bottom) * 0xE7037ED1A0B428DBull;
    return h ^ (h >> 31);
}

bool IsCopyKind(DWORD kind) {
    return kind == 1 || kind == 4 || kind == 8 || kind == 10 || kind == 12 || kind == 13 || kind == 15;
}

bool IsTextKind(DWORD kind) { return kind == 5 || kind == 9; }

const ZRE_TEXTPARAM* TextOf(const rectlist_node& n) { return reinterpret_cast<const ZRE_TEXTPARAM*>(n.param); }
const ZRE_PLANEPARAM* PlaneOf(const rectlist_node& n) { return reinterpret_cast<const ZRE_PLANEPARAM*>(n.param); }

void LogException(const char* where) {
    Debug("---<<Exception>>---");
    Debug("%s", where);
    Debug("--->>Exception<<---");
}

// The node equality of EquNode, here so recording and the frame builder's
// loop inline it.
inline bool NodesEqual(const rectlist_node& a, const rectlist_node& b) {
    if (a.kind != b.kind || a.dst != b.dst || a.dstSerial != b.dstSerial || !RectEq(a.rc, b.rc)) return false;
    auto sameSource = [&] { return a.src == b.src && a.srcSerial == b.srcSerial && RectEq(a.src_rc, b.src_rc); };
    auto samePlane = [&] {
        const ZRE_PLANEPARAM* p = PlaneOf(a);
        const ZRE_PLANEPARAM* q = PlaneOf(b);
        return p->pPlane == q->pPlane && p->qwPlaneSerial == q->qwPlaneSerial && p->x == q->x && p->y == q->y;
    };
    auto sameText = [&] {
        const ZRE_TEXTPARAM* p = TextOf(a);
        const ZRE_TEXTPARAM* q = TextOf(b);
        return p->pFont == q->pFont && p->qwFontSerial == q->qwFontSerial && p->dwColour == q->dwColour &&
               p->nTextBytes == q->nTextBytes && std::memcmp(p->pText, q->pText, p->nTextBytes) == 0;
    };
    auto sameZoom = [&] { return std::equal(a.zoom, a.zoom + 4, b.zoom); };
    switch (a.kind) {
    case 1:
    case 4:
        // The commonest kinds, spelled out so the comparison stays inline.
        return a.src == b.src && a.srcSerial == b.srcSerial && RectEq(a.src_rc, b.src_rc);
    case 7:
        return sameSource() && sameZoom();
    case 16:
        return sameSource() && sameZoom() && (a.param & 0xFF) == (b.param & 0xFF);
    case 2:
        return a.param == b.param;
    case 6:
        return a.param == b.param && RectEq(a.src_rc, b.src_rc);
    case 5:
        return sameText();
    case 9:
        return sameText() && TextOf(a)->nLength == TextOf(b)->nLength;
    case 8:
    case 10:
    case 12:
        return sameSource() && (a.param & 0xFF) == (b.param & 0xFF);
    case 13:
        return sameSource() && samePlane();
    case 15:
        return a.colour == b.colour && RectEq(a.src_rc, b.src_rc) && samePlane();
    default:
        return false;
    }
}

}  // namespace

// ---- parameter buffers ----

namespace {

class ParamArena {
public:
    // Room for `bytes` (8-byte aligned), chaining buffers as needed; null
    // when memory ran out.
    void* Request(size_t bytes) {
        bytes = (bytes + 7) & ~size_t{7};
        for (;;) {
            if (m_current < m_buffers.size()) {
                Buffer& b = m_buffers[m_current];
                if (b.capacity - b.used >= bytes) {
                    void* p = b.data.get() + b.used;
                    b.used += bytes;
                    return p;
                }
                ++m_current;
                continue;
            }
            Buffer b;
            b.capacity = std::max(kParamBufferBytes, bytes);
            b.data.reset(new (std::nothrow) BYTE[b.capacity]);
            if (!b.data) return nullptr;
            try {
                m_buffers.push_back(std::move(b));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
    }
    void Reset() {
        for (Buffer& b : m_buffers) b.used = 0;
        m_current = 0;
    }

private:
    struct Buffer {
        size_t used = 0;
        size_t capacity = 0;
        std::unique_ptr<BYTE[]> data;
    };
    std::vector<Buffer> m_buffers;
    size_t m_current = 0;
};

}  // namespace

namespace {

// What recording learns for the frame builder. The cut sprite (and its
// serial) as a list's first node was recorded, and how many of its nodes
// drew on it: when that is every node and the cut sprite is still the same,
// the frame has no other nodes to sort out. `step`: how many nodes from the
// first drew on the cut sprite, read no surface the cut sprite's serial
// names, and equal the last frame's node at the same place; each is compared
// as it is recorded, while its fields are at hand, so that a frame repeating
// the last one needs no second look at those nodes.
struct CutCount {
    SPRITE_DATA* cut = nullptr;
    uint64 cutSerial = 0;
    size_t onCut = 0;
    size_t step = 0;
};

// Counts node `index` (just recorded, every field set) into `count.step`
// while the frame is in step with `prev`, the last frame's nodes.
[[gnu::always_inline]] inline void NoteStep(CutCount& count, size_t index, const std::vector<rectlist_node>& prev,
                                            const rectlist_node& n) {
    if (count.step != index || index >= prev.size()) return;
    if (n.dst != count.cut || n.dstSerial != count.cutSerial || (n.src && n.srcSerial == count.cutSerial)) return;
    if (NodesEqual(n, prev[index])) count.step = index + 1;
}

}  // namespace

struct ZRenderEngine::NodeList {
    std::vector<rectlist_node> nodes;
    ParamArena params;
    CutCount cutCount;
    void Clear() {
        nodes.clear();
        params.Reset();
        cutCount.onCut = cutCount.step = 0;
    }
};

// ---- dirty tiles ----

class ZRenderEngine::TileGrid {
public:
    static constexpr int kShift = 4;  // 16 x 16 pixel tiles
    static constexpr LONG kTile = 1 << kShift;

    void Reset(LONG w, LONG h) {
        m_w = w;
        m_h = h;
        m_tw = (w + kTile - 1) >> kShift;
        m_th = (h + kTile - 1) >> kShift;
        m_bits.assign(static_cast<size_t>(m_tw) * static_cast<size_t>(m_th), 0);
        m_any = false;
    }

    // `r` lies inside the surface (ClipToBuffer) or is empty.
    void Mark(const RECT& r) {
        if (RectEmpty(r)) return;
        const LONG tx0 = r.left >> kShift, tx1 = (r.right - 1) >> kShift;
        const LONG ty0 = r.top >> kShift, ty1 = (r.bottom - 1) >> kShift;
        for (LONG ty = ty0; ty <= ty1; ++ty)
            std::memset(&m_bits[static_cast<size_t>(ty) * m_tw + tx0], 1, static_cast<size_t>(tx1 - tx0 + 1));
        if (!m_any) {
            m_box = {tx0, ty0, tx1, ty1};
            m_any = true;
        } else {
            m_box.left = std::min(m_box.left, tx0);
            m_box.top = std::min(m_box.top, ty0);
            m_box.right = std::max(m_box.right, tx1);
            m_box.bottom = std::max(m_box.bottom, ty1);
        }
    }

    // The pixels of the dirty tiles' bounding box; empty while none is dirty.
    RECT DirtyBox() const {
        if (!m_any) return RECT{0, 0, 0, 0};
        return RECT{m_box.left << kShift, m_box.top << kShift, (m_box.right + 1) << kShift,
                    (m_box.bottom + 1) << kShift};
    }

    bool Meets(const RECT& r) const {
        if (!m_any || RectEmpty(r)) return false;
        LONG tx0 = r.left >> kShift, tx1 = (r.right - 1) >> kShift;
        LONG ty0 = r.top >> kShift, ty1 = (r.bottom - 1) >> kShift;
        tx0 = std::max(tx0, m_box.left);
        ty0 = std::max(ty0, m_box.top);
        tx1 = std::min(tx1, m_box.right);
        ty1 = std::min(ty1, m_box.bottom);
        for (LONG ty = ty0; ty <= ty1; ++ty) {
            const BYTE* row = &m_bits[static_cast<size_t>(ty) * m_tw];
            for (LONG tx = tx0; tx <= tx1; ++tx)
                if (row[tx]) return true;
        }
        return false;
    }

    bool Covers(const RECT& r) const {
        if (RectEmpty(r)) return true;
        const LONG tx0 = r.left >> kShift, tx1 = (r.right - 1) >> kShift;
        const LONG ty0 = r.top >> kShift, ty1 = (r.bottom - 1) >> kShift;
        for (LONG ty = ty0; ty <= ty1; ++ty) {
            const BYTE* row = &m_bits[static_cast<size_t>(ty) * m_tw];
            for (LONG tx = tx0; tx <= tx1; ++tx)
                if (!row[tx]) return false;
        }
        return true;
    }

    // The dirty part of `r` as disjoint rectangles: runs of dirty tiles per
    // tile row, rows with the same runs merged.
    void Pieces(const RECT& r, std::vector<RECT>& out, std::vector<RECT>& open,
                std::vector<std::pair<LONG, LONG>>& runs, std::vector<std::pair<LONG, LONG>>& lastRuns) const {
        out.clear();
        open.clear();
        lastRuns.clear();
        if (RectEmpty(r) || !m_any) return;
        // Only tiles inside the dirty bounding box can be dirty.
        const LONG tx0 = std::max(r.left >> kShift, m_box.left), tx1 = std::min((r.right - 1) >> kShift, m_box.right);
        const LONG ty0 = std::max(r.top >> kShift, m_box.top), ty1 = std::min((r.bottom - 1) >> kShift, m_box.bottom);
        for (LONG ty = ty0; ty <= ty1; ++ty) {
            runs.clear();
            const BYTE* row = &m_bits[static_cast<size_t>(ty) * m_tw];
            for (LONG tx = tx0; tx <= tx1;) {
                if (!row[tx]) {
                    ++tx;
                    continue;
                }
                LONG end = tx;
                while (end + 1 <= tx1 && row[end + 1]) ++end;
                runs.emplace_back(tx, end);
                tx = end + 1;
            }
            const LONG top = std::max<LONG>(r.top, ty << kShift);
            const LONG bottom = std::min<LONG>(r.bottom, (ty + 1) << kShift);
            if (runs == lastRuns && !open.empty()) {
                for (RECT& p : open) p.bottom = bottom;
                continue;
            }
            out.insert(out.end(), open.begin(), open.end());
            open.clear();
            for (const auto& run : runs)
                open.push_back(RECT{std::max<LONG>(r.left, run.first << kShift), top,
                                    std::min<LONG>(r.right, (run.second + 1) << kShift), bottom});
            lastRuns = runs;
        }
        out.insert(out.end(), open.begin(), open.end());
    }

private:
    LONG m_w = 0, m_h = 0, m_tw = 0, m_th = 0;
    std::vector<BYTE> m_bits;
    bool m_any = false;
    RECT m_box = {0, 0, 0, 0};  // in tiles, inclusive
};

// ---- per-frame work ----

enum : BYTE { kMatched = 1, kWhole = 2 };

struct ZRenderEngine::Frame {
    bool planned = false;  // a frame is being rendered
    bool cutDone = false;  // the cut sprite's nodes were replayed
    std::vector<size_t> cut;    // indices of the cut sprite's nodes
    std::vector<size_t> other;  // indices of every other node
    std::vector<BYTE> status;   // per cut node: kMatched, kWhole
    std::vector<uint64> changed;  // serials of surfaces drawn on or updated
    std::vector<int32> heads, next;  // hash chains of the previous nodes
    std::vector<BYTE> prevMatched;
    std::vector<int32> matchedPrev;  // per cut node: the previous node it matched, or -1
    size_t lastMatch = 0;
    std::vector<int32> tails, tailNode, parent;  // longest increasing run
    TileGrid grid;
    std::vector<RECT> pieces, open;
    std::vector<std::pair<LONG, LONG>> runs, lastRuns;
};

// ---- life cycle ----

ZRenderEngine::ZRenderEngine() { Init(nullptr); }

ZRenderEngine::~ZRenderEngine() {
    DetachAllHandles();
    Release();
}

LONG ZRenderEngine::Init(ZGraph* graph) {
    m_pGraph = graph;
    if (m_record) return 0;
    m_record = std::make_unique<NodeList>();
    m_previous = std::make_unique<NodeList>();
    m_frame = std::make_unique<Frame>();
    m_bCutMode = true;
    m_pCutSprite = graph ? graph->GetBackScreenData() : nullptr;
    return 0;
}

void ZRenderEngine::Release() {
    m_record.reset();
    m_previous.reset();
    m_frame.reset();
    m_updated.clear();
}

void ZRenderEngine::SetCutMode(bool on) {
    m_bCutMode = on;
    if (!on) m_pCutSprite = nullptr;
}

// ---- handles ----

void ZRenderEngine::AttachHandle(ZSprite* sprite) {
    sprite->m_pPrevHandle = nullptr;
    sprite->m_pNextHandle = m_pHandles;
    if (m_pHandles) m_pHandles->m_pPrevHandle = sprite;
    m_pHandles = sprite;
}

void ZRenderEngine::DetachHandle(ZSprite* sprite) {
    if (sprite->m_pPrevHandle)
        sprite->m_pPrevHandle->m_pNextHandle = sprite->m_pNextHandle;
    else if (m_pHandles == sprite)
        m_pHandles = sprite->m_pNextHandle;
    if (sprite->m_pNextHandle) sprite->m_pNextHandle->m_pPrevHandle = sprite->m_pPrevHandle;
    sprite->m_pPrevHandle = sprite->m_pNextHandle = nullptr;
}

void ZRenderEngine::DetachAllHandles() {
    while (m_pHandles) {
        ZSprite* s = m_pHandles;
        m_pHandles = s->m_pNextHandle;
        s->Detach();
    }
}

// ---- recording ----

void* ZRenderEngine::RequestParamSize(size_t bytes) {
    void* p = m_record->params.Request(bytes);
    if (!p) ZRet(3, "ZRenderEngine::RequestParamSize()");
    return p;
}

namespace {

// A new node at the end of `nodes`, every field set (those its kind does
// not use to zero); null when memory ran out. Inline: recording runs it
// for every node of every frame.
[[gnu::always_inline]] inline rectlist_node* AppendNode(std::vector<rectlist_node>& nodes, CutCount& count,
                                                       SPRITE_DATA* dst, DWORD kind, SPRITE_DATA* cut) {
    if (nodes.empty()) count = CutCount{cut, cut ? cut->qwSerial : 0, 0, 0};
    try {
        nodes.emplace_back();
    } catch (const std::bad_alloc&) {
        ZRet(-1, "ZLink::Add()");
        return nullptr;
    }
    rectlist_node* n = &nodes.back();
    n->rc = RECT{0, 0, 0, 0};
    n->dst = dst;
    n->src_rc = RECT{0, 0, 0, 0};
    n->src = nullptr;
    n->kind = kind;
    n->param = 0;
    n->state = 0;
    n->colour = 0;
    n->dstSerial = dst->qwSerial;
    n->srcSerial = 0;
    n->damage = RECT{0, 0, 0, 0};
    n->zoom[0] = n->zoom[1] = n->zoom[2] = n->zoom[3] = 0;
    n->hash = 0;
    if (dst == count.cut && dst->qwSerial == count.cutSerial) ++count.onCut;
    return n;
}

}  // namespace

rectlist_node* ZRenderEngine::NewNode(SPRITE_DATA* dst, DWORD kind) {
    if (!m_record || !dst) return nullptr;
    return AppendNode(m_record->nodes, m_record->cutCount, dst, kind, m_pCutSprite);
}

void ZRenderEngine::Commit(rectlist_node* n) {
    NoteStep(m_record->cutCount, m_record->nodes.size() - 1, m_previous->nodes, *n);
    if (IsTextKind(n->kind)) ++m_nTexts;
    ++n->dst->dwPendingCount;
    if (n->src) ++n->src->dwPendingCount;
    if ((n->kind == 13 || n->kind == 15) && PlaneOf(*n)->pPlane) ++PlaneOf(*n)->pPlane->dwPendingCount;
}

namespace {

// Commit for a plain copy (no text, no plane), inline on the commonest
// recording path.
[[gnu::always_inline]] inline void CommitCopy(rectlist_node* n) {
    ++n->dst->dwPendingCount;
    ++n->src->dwPendingCount;
}

}  // namespace

void ZRenderEngine::RecordCopy(DWORD kind, SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t,
                               LONG r, LONG b, uintptr_t param) {
    if (!src || !m_record || !dst) return;
    rectlist_node* n = AppendNode(m_record->nodes, m_record->cutCount, dst, kind, m_pCutSprite);
    if (!n) return;
    n->rc = RECT{x, y, Sat(static_cast<int64>(x) + r - l), Sat(static_cast<int64>(y) + b - t)};
    n->src = src;
    n->srcSerial = src->qwSerial;
    n->src_rc = RECT{l, t, r, b};
    n->param = param;
    n->damage = ClipToBuffer(n->rc, dst);
    if (kind == 13) {
        Commit(n);
    } else {
        NoteStep(m_record->cutCount, m_record->nodes.size() - 1, m_previous->nodes, *n);
        CommitCopy(n);
    }
}

void ZRenderEngine::Blt(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) {
    RecordCopy(1, dst, x, y, src, l, t, r, b, 0);
}

void ZRenderEngine::Blt_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b) {
    RecordCopy(4, dst, x, y, src, l, t, r, b, 0);
}

void ZRenderEngine::Blt_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                              BYTE alpha) {
    RecordCopy(8, dst, x, y, src, l, t, r, b, alpha);
}

void ZRenderEngine::Blt_additive(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                 LONG b, BYTE level) {
    RecordCopy(10, dst, x, y, src, l, t, r, b, level);
}

void ZRenderEngine::Blt_alpha_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r,
                                 LONG b, BYTE alpha) {
    RecordCopy(12, dst, x, y, src, l, t, r, b, alpha);
}

void ZRenderEngine::Blt_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                              SPRITE_DATA* alpha, LONG ax, LONG ay) {
    if (!dst || !src || !alpha || !m_record) return;
    auto* block = static_cast<ZRE_PLANEPARAM*>(RequestParamSize(sizeof(ZRE_PLANEPARAM)));
    if (!block) return;
    *block = ZRE_PLANEPARAM{alpha, alpha->qwSerial, ax, ay};
    RecordCopy(13, dst, x, y, src, l, t, r, b, reinterpret_cast<uintptr_t>(block));
}

void ZRenderEngine::Blt_alpha(SPRITE_DATA* dst, LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b,
                              SPRITE_DATA* mask, LONG mx, LONG my) {
    if (!dst || !mask || !m_record) return;
    auto* block = static_cast<ZRE_PLANEPARAM*>(RequestParamSize(sizeof(ZRE_PLANEPARAM)));
    if (!block) return;
    *block = ZRE_PLANEPARAM{mask, mask->qwSerial, mx, my};
    rectlist_node* n = NewNode(dst, 15);
    if (!n) return;
    n->rc = RECT{x, y, Sat(static_cast<int64>(x) + r - l), Sat(static_cast<int64>(y) + b - t)};
    n->src_rc = RECT{l, t, r, b};
    n->colour = colour;
    n->param = reinterpret_cast<uintptr_t>(block);
    n->damage = ClipToBuffer(n->rc, dst);
    Commit(n);
}

void ZRenderEngine::Clear(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour) {
    rectlist_node* n = NewNode(dst, 2);
    if (!n) return;
    n->rc = RECT{l, t, r, b};
    n->param = colour;
    n->damage = ClipToBuffer(n->rc, dst);
    Commit(n);
}

void ZRenderEngine::Line(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour) {
    rectlist_node* n = NewNode(dst, 6);
    if (!n) return;
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The box is normalised (an anti-diagonal or right-to-left line would
    // otherwise get left > right); the endpoints keep the direction.
    n->rc = RECT{std::min(x1, x2), y1, Sat(static_cast<int64>(std::max(x1, x2)) + 1), Sat(static_cast<int64>(y2) + 1)};
    n->src_rc = RECT{x1, y1, x2, y2};
    n->param = colour;
    n->damage = ClipToBuffer(n->rc, dst);
    Commit(n);
}

void ZRenderEngine::Blt_zoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx, LONG sy,
                             LONG sw, LONG sh) {
    if (!src) return;
    rectlist_node* n = NewNode(dst, 7);
    if (!n) return;
    n->rc = RECT{x, y, Sat(static_cast<int64>(x) + w), Sat(static_cast<int64>(y) + h)};
    n->src = src;
    n->srcSerial = src->qwSerial;
    n->src_rc = RECT{sx, sy, Sat(static_cast<int64>(sx) + sw), Sat(static_cast<int64>(sy) + sh)};
    n->zoom[0] = w;
    n->zoom[1] = h;
    n->zoom[2] = sw;
    n->zoom[3] = sh;
    n->damage = (w < 1 || h < 1 || sw < 1 || sh < 1) ? RECT{0, 0, 0, 0} : ClipToBuffer(n->rc, dst);
    Commit(n);
}

void ZRenderEngine::Blt_zoom_alpha(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx,
                                   LONG sy, LONG sw, LONG sh, BYTE alpha) {
    if (!src) return;
    rectlist_node* n = NewNode(dst, 16);
    if (!n) return;
    n->rc = RECT{x, y, Sat(static_cast<int64>(x) + w), Sat(static_cast<int64>(y) + h)};
    n->src = src;
    n->srcSerial = src->qwSerial;
    n->src_rc = RECT{sx, sy, Sat(static_cast<int64>(sx) + sw), Sat(static_cast<int64>(sy) + sh)};
    n->zoom[0] = w;
    n->zoom[1] = h;
    n->zoom[2] = sw;
    n->zoom[3] = sh;
    n->param = alpha;
    n->damage = RECT{0, 0, 0, 0};  // the operation draws nothing
    Commit(n);
}

void ZRenderEngine::RecordText(SPRITE_DATA* dst, ZFont* font, int height, LONG x, LONG y, DWORD colour,
                               const char* text, bool hasLength, LONG length) {
    if (!dst || !text || !m_record) return;
    if (!font) font = GetDefaultFont();
    if (!font) return;
    const int lineHeight = height >= 0 ? height : font->GetHeight();
    const size_t bytes = std::strlen(text);
    char* copy = static_cast<char*>(RequestParamSize(bytes + 1));
    if (!copy) return;
    std::memcpy(copy, text, bytes + 1);
    auto* block = static_cast<ZRE_TEXTPARAM*>(RequestParamSize(sizeof(ZRE_TEXTPARAM)));
    if (!block) return;
    *block = ZRE_TEXTPARAM{font, font->GetSerial(), colour, hasLength ? length : 0, copy, bytes};
    rectlist_node* n = NewNode(dst, hasLength ? 9 : 5);
    if (!n) return;
    const int width = font->GetStringWidth(copy);
    n->rc = RECT{x, y, Sat(static_cast<int64>(x) + width), Sat(static_cast<int64>(y) + lineHeight)};
    n->param = reinterpret_cast<uintptr_t>(block);
    n->colour = colour;
    n->damage = ClipToBuffer(font->GetStringBox(copy, x, y), dst);
    Commit(n);
}

void ZRenderEngine::Printf(SPRITE_DATA* dst, ZFont* font, LONG x, LONG y, DWORD colour, const char* text) {
    if (font) RecordText(dst, font, -1, x, y, colour, text, false, 0);
}

void ZRenderEngine::Printf(SPRITE_DATA* dst, int height, LONG x, LONG y, DWORD colour, const char* text) {
    RecordText(dst, nullptr, std::max(height, 0), x, y, colour, text, false, 0);
}

void ZRenderEngine::Printf(SPRITE_DATA* dst, ZFont* font, LONG x, LONG y, DWORD colour, const char* text,
                           LONG length) {
    if (font) RecordText(dst, font, -1, x, y, colour, text, true, length);
}

void ZRenderEngine::Printf(SPRITE_DATA* dst, int height, LONG x, LONG y, DWORD colour, const char* text,
                           LONG length) {
    RecordText(dst, nullptr, std::max(height, 0), x, y, colour, text, true, length);
}

size_t ZRenderEngine::GetRecordCount() const { return m_record ? m_record->nodes.size() : 0; }

const rectlist_node* ZRenderEngine::GetRecordNode(size_t index) const {
    return m_record && index < m_record->nodes.size() ? &m_record->nodes[index] : nullptr;
}

// ---- between frames ----

void ZRenderEngine::DropPending(NodeList& list) {
    // A buffer released while the frame named it (use count 0) is freed by
    // the device once its last pending record is gone. Consecutive nodes
    // mostly name the same buffers (one back screen, a few sprites), so the
    // records are given back per run of one buffer: one count update per
    // run instead of a chain of dependent ones per node.
    struct Run {
        SPRITE_DATA* p = nullptr;
        DWORD n = 0;
    };
    auto giveBack = [this](SPRITE_DATA* p, DWORD n) {
        const DWORD d = std::min(n, p->dwPendingCount);
        if (d == 0) return;
        p->dwPendingCount -= d;
        if (p->dwPendingCount == 0 && p->dwUseCount == 0 && m_pGraph) m_pGraph->_droppending(p);
    };
    auto drop = [&](Run& run, SPRITE_DATA* p) {
        if (!p) return;
        if (p != run.p) {
            if (run.p) giveBack(run.p, run.n);
            run = Run{p, 0};
        }
        ++run.n;
    };
    Run dst, src;
    for (const rectlist_node& n : list.nodes) {
        drop(dst, n.dst);
        drop(src, n.src);
        if ((n.kind == 13 || n.kind == 15) && PlaneOf(n)->pPlane) giveBack(PlaneOf(n)->pPlane, 1);
    }
    if (dst.p) giveBack(dst.p, dst.n);
    if (src.p) giveBack(src.p, src.n);
    m_nTexts = 0;
}

void ZRenderEngine::Clear() {
    if (!m_record) return;
    DropPending(*m_record);
    m_record->Clear();
}

void ZRenderEngine::Update(SPRITE_DATA* sprite, LONG, LONG, LONG, LONG) {
    if (!sprite) return;
    if (sprite == m_pCutSprite) {
        // The surface itself was written: only a full redraw repairs it.
        Redraw();
        return;
    }
    m_updated.push_back(sprite->qwSerial);
}

void ZRenderEngine::ForgetFont(ZFont* font) {
    if (!m_record || !font) return;
    // Their boxes still count as drawn, so what lay beneath is redrawn.
    CutCount& count = m_record->cutCount;
    for (size_t i = 0; i < m_record->nodes.size(); ++i) {
        rectlist_node& n = m_record->nodes[i];
        if (!IsTextKind(n.kind) || TextOf(n)->pFont != font) continue;
        n.kind = 3;
        // It no longer equals the node it was compared with.
        count.step = std::min(count.step, i);
    }
}

void ZRenderEngine::Redraw() {
    if (m_previous) m_previous->Clear();
}

void ZRenderEngine::EndFrame() {
    // This frame's nodes become the previous frame (the nodes of other
    // surfaces among them never match a cut-sprite node and are skipped).
    DropPending(*m_record);
    std::swap(m_record, m_previous);
    m_record->Clear();
    m_updated.clear();
    m_frame->planned = false;
    m_frame->cutDone = false;
}

// ---- frames ----

bool ZRenderEngine::EquNode(const rectlist_node& a, const rectlist_node& b) const { return NodesEqual(a, b); }

bool ZRenderEngine::ReadsChangedSurface(const rectlist_node& n) const {
    const std::vector<uint64>& changed = m_frame->changed;
    if (n.src && n.srcSerial == m_pCutSprite->qwSerial) return true;  // reads what it draws on
    if (changed.empty()) return false;
    if (n.src && std::binary_search(changed.begin(), changed.end(), n.srcSerial)) return true;
    if (n.kind == 13 || n.kind == 15)
        return std::binary_search(changed.begin(), changed.end(), PlaneOf(n)->qwPlaneSerial);
    return false;
}

// Matched nodes must draw in the order they drew last frame: where two of
// them overlap, swapping them changes the picture although each is equal
// to its old self. The longest run of matched nodes whose previous
// positions increase keeps its order; every other matched node counts as
// changed. A pixel no changed node touches is then drawn by the same nodes
// in the same order as last frame.
void ZRenderEngine::KeepMatchedOrder() {
    Frame& f = *m_frame;
    // Usually nothing moved in the order: one pass tells.
    int32 last = -1;
    bool ordered = true;
    for (int32 p : f.matchedPrev) {
        if (p < 0) continue;
        if (p < last) {
            ordered = false;
            break;
        }
        last = p;
    }
    if (ordered) return;
    f.tails.clear();     // tails[len-1]: smallest previous index ending a run of length len
    f.tailNode.clear();  // the cut node at that tail
    f.parent.assign(f.cut.size(), -1);
    for (size_t k = 0; k < f.cut.size(); ++k) {
        const int32 p = f.matchedPrev[k];
        if (p < 0) continue;
        const size_t len = static_cast<size_t>(std::lower_bound(f.tails.begin(), f.tails.end(), p) - f.tails.begin());
        if (len > 0) f.parent[k] = f.tailNode[len - 1];
        if (len == f.tails.size()) {
            f.tails.push_back(p);
            f.tailNode.push_back(static_cast<int32>(k));
        } else {
            f.tails[len] = p;
            f.tailNode[len] = static_cast<int32>(k);
        }
    }
    // Walk the longest run back; mark its members, then demote the rest.
    std::vector<int32>& inRun = f.tails;  // reused as a flag per cut node
    inRun.assign(f.cut.size(), 0);
    for (int32 k = f.tailNode.empty() ? -1 : f.tailNode.back(); k >= 0; k = f.parent[static_cast<size_t>(k)])
        inRun[static_cast<size_t>(k)] = 1;
    for (size_t k = 0; k < f.cut.size(); ++k) {
        if (f.matchedPrev[k] < 0 || inRun[k]) continue;
        f.status[k] = 0;
        f.grid.Mark(m_record->nodes[f.cut[k]].damage);
    }
}

void ZRenderEngine::BuildingFrame() {
    Frame& f = *m_frame;
    const std::vector<rectlist_node>& nodes = m_record->nodes;
    const std::vector<rectlist_node>& prev = m_previous->nodes;
    SPRITE_DATA* cut = m_pCutSprite;
    const uint64 cutSerial = cut->qwSerial;

    f.cut.clear();
    f.other.clear();
    f.changed.assign(m_updated.begin(), m_updated.end());
    // A surface drawn during the last frame may have been drawn after that
    // frame's nodes read it, so what they read then is not what it holds now.
    f.changed.insert(f.changed.end(), m_drawnLast.begin(), m_drawnLast.end());
    m_drawnLast.clear();
    const CutCount& recorded = m_record->cutCount;
    if (recorded.cut == cut && recorded.cutSerial == cutSerial && recorded.onCut == nodes.size()) {
        // Every node draws on the cut sprite (counted as they were recorded).
        f.cut.resize(nodes.size());
        std::iota(f.cut.begin(), f.cut.end(), size_t{0});
    } else {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].dst == cut && nodes[i].dstSerial == cutSerial) {
                f.cut.push_back(i);
            } else {
                f.other.push_back(i);
                f.changed.push_back(nodes[i].dstSerial);
                m_drawnLast.push_back(nodes[i].dstSerial);
            }
        }
    }
    std::sort(f.changed.begin(), f.changed.end());
    f.changed.erase(std::unique(f.changed.begin(), f.changed.end()), f.changed.end());
    f.status.assign(f.cut.size(), 0);
    f.matchedPrev.assign(f.cut.size(), -1);
    f.grid.Reset(cut->nWidth, cut->nHeight);
    // Replayed in recording order (the back screen), a node of another
    // surface copying from the cut sprite reads what the frame has composed
    // there so far: that part is recomposed. A layer is whole before its
    // first reader, so its readers need nothing.
    if (cut == m_pGraph->GetBackScreenData())
        for (size_t i : f.other)
            if (nodes[i].src == cut && nodes[i].srcSerial == cutSerial)
                f.grid.Mark(ClipToBuffer(nodes[i].src_rc, cut));

    try {
        // Each node is matched with the first equal previous node of this
        // surface not matched yet. While the frame repeats the last one node
        // for node, that is the next previous node in recording order: the
        // two lists are walked side by side, every previous node before `p`
        // matched. At the first node that breaks step, the previous nodes
        // from `p` on get hash chains, each in recording order (built back
        // to front by prepending), and the rest is looked up there.
        const auto onCut = [cut, cutSerial](const rectlist_node& q) { return q.dstSerial == cutSerial && q.dst == cut; };
        f.prevMatched.assign(prev.size(), 0);
        size_t p = 0;
        bool chained = false;
        size_t buckets = 16;
        const auto buildChains = [&] {
            while (buckets < prev.size() * 2) buckets <<= 1;
            f.heads.assign(buckets, -1);
            f.next.assign(prev.size(), -1);
            for (size_t i = prev.size(); i-- > p;) {
                if (!onCut(prev[i])) continue;
                const size_t bucket = NodeHash(prev[i]) & (buckets - 1);
                f.next[i] = f.heads[bucket];
                f.heads[bucket] = static_cast<int32>(i);
            }
            chained = true;
        };

        // The per-node arrays through plain pointers: byte stores could
        // otherwise alias the vectors' own fields, which would then be
        // reloaded at every step.
        const size_t cutCount = f.cut.size(), prevCount = prev.size();
        const size_t* cutIndex = f.cut.data();
        const rectlist_node* prevNodes = prev.data();
        BYTE* prevMatched = f.prevMatched.data();
        BYTE* status = f.status.data();
        int32* matchedPrev = f.matchedPrev.data();
        const bool anyChanged = !f.changed.empty();
        // KeepMatchedOrder has work only when a match went back in order.
        bool inOrder = true;
        int32 lastPrev = -1;
        // The nodes recording found in step with the last frame need no
        // second look: they are the cut sprite's first nodes, and with no
        // surface changed the walk below would match each with the previous
        // node at its own place, every one before it matched.
        size_t first = 0;
        if (recorded.cut == cut && recorded.cutSerial == cutSerial && !anyChanged && recorded.step > 0 &&
            recorded.step <= prevCount) {
            first = recorded.step;
            std::memset(prevMatched, 1, first);
            std::memset(status, kMatched, first);
            for (size_t k = 0; k < first; ++k) matchedPrev[k] = static_cast<int32>(k);
            p = first;
            f.lastMatch = first - 1;
            lastPrev = static_cast<int32>(first - 1);
        }
        for (size_t k = first; k < cutCount; ++k) {
            const rectlist_node& n = nodes[cutIndex[k]];
            bool matched = false;
            // ReadsChangedSurface's own first tests, here where they are cheap.
            const bool readsChanged = (n.src && n.srcSerial == cutSerial) || (anyChanged && ReadsChangedSurface(n));
            if (!readsChanged && !chained) {
                while (p < prevCount && !onCut(prevNodes[p])) ++p;
                if (p < prevCount) {
                    if (NodesEqual(n, prevNodes[p])) {
                        prevMatched[p] = 1;
                        f.lastMatch = p++;
                        matched = true;
                    } else {
                        buildChains();
                    }
                }
            }
            if (!readsChanged && chained) {
                const size_t bucket = NodeHash(n) & (buckets - 1);
                int32 prevLink = -1;
                for (int32 i = f.heads[bucket]; i >= 0; prevLink = i, i = f.next[i]) {
                    if (!NodesEqual(n, prev[i])) continue;
                    if (prevLink < 0)
                        f.heads[bucket] = f.next[i];
                    else
                        f.next[prevLink] = f.next[i];
                    prevMatched[i] = 1;
                    f.lastMatch = static_cast<size_t>(i);
                    matched = true;
                    break;
                }
            }
            if (matched) {
                status[k] = kMatched;
                const int32 at = static_cast<int32>(f.lastMatch);
                matchedPrev[k] = at;
                if (at < lastPrev) inOrder = false;
                lastPrev = at;
            } else {
                f.grid.Mark(n.damage);
                // A node reading the surface it draws on reads what this
                // frame has composed there so far: that part is recomposed.
                if (n.src == cut && n.srcSerial == cutSerial) f.grid.Mark(ClipToBuffer(n.src_rc, cut));
            }
        }
        if (!inOrder) KeepMatchedOrder();
        // What vanished (or changed) since the last frame.
        for (size_t i = 0; i < prev.size(); ++i)
            if (!f.prevMatched[i] && prev[i].dst == cut && prev[i].dstSerial == cutSerial) f.grid.Mark(prev[i].damage);

        // Texts cannot be trimmed: one that meets the dirty area is drawn
        // whole, so its whole box must be redrawn beneath and above it.
        bool grew = m_nTexts > 0;
        while (grew) {
            grew = false;
            for (size_t k = 0; k < f.cut.size(); ++k) {
                if (f.status[k] != kMatched) continue;
                const rectlist_node& n = nodes[f.cut[k]];
                if (!IsTextKind(n.kind) || !f.grid.Meets(n.damage)) continue;
                f.status[k] |= kWhole;
                if (!f.grid.Covers(n.damage)) {
                    f.grid.Mark(n.damage);
                    grew = true;
                }
            }
        }
    } catch (const SE_Exception&) {
        LogException("ZRenderEngine::BuildingFrame()");
        m_previous->Clear();
        std::fill(f.status.begin(), f.status.end(), 0);
        f.grid.Mark(RECT{0, 0, cut->nWidth, cut->nHeight});
    } catch (const std::bad_alloc&) {
        // No room to compare: draw the whole frame.
        std::fill(f.status.begin(), f.status.end(), 0);
        f.grid.Mark(RECT{0, 0, cut->nWidth, cut->nHeight});
    }
    f.planned = true;
    f.cutDone = false;
}

void ZRenderEngine::ReplayWhole(const rectlist_node& n) {
    ZGraph* g = m_pGraph;
    const LONG x = n.rc.left, y = n.rc.top;
    const RECT& s = n.src_rc;
    switch (n.kind) {
    case 1:
        g->_bltsprite(n.dst, x, y, n.src, s.left, s.top, s.right, s.bottom);
        break;
    case 2:
        g->_clearsprite(n.dst, n.rc.left, n.rc.top, n.rc.right, n.rc.bottom, static_cast<DWORD>(n.param));
        break;
    case 4:
        g->_bltsprite_ck(n.dst, x, y, n.src, s.left, s.top, s.right, s.bottom);
        break;
    case 5:
        TextOf(n)->pFont->DrawString(n.dst, x, y, TextOf(n)->dwColour, TextOf(n)->pText);
        break;
    case 6:
        g->_line(n.dst, s.left, s.top, s.right, s.bottom, static_cast<DWORD>(n.param));
        break;
    case 7:
        g->_bltsprite_zoom(n.dst, x, y, n.zoom[0], n.zoom[1], n.src, s.left, s.top, n.zoom[2], n.zoom[3]);
        break;
    case 8:
        g->_bltsprite_alpha(n.dst, x, y, n.src, s.left, s.top, s.right, s.bottom, static_cast<BYTE>(n.param));
        break;
    case 9:
        TextOf(n)->pFont->DrawString(n.dst, x, y, TextOf(n)->dwColour, TextOf(n)->pText, TextOf(n)->nLength, false);
        break;
    case 10:
        g->_bltsprite_additive(n.dst, x, y, n.src, s.left, s.top, s.right, s.bottom, static_cast<BYTE>(n.param));
        break;
    case 12:
        g->_bltsprite_alpha_ck(n.dst, x, y, n.src, s.left, s.top, s.right, s.bottom, static_cast<BYTE>(n.param));
        break;
    case 13:
        g->_bltsprite_alpha(n.dst, x, y, n.src, s.left, s.top, s.right, s.bottom, PlaneOf(n)->pPlane, PlaneOf(n)->x,
                            PlaneOf(n)->y);
        break;
    case 15:
        g->_bltsprite_alpha(n.dst, x, y, n.colour, s.left, s.top, s.right, s.bottom, PlaneOf(n)->pPlane,
                            PlaneOf(n)->x, PlaneOf(n)->y);
        break;
    case 16:
        g->_bltsprite_zoom_alpha(n.dst, x, y, n.zoom[0], n.zoom[1], n.src, s.left, s.top, n.zoom[2], n.zoom[3],
                                 static_cast<BYTE>(n.param));
        break;
    default:
        break;
    }
}

void ZRenderEngine::ReplayPiece(const rectlist_node& n, const RECT& p) {
    ZGraph* g = m_pGraph;
    if (!IsCopyKind(n.kind)) {
        switch (n.kind) {
        case 2:
            g->_clearsprite(n.dst, p.left, p.top, p.right, p.bottom, static_cast<DWORD>(n.param));
            return;
        case 6:
            g->_line_clip(n.dst, n.src_rc.left, n.src_rc.top, n.src_rc.right, n.src_rc.bottom,
                          static_cast<DWORD>(n.param), p);
            return;
        case 7:
            g->_bltsprite_zoom_clip(n.dst, n.rc.left, n.rc.top, n.zoom[0], n.zoom[1], n.src, n.src_rc.left,
                                    n.src_rc.top, n.zoom[2], n.zoom[3], p);
            return;
        default:
            ReplayWhole(n);
            return;
        }
    }
    // A copy trimmed to the piece: the same source pixels go to the same
    // destination pixels, only those inside the piece.
    const LONG dx = p.left - n.rc.left, dy = p.top - n.rc.top;
    const LONG w = p.right - p.left, h = p.bottom - p.top;
    const LONG l = n.src_rc.left + dx, t = n.src_rc.top + dy;
    const BYTE level = static_cast<BYTE>(n.param);
    switch (n.kind) {
    case 1:
        g->_bltsprite(n.dst, p.left, p.top, n.src, l, t, l + w, t + h);
        break;
    case 4:
        g->_bltsprite_ck(n.dst, p.left, p.top, n.src, l, t, l + w, t + h);
        break;
    case 8:
        g->_bltsprite_alpha(n.dst, p.left, p.top, n.src, l, t, l + w, t + h, level);
        break;
    case 10:
        g->_bltsprite_additive(n.dst, p.left, p.top, n.src, l, t, l + w, t + h, level);
        break;
    case 12:
        g->_bltsprite_alpha_ck(n.dst, p.left, p.top, n.src, l, t, l + w, t + h, level);
        break;
    case 13:
        g->_bltsprite_alpha(n.dst, p.left, p.top, n.src, l, t, l + w, t + h, PlaneOf(n)->pPlane, PlaneOf(n)->x + dx,
                            PlaneOf(n)->y + dy);
        break;
    case 15:
        g->_bltsprite_alpha(n.dst, p.left, p.top, n.colour, l, t, l + w, t + h, PlaneOf(n)->pPlane,
                            PlaneOf(n)->x + dx, PlaneOf(n)->y + dy);
        break;
    default:
        break;
    }
}

int ZRenderEngine::ReplayNode(const rectlist_node& n) {
    if (n.kind == 3 || n.kind == 11 || n.kind == 14) return 0;
    ReplayWhole(n);
    return 1;
}

int ZRenderEngine::ReplayCutNode(size_t k) {
    Frame& f = *m_frame;
    const rectlist_node& n = m_record->nodes[f.cut[k]];
    const BYTE st = f.status[k];
    if (!(st & kMatched)) return ReplayNode(n);  // new or changed: its box is all dirty
    if (!f.grid.Meets(n.damage)) return 0;
    if ((st & kWhole) || IsTextKind(n.kind) || f.grid.Covers(n.damage)) return ReplayNode(n);
    f.grid.Pieces(n.damage, f.pieces, f.open, f.runs, f.lastRuns);
    for (const RECT& p : f.pieces) ReplayPiece(n, p);
    return 1;
}

int ZRenderEngine::ReplayCutNodes() {
    int count = 0;
    for (size_t k = 0; k < m_frame->cut.size(); ++k) count += ReplayCutNode(k);
    return count;
}

int ZRenderEngine::RenderCut() {
    if (!m_frame || !m_frame->planned || m_frame->cutDone) return 0;
    m_frame->cutDone = true;
    try {
        return ReplayCutNodes();
    } catch (const SE_Exception&) {
        LogException("ZRenderEngine::RenderCut()");
        m_previous->Clear();
        return 0;
    }
}

int ZRenderEngine::Render() {
    if (!m_record) return 0;
    if (!m_pGraph) {
        // Nothing to replay through: the frame is dropped.
        Clear();
        return 0;
    }
    int count = 0;
    std::vector<rectlist_node>& nodes = m_record->nodes;
    const bool incremental = m_bCutMode && m_pCutSprite;
    try {
        if (!incremental) {
            m_pGraph->_beginrender();
            for (const rectlist_node& n : nodes) count += ReplayNode(n);
            m_pGraph->_endrender();
            // The picture no longer follows the last incremental frame.
            m_previous->Clear();
            DropPending(*m_record);
            m_record->Clear();
            m_updated.clear();
            return count;
        }
        BuildingFrame();
        m_pGraph->_beginrender();
        Frame& f = *m_frame;
        if (m_pCutSprite == m_pGraph->GetBackScreenData()) {
            // Recording order: a surface drawn during the frame is read by
            // the back screen's nodes exactly as a full redraw reads it.
            f.cutDone = true;
            // Most matched nodes lie wholly outside the dirty tiles' bounding
            // box, so they meet no dirty tile and draw nothing: that test is
            // made here, before anything else of the node is looked at.
            const RECT box = f.grid.DirtyBox();
            const size_t* cut = f.cut.data();
            const BYTE* status = f.status.data();
            const size_t cutCount = f.cut.size();
            size_t k = 0;
            for (size_t i = 0; i < nodes.size(); ++i) {
                if (k < cutCount && cut[k] == i) {
                    const RECT& d = nodes[i].damage;
                    if ((status[k] & kMatched) && (d.right <= box.left || d.left >= box.right ||
                                                   d.bottom <= box.top || d.top >= box.bottom)) {
                        ++k;
                        continue;
                    }
                    count += ReplayCutNode(k++);
                } else {
                    count += ReplayNode(nodes[i]);
                }
            }
        } else {
            // A layer is brought up to date just before its first reader.
            const uint64 cutSerial = m_pCutSprite->qwSerial;
            for (size_t i : f.other) {
                const rectlist_node& n = nodes[i];
                const bool readsCut = (n.src && n.srcSerial == cutSerial) ||
                                      ((n.kind == 13 || n.kind == 15) && PlaneOf(n)->qwPlaneSerial == cutSerial);
                if (readsCut) count += RenderCut();
                count += ReplayNode(n);
            }
            count += RenderCut();
        }
        m_pGraph->_endrender();
    } catch (const SE_Exception&) {
        LogException("ZRenderEngine::Render()");
        m_pGraph->_endrender();
        EndFrame();
        m_previous->Clear();
        return count;
    }
    EndFrame();
    return count;
}

// ---- pass-throughs ----

SPRITE_DATA* ZRenderEngine::_createsprite(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags) {
    return m_pGraph ? m_pGraph->_createsprite(w, h, mode, flags) : nullptr;
}

void ZRenderEngine::ReleaseSprite(SPRITE_DATA*& sprite) {
    if (m_pGraph) m_pGraph->_releasesprite(sprite);
}

LONG ZRenderEngine::_clearsprite(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour) {
    return m_pGraph ? m_pGraph->_clearsprite(dst, l, t, r, b, colour) : ZFAIL;
}

LONG ZRenderEngine::_locksprite(SPRITE_DATA* p, void** bits, DWORD& pitch, LONG& w, LONG& h) {
    return m_pGraph ? m_pGraph->_locksprite(p, bits, pitch, w, h) : ZFAIL;
}

LONG ZRenderEngine::_unlocksprite(SPRITE_DATA* p) { return m_pGraph ? m_pGraph->_unlocksprite(p) : ZFAIL; }

LONG ZRenderEngine::_locksprite_r(SPRITE_DATA* p, RECT* rect, void** bits, DWORD& pitch, LONG& w, LONG& h) {
    return m_pGraph ? m_pGraph->_locksprite_r(p, rect, bits, pitch, w, h) : ZFAIL;
}

SPRITE_DATA* ZRenderEngine::GetBackScreenData() { return m_pGraph ? m_pGraph->GetBackScreenData() : nullptr; }

ZFont* ZRenderEngine::GetDefaultFont() { return m_pGraph ? m_pGraph->GetDefaultFont() : nullptr; }
