// The toolkit's base window: class registration, creation and release, the
// message-map walk, mouse routing down the tree, drawing and backgrounds.
#include "Windows/OstrelWnd.h"

#include "Base/ZDebug.h"
#include "Windows/WndTile.h"
#include "Windows/WndWidget.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "platform/User.h"

#include <algorithm>
#include <new>

// Shared by every window; Init fills it once and its guard checks it.
HINSTANCE OstrelWnd::m_hInst = nullptr;
const char* OstrelWnd::m_ClassName = "OstrelWindow";

// Entry 0 holds the base map and the handlers follow until a null handler; the null base here ends
// Dispatch's walk up the chain.
const ZMessageFunc OstrelWnd::messageEntries[] = {
    ZWND_MSG_BASE(nullptr),
    ZWND_MSG(WM_DESTROY, OstrelWnd, OnDestroy),
    ZWND_MSG(WM_SIZE, OstrelWnd, OnSize),
    ZWND_MSG(WM_LBUTTONUP, OstrelWnd, OnLButtonUp),
    ZWND_MSG(WM_LBUTTONDOWN, OstrelWnd, OnLButtonDown),
    ZWND_MSG(WM_LBUTTONDBLCLK, OstrelWnd, OnLButtonDblClk),
    ZWND_MSG(WM_RBUTTONUP, OstrelWnd, OnRButtonUp),
    ZWND_MSG(WM_RBUTTONDOWN, OstrelWnd, OnRButtonDown),
    ZWND_MSG(WM_RBUTTONDBLCLK, OstrelWnd, OnRButtonDblClk),
    ZWND_MSG(WM_MOUSEMOVE, OstrelWnd, OnMouseMove),
    ZWND_MSG(WM_ACTIVATE, OstrelWnd, OnActive),
    ZWND_MSG(WM_MOVE, OstrelWnd, OnMove),
    ZWND_MSG_END,
};

namespace {

// Window texts and class names are UTF-16 in the platform layer.
const char16_t* ClassW() { return u"OstrelWnd"; }
const char16_t* TitleW() { return u"Btn"; }

// Hands the sprite back to the graph when there is one; without a graph it deletes the sprite
// itself and clears the slot.
void FreeSprite(ZGraph* graph, ZSprite*& sprite) {
    if (!sprite) return;
    if (graph) {
        graph->ReleaseZSprite(sprite);
        return;
    }
    delete sprite;
    sprite = nullptr;
}

// Sign-extends the low word, so a point left of the window stays negative: 0xFFFF becomes -1
// instead of 65535.
LONG SignedLow(DWORD v) { return static_cast<short>(v & 0xFFFF); }
LONG SignedHigh(DWORD v) { return static_cast<short>((v >> 16) & 0xFFFF); }

}  // namespace

OstrelWnd::OstrelWnd() = default;

// The qualified call runs this class's Release, the one that frees timers, sprites, links and the
// window.
OstrelWnd::~OstrelWnd() {
    OstrelWnd::Release();
    m_dwState = 0;
}

// Only the first call registers the class. A non-null marker is stored even for a null instance so
// that the guard returns early on later calls; the class itself is registered with the given
// instance.
void OstrelWnd::Init(HINSTANCE instance) {
    if (m_hInst) return;
    m_hInst = instance ? instance : reinterpret_cast<HINSTANCE>(1);
    WNDCLASSW wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &OstrelWnd::WndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, reinterpret_cast<LPCWSTR>(u"APP_ICON"));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(5));
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(ClassW());
    // A class that is already registered counts as success; only other failures are logged.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        Debug("RegisterClass() fail! 0x%x", static_cast<unsigned>(GetLastError()));
}

BOOL OstrelWnd::PostTo(HWND target, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A child without a native window yields FALSE instead of a post.
    if (!target) return FALSE;
    return PostMessageW(target, msg, wParam, lParam);
}

// ---- creation and release -----------------------------------------------------

LONG OstrelWnd::CreateWindowFor(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parentWindow, UINT id,
                                const char* failText) {
    // Creating a window before Init registers the class on demand.
    if (!m_hInst) Init(nullptr);
    HWND hwnd = CreateWindowExW(exStyle, reinterpret_cast<LPCWSTR>(ClassW()), reinterpret_cast<LPCWSTR>(TitleW()),
                                style, x, y, w, h, parentWindow,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), m_hInst, nullptr);
    // On failure no member is touched, and the error code comes from ZRet.
    if (!hwnd) return ZRet(ZFAIL, "%s", failText);
    m_hWnd = hwnd;
    m_nID = id;
    m_rect = RECT{x, y, x + w, y + h};
    m_rcClient = m_rect;
    // Stores the object in the window's user data so WndProc can find it; messages sent while
    // CreateWindowExW runs arrive before this and get only the default handling.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return 0;
}

LONG OstrelWnd::Create(const char*, const char*, DWORD style, int x, int y, int w, int h, OstrelWnd* parent,
                       UINT id) {
    // Only the logical parent link is set, and only on success; the parent's child list is not
    // changed here, which AddChild or AddToChild does.
    const LONG r = CreateWindowFor(0, style, x, y, w, h, parent ? parent->m_hWnd : nullptr, id,
                                   "OstrelWnd::Create fail");
    if (r == 0) m_pParent = parent;
    return r;
}

LONG OstrelWnd::Create(const char*, const char*, DWORD style, int x, int y, int w, int h, HWND parent, UINT id) {
    return CreateWindowFor(0, style, x, y, w, h, parent, id, "OstrelWnd::Create fail");
}

LONG OstrelWnd::CreateEx(DWORD exStyle, const char*, const char*, DWORD style, int x, int y, int w, int h,
                         OstrelWnd* parent, UINT id) {
    const LONG r = CreateWindowFor(exStyle, style, x, y, w, h, parent ? parent->m_hWnd : nullptr, id,
                                   "OstrelWnd::CreateEx fail");
    if (r == 0) m_pParent = parent;
    return r;
}

LONG OstrelWnd::CreateEx(DWORD exStyle, const char*, const char*, DWORD style, int x, int y, int w, int h,
                         HWND parent, UINT id) {
    return CreateWindowFor(exStyle, style, x, y, w, h, parent, id, "OstrelWnd::CreateEx fail");
}

// User data is cleared only while it still points here, so a window taken over by another object
// keeps its link. After this, WndProc finds no object and gives the window only default handling.
void OstrelWnd::DetachWindow() {
    if (m_hWnd && IsWindow(m_hWnd) &&
        GetWindowLongPtrW(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    m_hWnd = nullptr;
}

// Order matters: timers first so none fires into a half-freed object, then sprites and child
// links, then the parent's pointers to this window, and the native window last.
void OstrelWnd::Release() {
    for (_zwndTimer*& t : m_timers) _zwndtimer_kill(t);
    m_timers.clear();
    for (ZSprite*& s : m_pBackEx) FreeSprite(m_pGraph, s);
    FreeSprite(m_pGraph, m_pBackEx2);
    FreeSprite(m_pGraph, m_pBackSpr);
    if (m_pChildren) {
        // The children stay alive; they only lose their logical parent.
        for (OstrelWnd* child : GetChildren())
            if (child && child->m_pParent == this) child->m_pParent = nullptr;
        delete m_pChildren;
        m_pChildren = nullptr;
    }
    // These pointed at children of the list just deleted.
    m_pMouseOver = m_pCaptureChild = m_pFocusChild = m_pTopChild = nullptr;
    if (m_pParent) {
        // DelChild also clears the parent's mouse-over, capture, focus and top pointers when they
        // name this window.
        m_pParent->DelChild(this);
        m_pParent = nullptr;
    }
    if (m_hWnd) {
        HWND hwnd = m_hWnd;
        // Detaching before DestroyWindow keeps the destroy messages from reaching this
        // half-released object.
        DetachWindow();
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
}

// ---- accessors -----------------------------------------------------------------

void OstrelWnd::SetGraph(ZGraph* graph) {
    m_pGraph = graph;
    // The font follows the graph and is null without one.
    m_pFont = graph ? graph->GetDefaultFont() : nullptr;
}

void OstrelWnd::HideWindow() {
    AddState(ZWND_STATE_HIDE);
    if (m_pParent) m_pParent->HideChild(this);
}

// Only capture and focus are dropped for a hidden child; mouse-over and top keep pointing at it.
void OstrelWnd::HideChild(OstrelWnd* child) {
    if (m_pCaptureChild == child) m_pCaptureChild = nullptr;
    if (m_pFocusChild == child) m_pFocusChild = nullptr;
}

void OstrelWnd::SetTopWnd() {
    if (m_pParent) m_pParent->SetTopChild(this);
}

void OstrelWnd::AddChild(OstrelWnd* child) {
    if (!child) return;
    if (!m_pChildren) {
        m_pChildren = new (std::nothrow) ZLink<OstrelWnd*, 16, 4>;
        // A failed allocation or a list that reports itself invalid is dropped, so m_pChildren
        // stays null and the next AddChild tries again.
        if (!m_pChildren || !m_pChildren->IsValid()) {
            delete m_pChildren;
            m_pChildren = nullptr;
            ZRet(3, "OstrelWnd::AddChild()");
            return;
        }
    }
    // A child already in the list is not added twice.
    if (m_pChildren->Find(child)) return;
    // The parent link is set only when Add returns 0 and the child had none; a child already
    // parented elsewhere keeps its old m_pParent.
    if (m_pChildren->Add(child) == 0 && !child->m_pParent) child->m_pParent = this;
}

void OstrelWnd::AddToChild(OstrelWnd* parent) {
    if (parent) parent->AddChild(this);
}

void OstrelWnd::DelChild(OstrelWnd* child) {
    if (m_pChildren) m_pChildren->RemoveValue(child);
    if (m_pMouseOver == child) m_pMouseOver = nullptr;
    if (m_pCaptureChild == child) m_pCaptureChild = nullptr;
    if (m_pFocusChild == child) m_pFocusChild = nullptr;
    if (m_pTopChild == child) m_pTopChild = nullptr;
}

void OstrelWnd::DelToChild(OstrelWnd* parent) {
    if (parent) parent->DelChild(this);
}

// Returns a copy, so callers can add or remove children while they walk it. Null entries are
// skipped, and the do-while loop asks for at least one entry.
std::vector<OstrelWnd*> OstrelWnd::GetChildren() const {
    std::vector<OstrelWnd*> out;
    if (!m_pChildren) return out;
    void* pos = nullptr;
    OstrelWnd** rec = nullptr;
    do {
        m_pChildren->GetNext(rec, pos);
        if (rec && *rec) out.push_back(*rec);
    } while (pos);
    return out;
}

// Shifts both rectangles and, recursively, every descendant's; the native window is not moved.
// E.g. dx=5 on {10,10,20,20} gives {15,10,25,20}.
void OstrelWnd::Move(LONG dx, LONG dy) {
    m_rect.left += dx;
    m_rect.right += dx;
    m_rect.top += dy;
    m_rect.bottom += dy;
    m_rcClient.left += dx;
    m_rcClient.right += dx;
    m_rcClient.top += dy;
    m_rcClient.bottom += dy;
    for (OstrelWnd* child : GetChildren()) child->Move(dx, dy);
}

// Half-open: for {10,10,20,20}, (19,19) is inside and (20,10) is not.
bool OstrelWnd::IsIn(LONG x, LONG y) {
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

// The same half-open test of m_rect as IsIn above, which HitChild uses to keep the plain rectangle
// where an IsIn answers otherwise.
bool OstrelWnd::IsInClient(LONG x, LONG y) const {
    return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
}

// Hidden children never count, even when the point lies in them.
bool OstrelWnd::IsInChild(LONG x, LONG y) {
    for (OstrelWnd* child : GetChildren())
        if (!child->IsHide() && child->IsIn(x, y)) return true;
    return false;
}

// ---- backgrounds ---------------------------------------------------------------

void OstrelWnd::ReplaceSprite(ZSprite*& slot, ZSprite* sprite) {
    // Frees the old sprite before storing the new one; a null new sprite leaves the slot empty.
    FreeSprite(m_pGraph, slot);
    slot = sprite;
}

void OstrelWnd::SetBackSprite(ZSprite* skin, RECT& r, bool key) {
    if (!skin) return;
    ReplaceSprite(m_pBackSpr, wndwidget::SubSprite(skin, r));
    if (key) AddState(ZWND_STATE_BACK_CK);
}

void OstrelWnd::SetBackExSprite(ZSprite* skin, int index, RECT& r, bool key) {
    // Nine pieces, indexes 0 to 8 in the order listed above DrawBackEx; any other index is
    // ignored.
    if (!skin || index < 0 || index > 8) return;
    ReplaceSprite(m_pBackEx[index], wndwidget::SubSprite(skin, r));
    if (key) AddState(ZWND_STATE_BACK_CK);
}

void OstrelWnd::SetBackEx2Sprite(ZSprite* skin, RECT& r, bool key) {
    if (!skin) return;
    ReplaceSprite(m_pBackEx2, wndwidget::SubSprite(skin, r));
    if (key) AddState(ZWND_STATE_BACK_CK);
}

void OstrelWnd::CreateWndBackSpr(LONG w, LONG h, DWORD flags) {
    if (!m_pGraph) return;
    // Uses the graph's default color mode; without a graph nothing changes.
    ReplaceSprite(m_pBackSpr, m_pGraph->CreateSprite(w, h, m_pGraph->GetDefaultColorMode(), flags));
}

// The rectangle takes the new size even when there is no sprite or the size is not positive. The
// buffer only grows: 200x100 resized to 150x120 is too short, so a new 150x120 sprite with the old
// flags replaces it, while 150x80 reuses the old buffer.
void OstrelWnd::ChangeSize(LONG w, LONG h) {
    m_rect.right = m_rect.left + w;
    m_rect.bottom = m_rect.top + h;
    if (!m_pBackSpr || w <= 0 || h <= 0) return;
    const SPRITE_DATA* data = m_pBackSpr->GetData();
    if (!data || w > data->nWidth || h > data->nHeight) {
        if (!m_pGraph) return;
        const DWORD flags = data ? data->dwFlags : 0;
        ZSprite* grown = m_pGraph->CreateSprite(w, h, m_pGraph->GetDefaultColorMode(), flags);
        if (!grown) return;  // keep the old buffer and its size
        ReplaceSprite(m_pBackSpr, grown);
    }
    // Shows only the w by h corner of a larger buffer, then clears and redraws it from the nine
    // pieces or the tile piece, whichever state bit is set.
    m_pBackSpr->SetRect(0, 0, w, h);
    m_pBackSpr->_clear(0);
    if (m_dwState & ZWND_STATE_BACK_NINE)
        DrawBackEx();
    else if (m_dwState & ZWND_STATE_BACK_TILE)
        DrawBackEx2();
}

// Nine pieces (0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right,
// 5 bottom, 6 bottom-left, 7 left, 8 middle). The layout is the one game
// modules' skins were drawn for, so it is kept exactly, also where pieces
// of one side differ in size: the top edge, the middle and the bottom edge
// all end where the top-right corner begins; the bands of left edge,
// middle and right edge start under the top-right corner, are the middle's
// height (the last cut above the bottom-left corner) and step by the right
// edge's height; later copies cover earlier ones. Each copy is at most its
// piece's own size, and the repeated ones are cut at the end of their run.
void OstrelWnd::DrawBackEx() {
    using wndtile::PieceH;
    using wndtile::PieceW;
    if (!m_pBackSpr) return;
    const LONG W = GetWidth();
    const LONG H = GetHeight();
    ZSprite** p = m_pBackEx;
    auto w = [p](int i) { return PieceW(p[i]); };
    auto h = [p](int i) { return PieceH(p[i]); };
    std::vector<wndtile::Region> regions;
    // One copy of piece i at (x, y), at most `high` rows of it.
    auto once = [&](int i, LONG x, LONG y, LONG high) {
        regions.push_back({p[i], {x, y, x + w(i), y + std::min(high, h(i))}});
    };
    // Piece i repeated from x = from while x < to, the last copy cut.
    auto run = [&](int i, LONG from, LONG to, LONG y, LONG high) {
        if (from < to) regions.push_back({p[i], {from, y, to, y + std::min(high, h(i))}});
    };

    // Worked case: W=100, H=55, every piece 10x10. The top row is corner 0 at 0, piece 1 from 10
    // to 90 and corner 2 at 90.
    once(0, 0, 0, h(0));
    run(1, w(0), W - w(2), 0, h(1));
    once(2, W - w(2), 0, h(2));

    // An absent piece has no size to step by, so the step and the band
    // height fall back on the pieces that are there instead of looping in
    // place.
    const LONG band = h(8) > 0 ? h(8) : std::max(h(7), h(3));
    const LONG step = h(3) > 0 ? h(3) : band;
    const LONG bandEnd = H - h(6);
    if (step > 0) {
        // With the worked case, bandEnd is 45 and bands start at 10, 20, 30 and 40; the last is
        // cut to min(10, 45-40) = 5 rows.
        for (LONG y = h(2); y < bandEnd; y += step) {
            const LONG high = std::min(band, bandEnd - y);
            once(7, 0, y, high);
            run(8, w(7), W - w(2), y, high);
            once(3, W - w(3), y, high);
        }
    }

    // The bottom row starts at H - h(6) = 45, and the middle run ends at W - w(2) = 90, as the top
    // does.
    once(6, 0, H - h(6), h(6));
    run(5, w(6), W - w(2), H - h(6), h(5));
    once(4, W - w(4), H - h(4), h(4));
    wndtile::Compose(m_pBackSpr, regions, false);
}

void OstrelWnd::DrawBackEx2() {
    // A zero-height window is skipped; otherwise the single piece is composed over the whole
    // window rectangle.
    if (!m_pBackSpr || GetHeight() < 1) return;
    wndtile::Compose(m_pBackSpr, {{m_pBackEx2, {0, 0, GetWidth(), GetHeight()}}}, false);
}

// ---- drawing -------------------------------------------------------------------

void OstrelWnd::Draw(RECT* rect) {
    // The background is drawn first, then the children over it.
    if (IsHide()) return;
    DrawWndBack(rect);
    DrawWndItem(rect);
}

void OstrelWnd::DrawWndBack(RECT*) {
    // Nothing is drawn unless ZWND_STATE_DRAWBACK is set and a background sprite exists; BACK_CK
    // and BACK_ALPHA choose among the four drawing calls.
    if (IsHide() || !(m_dwState & ZWND_STATE_DRAWBACK) || !m_pBackSpr) return;
    const bool alpha = (m_dwState & ZWND_STATE_BACK_ALPHA) != 0;
    if (m_dwState & ZWND_STATE_BACK_CK) {
        if (alpha)
            m_pBackSpr->Draw_alpha_ck(m_rect.left, m_rect.top, 127);
        else
            m_pBackSpr->Draw_ck(m_rect.left, m_rect.top);
    } else if (alpha) {
        m_pBackSpr->Draw_alpha(m_rect.left, m_rect.top, static_cast<BYTE>(127));
    } else {
        m_pBackSpr->Draw(m_rect.left, m_rect.top);
    }
}

// The focus child and then the top child are drawn last, so they cover their siblings, and top
// covers focus. A child that is both is drawn once.
void OstrelWnd::DrawChildren() {
    if (!m_pChildren) return;
    OstrelWnd* focus = m_pFocusChild;
    OstrelWnd* top = m_pTopChild;
    for (OstrelWnd* child : GetChildren())
        if (child != focus && child != top) child->Draw(nullptr);
    if (focus) focus->Draw(nullptr);
    if (top && top != focus) top->Draw(nullptr);
}

void OstrelWnd::DrawWndItem(RECT*) {
    if (IsHide()) return;
    DrawChildren();
}

// ---- message maps and routing ---------------------------------------------------

LRESULT OstrelWnd::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The object comes from the user data set at creation; windows without one, or detached ones,
    // get only the default handling.
    auto* self = reinterpret_cast<OstrelWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        // Engine timers with the posted ID are acknowledged before any handler sees the message.
        if (msg == ZWM_TIMER) {
            for (_zwndTimer* t : self->m_timers)
                if (t && t->dwID == static_cast<DWORD>(wParam)) _zwndtimer_ack(t);
        }
        // Parameters are cut to 32 bits for the message maps.
        self->Dispatch(msg, static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
    }
    // The default procedure runs after the handlers for every message, so no handler can suppress
    // it.
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Walks from the most derived map to the base. In each map only the first entry for the message
// runs: -1 stops the whole walk, and any other result goes on to the base map. E.g.
// OstrelMainWnd::OnMove returns 0, so OstrelWnd::OnMove runs as well.
void OstrelWnd::Dispatch(UINT msg, DWORD wParam, DWORD lParam) {
    for (const ZMessageFunc* map = GetMessageEntries(); map; map = map[0].pBase) {
        for (const ZMessageFunc* rec = map + 1; rec->pfnHandler; ++rec) {
            if (rec->nMessage != msg) continue;
            if ((this->*(rec->pfnHandler))(wParam, lParam) == -1) return;
            break;
        }
    }
}

// The top child is tried first, then the focus child, then the rest in list order; the first one
// hit wins.
OstrelWnd* OstrelWnd::HitChild(LONG x, LONG y) {
    if (!m_pChildren) return nullptr;
    // A window with children of its own is hit by its rectangle even where
    // its IsIn refuses; what IsIn claims beyond the rectangle (a combo's
    // dropped list) counts as well.
    auto hit = [x, y](OstrelWnd* c) { return c->HasChild() ? c->IsInClient(x, y) || c->IsIn(x, y) : c->IsIn(x, y); };
    if (m_pTopChild && hit(m_pTopChild)) return m_pTopChild;
    if (m_pFocusChild && hit(m_pFocusChild)) return m_pFocusChild;
    for (OstrelWnd* child : GetChildren()) {
        if (child == m_pFocusChild || child == m_pTopChild || child->IsHide()) continue;
        if (hit(child)) return child;
    }
    return nullptr;
}

// Hit-tests the signed point from lParam and posts the same message to the hit child's own window.
// The -1 keeps base maps from seeing it; a hidden or disabled window routes nothing.
int OstrelWnd::RouteButton(UINT msg, DWORD wParam, DWORD lParam) {
    if (IsHide() || IsDisable()) return -1;
    if (OstrelWnd* child = HitChild(SignedLow(lParam), SignedHigh(lParam)))
        PostTo(child->m_hWnd, msg, wParam, lParam);
    return -1;
}

int OstrelWnd::OnLButtonUp(DWORD w, DWORD l) { return RouteButton(WM_LBUTTONUP, w, l); }
int OstrelWnd::OnLButtonDown(DWORD w, DWORD l) { return RouteButton(WM_LBUTTONDOWN, w, l); }
int OstrelWnd::OnLButtonDblClk(DWORD w, DWORD l) { return RouteButton(WM_LBUTTONDBLCLK, w, l); }
int OstrelWnd::OnRButtonUp(DWORD w, DWORD l) { return RouteButton(WM_RBUTTONUP, w, l); }
int OstrelWnd::OnRButtonDown(DWORD w, DWORD l) { return RouteButton(WM_RBUTTONDOWN, w, l); }
int OstrelWnd::OnRButtonDblClk(DWORD w, DWORD l) { return RouteButton(WM_RBUTTONDBLCLK, w, l); }

int OstrelWnd::OnMouseMove(DWORD wParam, DWORD lParam) {
    if (IsHide() || IsDisable()) return -1;
    // A capturing child gets every move without a hit test, and the stored mouse position is not
    // updated.
    if (m_pCaptureChild) {
        PostTo(m_pCaptureChild->m_hWnd, WM_MOUSEMOVE, wParam, lParam);
        return -1;
    }
    const LONG x = SignedLow(lParam);
    const LONG y = SignedHigh(lParam);
    m_nMouseX = x;
    m_nMouseY = y;
    // The old mouse-over child is told it was left once the point is outside its rectangle; a new
    // mouse-over is recorded only when some child is hit.
    if (m_pMouseOver && !m_pMouseOver->IsIn(x, y)) PostTo(m_pMouseOver->m_hWnd, WM_ZWND_MOUSELEAVE, wParam, lParam);
    if (OstrelWnd* child = HitChild(x, y)) {
        PostTo(child->m_hWnd, WM_MOUSEMOVE, wParam, lParam);
        m_pMouseOver = child;
    }
    return -1;
}

void OstrelWnd::MouseLeave() {
    if (m_pMouseOver) PostTo(m_pMouseOver->m_hWnd, WM_ZWND_MOUSELEAVE, 0, 0);
}

// Returning 0 lets Dispatch go on to base maps, and WndProc still passes WM_DESTROY to the default
// procedure.
int OstrelWnd::OnDestroy(DWORD, DWORD) {
    // Only a top-level window ends the thread's loop. A child window
    // destroyed under its object (its host went away) leaves the object
    // without a window.
    if (m_hWnd && !::GetParent(m_hWnd)) {
        // The quit message ends GetMessageW in MessageRun and MessageRunIdle.
        PostQuitMessage(0);
        return 0;
    }
    DetachWindow();
    return 0;
}

int OstrelWnd::OnActive(DWORD wParam, DWORD) {
    // A nonzero high word of wParam clears the active state; otherwise it is set, whatever the low
    // word holds.
    if ((wParam >> 16) & 0xFFFF)
        SubState(ZWND_STATE_ACTIVE);
    else
        AddState(ZWND_STATE_ACTIVE);
    return -1;
}

// Moves the origin and keeps the size: {10,10,110,60} moved to (30,5) becomes {30,5,130,55}.
// m_rcClient is not updated here.
int OstrelWnd::OnMove(DWORD, DWORD lParam) {
    const LONG x = SignedLow(lParam);
    const LONG y = SignedHigh(lParam);
    m_rect.right += x - m_rect.left;
    m_rect.bottom += y - m_rect.top;
    m_rect.left = x;
    m_rect.top = y;
    return 0;
}

// Width and height are read as unsigned 16-bit words, so they are never negative.
int OstrelWnd::OnSize(DWORD, DWORD lParam) {
    m_rect.right = m_rect.left + static_cast<LONG>(lParam & 0xFFFF);
    m_rect.bottom = m_rect.top + static_cast<LONG>((lParam >> 16) & 0xFFFF);
    return 0;
}

// ---- engine timers ---------------------------------------------------------------

_zwndTimer* OstrelWnd::SetZTimer(ZThreadSystem* system, DWORD id, DWORD periodMs) {
    _zwndTimer* t = _zwndtimer_set(system, m_hWnd, id, periodMs);
    if (t) m_timers.push_back(t);
    return t;
}

// The timer is removed from the list before it is killed, so Release will not kill it a second
// time.
void OstrelWnd::KillZTimer(_zwndTimer*& timer) {
    if (!timer) return;
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
    _zwndtimer_kill(timer);
}

// ---- virtual trees and helpers ------------------------------------------------------

VirtualOstrelWnd::~VirtualOstrelWnd() { VirtualOstrelWnd::Release(); }

// No native window is created: the object borrows the host's handle without setting its user data,
// so WndProc never dispatches to it.
void VirtualOstrelWnd::Init(ZGraph* graph, HINSTANCE instance, LONG x, LONG y, LONG w, LONG h, HWND host) {
    SetGraph(graph);
    m_hInst = instance;
    m_hWnd = host;
    m_rect = RECT{x, y, x + w, y + h};
}

// Clearing the handle before the base Release keeps it from detaching or destroying the host's
// window; clearing the graph makes FreeSprite delete the sprites itself.
void VirtualOstrelWnd::Release() {
    // The host's window and its user data are not ours.
    m_hWnd = nullptr;
    m_pGraph = nullptr;
    m_hInst = nullptr;
    OstrelWnd::Release();
}

// Closes only the direct children of parent. The handles are collected first because closing a
// window while stepping through the list changes that list.
void Ostrel3::DestroyChildWindow(HWND parent) {
    if (!parent) return;
    std::vector<HWND> children;
    for (HWND c = FindWindowExW(parent, nullptr, nullptr, nullptr); c; c = FindWindowExW(parent, c, nullptr, nullptr))
        children.push_back(c);
    // IsWindow skips windows that closing an earlier one has already destroyed.
    for (HWND c : children)
        if (IsWindow(c)) SendMessageW(c, WM_CLOSE, 0, 0);
}
