// CWnd: the handle map, attachment, and message dispatch through the maps.
#include "platform/classlib/Wnd.h"

#include "platform/Gdi.h"
#include "platform/classlib/App.h"
#include "platform/classlib/DC.h"
#include "platform/classlib/Menu.h"
#include "window/WindowProc.h"

#include <cstdio>
#include <cstring>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// ---- The handle map ------------------------------------------------------------------

struct HandleMap {
    std::mutex mutex;
    std::unordered_map<HWND, CWnd*> windows;
};

// Bumped (under the map's lock) on every change of the map, so a thread's
// cached lookup knows when it is stale. At namespace scope, so reading it on
// every message costs no initialisation check.
std::atomic<uint64_t> g_handleGeneration{1};

HandleMap& Permanent() {
    static HandleMap* map = new HandleMap;  // outlives every static window object
    return *map;
}

// Wrappers for windows without an object, owned by the thread that asked.
struct TempMap {
    std::unordered_map<HWND, std::unique_ptr<CWnd>> windows;
    ~TempMap() {
        for (auto& [hwnd, wnd] : windows) wnd->m_hWnd = nullptr;
    }
};
thread_local TempMap t_temps;

// The object a CreateEx on this thread is creating: attached on the first
// message its window receives.
__attribute__((tls_model("initial-exec"))) thread_local CWnd* t_creating = nullptr;

// Runs a command entry's handler through its generic handler pointer.
void CallCommand(CCmdTarget* target, const AFX_MSGMAP_ENTRY* e, UINT id);

bool IsCommandLike(UINT message) {
    return message == WM_COMMAND || message == WM_NOTIFY || message == WM_REFLECT_BASE + WM_COMMAND ||
           message == WM_REFLECT_BASE + WM_NOTIFY;
}

}  // namespace

// Keeps an object alive across one dispatch and runs PostNcDestroy once
// the outermost dispatch on it has returned. An outermost scope that
// carries no message of its own (a pre-translation, a reflection) leaves
// Default nothing to pass on but WM_NULL.
struct CWndDispatchScope {
    CWnd* wnd;
    explicit CWndDispatchScope(CWnd* w) : wnd(w) {
        if ((wnd->m_dispatchState & ~CWnd::kPostNcDestroyPending) == 0) {
            wnd->m_dispatchMessage = WM_NULL;
            wnd->m_dispatchWParam = 0;
            wnd->m_dispatchLParam = 0;
        }
        ++wnd->m_dispatchState;
    }
    ~CWndDispatchScope() {
        if (--wnd->m_dispatchState == CWnd::kPostNcDestroyPending) wnd->FinishDispatch();
    }

    // The call a message map's index makes for a routed message.
    template <UINT Message>
    static BOOL Route(CWnd* self, const AFX_MSGMAP_ENTRY*, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        return self->OnRoutedMsg(Message, wParam, lParam, result);
    }

    // The window procedure's way to an object and into its dispatch.
    static inline LRESULT DispatchTo(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
    __attribute__((noinline)) static LRESULT DispatchLookingUp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // AfxWndProc's form bound to an attached window: the window layer hands
    // it the object, so sends on the window's thread need no look-up.
    static LRESULT FromObject(void* object, UINT message, WPARAM wParam, LPARAM lParam);
    // The entry a command of no control (a menu item, an accelerator) finds
    // among the map's command entries, as OnCmdMsg looks it up; null when
    // no entry takes it.
    static inline const AFX_MSGMAP_ENTRY* CommandEntry(const CWnd* self, WPARAM wParam);
    // WM_COMMAND from the window procedure: a command of no control to a
    // class that takes commands as CWnd does (m_commandsDirect) goes
    // straight to its entry's handler, as OnCommand would take it there.
    static LRESULT CommandFast(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam);
    // What CWnd::DefWindowProc answers, for a class that keeps it: a window
    // of no procedure of its own goes to the window layer's default
    // procedure in one call.
    static LRESULT DefaultOf(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam) {
        if (self->m_pfnSuper || !self->m_hWnd) return self->CWnd::DefWindowProc(message, wParam, lParam);
        return platform::window::Window_DefProc(self->m_hWnd, message, wParam, lParam,
                                                platform::window::CharSet::Wide);
    }

    // The calls the window procedure makes inside the dispatch it opened,
    // each closing it: a routed message; any message the way WindowProc
    // takes it (entries without a call of their own, WM_NCDESTROY); a
    // message of no entry.
    // (Called through the index, or as CommandFast's tail, which stays
    // free of the frame this one needs.)
    template <UINT Message>
    __attribute__((noinline)) static LRESULT RouteFast(CWnd* self, UINT, WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        if constexpr (Message == WM_COMMAND) {
            if (lParam == 0 && self->m_commandsDirect) {
                if (const AFX_MSGMAP_ENTRY* e = CommandEntry(self, wParam)) {
                    CallCommand(self, e, LOWORD(wParam));
                    return AfxFastDispatch::Leave(self, 1);
                }
            }
        }
        if (!self->OnRoutedMsg(Message, wParam, lParam, &result)) result = DefaultOf(self, Message, wParam, lParam);
        return AfxFastDispatch::Leave(self, result);
    }
    static LRESULT WholeFast(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        if (!self->CWnd::OnWndMsg(message, wParam, lParam, &result)) result = DefaultOf(self, message, wParam, lParam);
        if (message == WM_NCDESTROY) self->OnWindowGone();
        return AfxFastDispatch::Leave(self, result);
    }
    // A message of no entry runs none of the object's code (its class
    // keeps CWnd's dispatch): its dispatch ends before the window layer's
    // default procedure takes the message, as for a window of no object,
    // and a window that procedure destroys gets its last call once its own
    // WM_NCDESTROY's dispatch returns. Subclassed windows and WM_NCDESTROY
    // itself keep the dispatch open around the default procedure.
    static LRESULT DefaultFast(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam) {
        HWND hwnd = self->m_hWnd;
        if (__builtin_expect(message == WM_NCDESTROY || self->m_pfnSuper || !hwnd, 0))
            return DefaultKept(self, message, wParam, lParam);
        self->m_dispatchState = 0;  // as the window procedure opened it: no handler has run
        return platform::window::Window_DefProc(hwnd, message, wParam, lParam, platform::window::CharSet::Wide);
    }
    __attribute__((noinline)) static LRESULT DefaultKept(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = DefaultOf(self, message, wParam, lParam);
        if (message == WM_NCDESTROY) self->OnWindowGone();
        return AfxFastDispatch::Leave(self, result);
    }
};

// ---- Run-time classes and the root map -----------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// ---- Calling a handler ------------------------------------------------------------------

namespace {

using platform::classlib::CallGeneric;

// The reflected forms: a control's command handler (kept as a command
// target's member) and owner drawing, which names no control id.
BOOL CallReflectedCommand(CWnd* self, const AFX_MSGMAP_ENTRY* e, WPARAM, LPARAM, LRESULT* result) {
    (self->*AfxPmfBitCast<void (CCmdTarget::*)()>(e->pfn))();
    *result = 0;
    return TRUE;
}
BOOL CallReflectedDrawItem(CWnd* self, const AFX_MSGMAP_ENTRY* e, WPARAM, LPARAM l, LRESULT* result) {
    (self->*AfxPmfBitCast<void (CWnd::*)(LPDRAWITEMSTRUCT)>(e->pfn))(reinterpret_cast<LPDRAWITEMSTRUCT>(l));
    *result = TRUE;
    return TRUE;
}
// A notification handler writes its own answer.
BOOL CallNotify(CWnd* self, const AFX_MSGMAP_ENTRY* e, WPARAM, LPARAM l, LRESULT* result) {
    (self->*AfxPmfBitCast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(reinterpret_cast<NMHDR*>(l), result);
    return TRUE;
}
// Shapes only commands and notification ranges use (OnCmdMsg, OnNotify).
BOOL CallNone(CWnd*, const AFX_MSGMAP_ENTRY*, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// How the dispatcher calls an entry of `message` through its generic
// handler pointer.
AFX_PCALL GenericCallFor(UINT sig, UINT message) {
    switch (sig) {
    case AfxSig_lwl: return CallGeneric<AfxSig_lwl>;
    case AfxSig_vv: return message == WM_REFLECT_BASE + WM_COMMAND ? CallReflectedCommand : CallGeneric<AfxSig_vv>;
    case AfxSig_bv: return CallGeneric<AfxSig_bv>;
    case AfxSig_uv: return CallGeneric<AfxSig_uv>;
    case AfxSig_is: return CallGeneric<AfxSig_is>;
    case AfxSig_vwii: return CallGeneric<AfxSig_vwii>;
    case AfxSig_vii: return CallGeneric<AfxSig_vii>;
    case AfxSig_vbw: return CallGeneric<AfxSig_vbw>;
    case AfxSig_bD: return CallGeneric<AfxSig_bD>;
    case AfxSig_bb: return CallGeneric<AfxSig_bb>;
    case AfxSig_vbNC: return CallGeneric<AfxSig_vbNC>;
    case AfxSig_lp: return CallGeneric<AfxSig_lp>;
    case AfxSig_vMMI: return CallGeneric<AfxSig_vMMI>;
    case AfxSig_vwl: return CallGeneric<AfxSig_vwl>;
    case AfxSig_bWww: return CallGeneric<AfxSig_bWww>;
    case AfxSig_vt: return CallGeneric<AfxSig_vt>;
    case AfxSig_vwww: return CallGeneric<AfxSig_vwww>;
    case AfxSig_vwp: return CallGeneric<AfxSig_vwp>;
    case AfxSig_bwsp: return CallGeneric<AfxSig_bwsp>;
    case AfxSig_vW: return CallGeneric<AfxSig_vW>;
    case AfxSig_vwWb: return CallGeneric<AfxSig_vwWb>;
    case AfxSig_vbh: return CallGeneric<AfxSig_vbh>;
    case AfxSig_iWww: return CallGeneric<AfxSig_iWww>;
    case AfxSig_vWp: return CallGeneric<AfxSig_vWp>;
    case AfxSig_vOWNER:
        return message == WM_REFLECT_BASE + WM_DRAWITEM ? CallReflectedDrawItem : CallGeneric<AfxSig_vOWNER>;
    case AfxSig_hv: return CallGeneric<AfxSig_hv>;
    case AfxSig_vwwS: return CallGeneric<AfxSig_vwwS>;
    case AfxSig_hDWw: return CallGeneric<AfxSig_hDWw>;
    case AfxSig_vNMHDRpl: return CallNotify;
    default: return CallNone;
    }
}

// The entry's own call when it has one.
AFX_PCALL CallFor(const AFX_MSGMAP_ENTRY* e, UINT message) {
    return e->pfnCall ? e->pfnCall : GenericCallFor(e->nSig, message);
}

}  // namespace

CDC* AfxDCArg(WPARAM handle) { return CDC::FromHandle(reinterpret_cast<HDC>(handle)); }

// The entries of a map chain grouped by message, each group in chain order
// (the class's own entries before its base's, each table top to bottom), so
// the first match of a group is the one a walk of the chain would find. An
// open-addressed table, at most a quarter full so that a miss ends after a
// probe or two, leads from a message to its group.
struct AfxMsgIndex {
    // Messages below this are found through `flat`, one byte per message.
    static constexpr UINT kFlatMessages = 0x800;
    struct Slot {
        UINT message;
        uint32_t count;                        // entries in the group (0 for a routed message without any)
        const AFX_MSGMAP_ENTRY* const* group;  // `count` entries of `entries`
        // The group's first entry and how OnWndMsg hands the message on:
        // that entry's call, or for the routed messages their router.
        // An empty slot has no call.
        const AFX_MSGMAP_ENTRY* first;
        AFX_PCALL call;
        // How the window procedure hands it on (CWndDispatchScope).
        AFX_PFAST fast;
    };
    uint32_t shift = 0;  // 32 - log2(table size): the hash keeps the top bits
    uint32_t mask = 0;
    const Slot* table = nullptr;  // slots.data() + 1
    // slots.data(): the slot of messages the map has no entry for, then the table.
    const Slot* slotsFrom = nullptr;
    // Messages below `flatLimit` (kFlatMessages, or 0 when the slots are too
    // many to number in a byte) are looked up here: their place in
    // `slotsFrom`, 0 when the map has no entry for them.
    UINT flatLimit = 0;
    // Each slot's `fast` by its place in `slotsFrom`, so the window
    // procedure goes from a message below `flatLimit` to its call in two
    // reads of this one block.
    AFX_PFAST fastCalls[256] = {};
    uint8_t flat[kFlatMessages] = {};
    // The WM_COMMAND group (menu items, accelerators and control commands).
    const AFX_MSGMAP_ENTRY* const* commands = nullptr;
    uint32_t commandCount = 0;
    std::vector<Slot> slots;
    std::vector<const AFX_MSGMAP_ENTRY*> entries;

    uint32_t Home(UINT message) const { return (message * 0x9E3779B1u) >> shift; }

    // Probing stops at the message or at the first empty slot; a message
    // is never stored past an empty slot of its probe, so an empty slot
    // that happens to carry the same number is a miss too.
    const Slot* Find(UINT message) const {
        for (uint32_t i = Home(message);; i = (i + 1) & mask) {
            const Slot& slot = table[i];
            if (slot.message == message) return slot.call ? &slot : nullptr;
            if (!slot.call) return nullptr;
        }
    }

    // The slot of `message`, or null when the map has no entry for it.
    const Slot* Lookup(UINT message) const {
        if (message < flatLimit) {
            const unsigned at = flat[message];
            return at ? slotsFrom + at : nullptr;
        }
        return Find(message);
    }

    // How the window procedure hands `message` on.
    AFX_PFAST FastCall(UINT message) const {
        if (__builtin_expect(message < flatLimit, 1)) return fastCalls[flat[message]];
        const Slot* slot = Find(message);
        return slot ? slot->fast : slotsFrom[0].fast;
    }
};

namespace {

// Messages routed before (or instead of) the window's own map: commands
// and notifications, owner drawing, and their reflections. Every map's
// index holds them with their router, so OnWndMsg finds them with the same
// single look-up as any other message.
struct Routed {
    UINT message;
    AFX_PCALL call;
    AFX_PFAST fast;
};
template <UINT Message>
constexpr Routed RoutedBy() {
    return {Message, &CWndDispatchScope::Route<Message>, &CWndDispatchScope::RouteFast<Message>};
}
constexpr Routed kRouted[] = {
    {WM_COMMAND, &CWndDispatchScope::Route<WM_COMMAND>, &CWndDispatchScope::CommandFast},
    RoutedBy<WM_NOTIFY>(),
    RoutedBy<WM_DRAWITEM>(),
    RoutedBy<WM_REFLECT_BASE + WM_COMMAND>(),
    RoutedBy<WM_REFLECT_BASE + WM_NOTIFY>(),
};

const AfxMsgIndex* BuildIndex(const AFX_MSGMAP* map) {
    // Every index is kept here for the life of the process, so one a
    // module's map points at is never reported as lost.
    static std::mutex mutex;
    static auto* built = new std::vector<std::unique_ptr<AfxMsgIndex>>;
    std::lock_guard<std::mutex> lock(mutex);
    if (const AfxMsgIndex* ready = map->index.load(std::memory_order_acquire)) return ready;

    std::vector<const AFX_MSGMAP_ENTRY*> chain;
    for (const AFX_MSGMAP* m = map; m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->nSig != AfxSig_end; ++e) chain.push_back(e);

    auto index = std::make_unique<AfxMsgIndex>();
    std::vector<UINT> messages;
    std::unordered_map<UINT, std::vector<const AFX_MSGMAP_ENTRY*>> groups;
    for (const Routed& routed : kRouted) {
        messages.push_back(routed.message);
        groups[routed.message];
    }
    for (const AFX_MSGMAP_ENTRY* e : chain) {
        auto [group, added] = groups.try_emplace(e->nMessage);
        if (added) messages.push_back(e->nMessage);  // in order of first appearance
        group->second.push_back(e);
    }
    std::vector<uint32_t> firsts;  // where each message's group starts in `entries`
    for (UINT message : messages) {
        const auto& group = groups[message];
        firsts.push_back(static_cast<uint32_t>(index->entries.size()));
        index->entries.insert(index->entries.end(), group.begin(), group.end());
    }
    uint32_t bits = 4;
    while ((1u << bits) < messages.size() * 4) ++bits;
    index->shift = 32 - bits;
    index->mask = (1u << bits) - 1;
    // slots[0] takes the messages of no entry; the table follows it.
    index->slots.assign((size_t{1} << bits) + 1,
                        AfxMsgIndex::Slot{0, 0, nullptr, nullptr, nullptr, &CWndDispatchScope::DefaultFast});
    AfxMsgIndex::Slot* table = index->slots.data() + 1;
    for (size_t k = 0; k < messages.size(); ++k) {
        UINT message = messages[k];
        uint32_t i = index->Home(message);
        while (table[i].call) i = (i + 1) & index->mask;
        const auto count = static_cast<uint32_t>(groups[message].size());
        const AFX_MSGMAP_ENTRY* first = count ? index->entries[firsts[k]] : nullptr;
        // The routed messages come first in `messages`.
        const bool routed = k < std::size(kRouted);
        AFX_PCALL call = routed ? kRouted[k].call : CallFor(first, message);
        AFX_PFAST fast = routed ? kRouted[k].fast : first->pfnFast;
        if (!fast || message == WM_NCDESTROY) fast = &CWndDispatchScope::WholeFast;
        table[i] = {message, count, index->entries.data() + firsts[k], first, call, fast};
    }
    index->slotsFrom = index->slots.data();
    index->table = table;
    if (index->slots.size() <= std::size(index->fastCalls)) {
        for (size_t i = 0; i < index->slots.size(); ++i) {
            const AfxMsgIndex::Slot& slot = index->slots[i];
            index->fastCalls[i] = slot.fast;
            if (i > 0 && slot.call && slot.message < AfxMsgIndex::kFlatMessages)
                index->flat[slot.message] = static_cast<uint8_t>(i);
        }
        index->flatLimit = AfxMsgIndex::kFlatMessages;
    }
    const AfxMsgIndex::Slot* commands = index->Find(WM_COMMAND);  // routed: always there
    index->commands = commands->group;
    index->commandCount = commands->count;
    const AfxMsgIndex* ready = index.get();
    built->push_back(std::move(index));
    map->index.store(ready, std::memory_order_release);
    return ready;
}

inline const AfxMsgIndex& IndexOf(const AFX_MSGMAP* map) {
    const AfxMsgIndex* index = map->index.load(std::memory_order_acquire);
    if (__builtin_expect(index == nullptr, 0)) index = BuildIndex(map);
    return *index;
}

// The first entry of a slot's group for `code` and `id` (`message` is the slot's).
const AFX_MSGMAP_ENTRY* FindInSlot(const AfxMsgIndex::Slot* slot, UINT message, UINT code, UINT id) {
    if (!slot) return nullptr;
    if (!IsCommandLike(message)) return slot->first;
    const bool reflected = message >= WM_REFLECT_BASE;
    for (uint32_t i = 0; i < slot->count; ++i) {
        const AFX_MSGMAP_ENTRY* e = slot->group[i];
        if (e->nCode != code) continue;
        if (!reflected && (id < e->nID || id > e->nLastID)) continue;
        return e;
    }
    return nullptr;
}

const AFX_MSGMAP_ENTRY* FindAnyEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
    if (!map) return nullptr;
    return FindInSlot(IndexOf(map).Lookup(message), message, code, id);
}

void CallCommand(CCmdTarget* target, const AFX_MSGMAP_ENTRY* e, UINT id) {
    if (e->nSig == AfxSig_vw)
        (target->*AfxPmfBitCast<void (CCmdTarget::*)(UINT)>(e->pfn))(id);
    else
        (target->*AfxPmfBitCast<void (CCmdTarget::*)()>(e->pfn))();
}

}  // namespace

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(const AFX_MSGMAP* map, UINT message, UINT code, UINT id) {
    return FindAnyEntry(map, message, code, id);
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
    const AFX_MSGMAP_ENTRY* e = FindAnyEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(code), id);
    if (!e) return FALSE;
    CallCommand(this, e, id);
    return TRUE;
}

// ---- Handle map ----------------------------------------------------------------------

namespace {
// The last lookup of this thread: a busy window is asked for on every message.
struct LookupCache {
    uint64_t generation = 0;  // never 0 in g_handleGeneration: an unused cache never matches
    HWND hwnd = nullptr;
    CWnd* wnd = nullptr;
};
__attribute__((tls_model("initial-exec"))) thread_local LookupCache t_lookup;

__attribute__((noinline)) CWnd* LookupPermanentLocked(HWND hwnd) {
    HandleMap& map = Permanent();
    std::lock_guard<std::mutex> lock(map.mutex);
    auto it = map.windows.find(hwnd);
    CWnd* wnd = it == map.windows.end() ? nullptr : it->second;
    t_lookup = {g_handleGeneration.load(std::memory_order_relaxed), hwnd, wnd};
    return wnd;
}

// The object attached to a (non-null) window handle, or null.
inline CWnd* LookupPermanent(HWND hwnd) {
    const LookupCache& cache = t_lookup;
    if (cache.hwnd == hwnd && cache.generation == g_handleGeneration.load(std::memory_order_acquire))
        return cache.wnd;
    return LookupPermanentLocked(hwnd);
}
}  // namespace

CWnd* CWnd::FromHandlePermanent(HWND hwnd) { return hwnd ? LookupPermanent(hwnd) : nullptr; }

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (CWnd* wnd = FromHandlePermanent(hwnd)) return wnd;
    auto& slot = t_temps.windows[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;
        slot->m_temporary = true;
    }
    return slot.get();
}

void AfxDeleteTempMaps() {
    for (auto& [hwnd, wnd] : t_temps.windows) wnd->m_hWnd = nullptr;
    t_temps.windows.clear();
    AfxDeleteTempDCMap();
    AfxDeleteTempMenuMap();
}

bool CWnd::AttachPermanent(HWND hwnd) {
    HandleMap& map = Permanent();
    std::lock_guard<std::mutex> lock(map.mutex);
    auto [it, inserted] = map.windows.emplace(hwnd, this);
    if (!inserted) return false;
    g_handleGeneration.fetch_add(1, std::memory_order_release);
    m_hWnd = hwnd;
    // Under the map's lock, so the window carries the object exactly while
    // the map holds it.
    platform::window::Window_BindObject(hwnd, &AfxWndProc, &CWndDispatchScope::FromObject, this);
    return true;
}

BOOL CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd || !::IsWindow(hwnd)) return FALSE;
    return AttachPermanent(hwnd) ? TRUE : FALSE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd) {
        HandleMap& map = Permanent();
        std::lock_guard<std::mutex> lock(map.mutex);
        auto it = map.windows.find(hwnd);
        if (it != map.windows.end() && it->second == this) {
            map.windows.erase(it);
            g_handleGeneration.fetch_add(1, std::memory_order_release);
            platform::window::Window_BindObject(hwnd, nullptr, nullptr, nullptr);
        }
    }
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc) m_pfnSuper = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent) return FALSE;
    CWnd* item = parent->GetDlgItem(static_cast<int>(id));
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (m_pfnSuper) ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

CWnd::~CWnd() {
    if (m_hWnd && !m_temporary && FromHandlePermanent(m_hWnd) == this) {
        // Going away with a live window: destroy it, without PostNcDestroy
        // (the object is being destroyed already).
        HWND hwnd = m_hWnd;
        ::DestroyWindow(hwnd);
        Detach();
    }
}

// ---- Creation ------------------------------------------------------------------------

LPCWSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::u16string>* names = new std::unordered_map<std::string, std::u16string>;
    char key[128];
    std::snprintf(key, sizeof key, "Afx:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor),
                  static_cast<void*>(background), static_cast<void*>(icon));
    std::lock_guard<std::mutex> lock(mutex);
    auto it = names->find(key);
    if (it != names->end()) return it->second.c_str();
    std::u16string name(key, key + std::char_traits<char>::length(key));
    WNDCLASSW wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = &AfxWndProc;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name.c_str();
    ::RegisterClassW(&wc);
    return names->emplace(key, std::move(name)).first->second.c_str();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
    if (m_hWnd) return FALSE;
    CREATESTRUCTW cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    CWnd* outer = t_creating;
    t_creating = this;
    HWND hwnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    bool attachedEarly = t_creating == nullptr;  // the class procedure was ours
    t_creating = outer;
    if (!hwnd) {
        if (m_hWnd) Detach();
        PostNcDestroy();
        return FALSE;
    }
    if (!attachedEarly && !m_hWnd) {
        // A window of a class with its own procedure (a control): subclass
        // it now; its creation messages went to that procedure.
        if (!SubclassWindow(hwnd)) {
            ::DestroyWindow(hwnd);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void*) {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// ---- Dispatch ------------------------------------------------------------------------

namespace {

// Whether the object's class dispatches as CWnd itself does: WindowProc,
// OnWndMsg and DefWindowProc are CWnd's own, so a message may go from the
// map's table to its handler without the three virtual calls. Read from
// the class's virtual table, as the Itanium C++ ABI lays it out (a pointer
// to a virtual member holds 1 + the entry's offset in the table); any other
// layout keeps every class on the full path.
#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__i386__))
template <typename Pmf>
ptrdiff_t VirtualEntryOf(Pmf pmf) {
    struct Representation {
        ptrdiff_t ptr;
        ptrdiff_t adj;
    } rep;
    static_assert(sizeof rep == sizeof pmf, "a member pointer is two words");
    std::memcpy(static_cast<void*>(&rep), static_cast<const void*>(&pmf), sizeof rep);
    if ((rep.ptr & 1) == 0 || rep.adj != 0) return -1;
    return (rep.ptr - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

const void* const* VirtualTableOf(const CWnd* wnd) {
    const void* const* table;
    std::memcpy(static_cast<void*>(&table), static_cast<const void*>(wnd), sizeof table);
    return table;
}

// CWnd's own table and where the functions the shortcuts stand in for are.
struct CWndEntries {
    const CWnd* plain = new CWnd;  // never attached; kept for the life of the process
    const void* const* table = VirtualTableOf(plain);
    ptrdiff_t windowProc = VirtualEntryOf(&CWnd::WindowProc);
    ptrdiff_t onWndMsg = VirtualEntryOf(&CWnd::OnWndMsg);
    ptrdiff_t defWindowProc = VirtualEntryOf(&CWnd::DefWindowProc);
    ptrdiff_t onCommand = VirtualEntryOf(&CWnd::OnCommand);
    ptrdiff_t onCmdMsg = VirtualEntryOf(&CWnd::OnCmdMsg);
};
const CWndEntries& Entries() {
    static const CWndEntries entries;
    return entries;
}
// Whether `wnd`'s class keeps CWnd's own function at each of `entries`.
template <typename... Entry>
bool KeepsCWnds(const CWnd* wnd, const CWndEntries& cwnd, Entry... entries) {
    const void* const* mine = VirtualTableOf(wnd);
    return ((entries >= 0 && mine[entries] == cwnd.table[entries]) && ...);
}

bool DispatchesAsCWnd(const CWnd* wnd) {
    const CWndEntries& cwnd = Entries();
    return KeepsCWnds(wnd, cwnd, cwnd.windowProc, cwnd.onWndMsg, cwnd.defWindowProc);
}
// Whether the class takes commands as CWnd does (OnCommand, OnCmdMsg).
bool CommandsAsCWnd(const CWnd* wnd) {
    const CWndEntries& cwnd = Entries();
    return KeepsCWnds(wnd, cwnd, cwnd.onCommand, cwnd.onCmdMsg);
}
// The table an object of a class that dispatches as CWnd does carries.
const void* FastVtableOf(const CWnd* wnd) { return DispatchesAsCWnd(wnd) ? VirtualTableOf(wnd) : nullptr; }
#else
bool DispatchesAsCWnd(const CWnd*) { return false; }
bool CommandsAsCWnd(const CWnd*) { return false; }
const void* FastVtableOf(const CWnd*) { return nullptr; }
#endif

// The object's own virtual table pointer (its first word), which the
// dispatch compares with the one its shortcut was taken for.
inline const void* VtablePointerOf(const CWnd* wnd) {
    const void* table;
    std::memcpy(static_cast<void*>(&table), static_cast<const void*>(wnd), sizeof table);
    return table;
}

}  // namespace

void CWnd::TakeClassOfObject() {
    const std::type_info* type = &typeid(*this);
    m_mapIndex = &IndexOf(GetMessageMap());
    m_mapType = type;
    m_fastVtable = FastVtableOf(this);
    m_commandsDirect = m_fastVtable && CommandsAsCWnd(this);
}

// A window without an object yet: the one a CreateEx on this thread is
// making takes it now, before its first message runs.
__attribute__((noinline)) CWnd* CWnd::AttachCreating(HWND hwnd) {
    CWnd* wnd = t_creating;
    if (!wnd) return nullptr;
    t_creating = nullptr;
    if (!wnd->AttachPermanent(hwnd)) return nullptr;
    wnd->PreSubclassWindow();
    return wnd;
}

// AfxWndProc when this thread's last look-up was of another window: apart,
// so that the common case needs no frame of its own.
LRESULT CWndDispatchScope::DispatchLookingUp(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = LookupPermanentLocked(hwnd);
    if (!wnd) {
        wnd = CWnd::AttachCreating(hwnd);
        if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return DispatchTo(wnd, message, wParam, lParam);
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const LookupCache& cache = t_lookup;
    if (__builtin_expect(cache.hwnd != hwnd || cache.generation != g_handleGeneration.load(std::memory_order_acquire), 0))
        return CWndDispatchScope::DispatchLookingUp(hwnd, message, wParam, lParam);
    CWnd* wnd = cache.wnd;
    if (__builtin_expect(wnd == nullptr, 0)) return CWndDispatchScope::DispatchLookingUp(hwnd, message, wParam, lParam);
    return CWndDispatchScope::DispatchTo(wnd, message, wParam, lParam);
}

inline LRESULT CWndDispatchScope::DispatchTo(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The common case: no other dispatch on the object is under way, and
    // its class dispatches as CWnd does. The message goes from the map's
    // table to its handler in one step; the state word keeps the object
    // alive (and PostNcDestroy waiting) as the full path's scope does.
    if (__builtin_expect(wnd->m_dispatchState == 0 && VtablePointerOf(wnd) == wnd->m_fastVtable, 1)) {
        const AFX_PFAST call = wnd->m_mapIndex->FastCall(message);
        wnd->m_dispatchState = 1;
        wnd->m_dispatchMessage = message;
        wnd->m_dispatchWParam = wParam;
        wnd->m_dispatchLParam = lParam;
        return call(wnd, message, wParam, lParam);  // closes the dispatch
    }
    return wnd->DispatchFromProc(message, wParam, lParam);
}

const AFX_MSGMAP_ENTRY* CWndDispatchScope::CommandEntry(const CWnd* self, WPARAM wParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    const AfxMsgIndex& index = *self->m_mapIndex;
    for (uint32_t i = 0; i < index.commandCount; ++i) {
        const AFX_MSGMAP_ENTRY* e = index.commands[i];
        if (e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
    }
    return nullptr;
}

LRESULT CWndDispatchScope::CommandFast(CWnd* self, UINT message, WPARAM wParam, LPARAM lParam) {
    if (lParam == 0 && self->m_commandsDirect) {
        const AFX_MSGMAP_ENTRY* e = CommandEntry(self, wParam);
        if (e && e->pfnFast) return e->pfnFast(self, message, wParam, lParam);
    }
    return RouteFast<WM_COMMAND>(self, message, wParam, lParam);
}

LRESULT CWndDispatchScope::FromObject(void* object, UINT message, WPARAM wParam, LPARAM lParam) {
    return DispatchTo(static_cast<CWnd*>(object), message, wParam, lParam);
}

void CWnd::FinishDispatch() {
    // Reached with the pending mark alone left in the state word: the window
    // went during the dispatch that has just returned, the outermost one.
    m_dispatchState = 0;
    PostNcDestroy();  // may delete the object: nothing follows
}

LRESULT CWnd::DispatchFromProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CWndDispatchScope scope(this);
    const UINT outerMessage = m_dispatchMessage;
    const WPARAM outerWParam = m_dispatchWParam;
    const LPARAM outerLParam = m_dispatchLParam;
    m_dispatchMessage = message;
    m_dispatchWParam = wParam;
    m_dispatchLParam = lParam;
    // The class changes while the object is constructed or destroyed: the
    // table and the way in follow it.
    if (__builtin_expect(&typeid(*this) != m_mapType, 0)) TakeClassOfObject();
    LRESULT result = WindowProc(message, wParam, lParam);
    m_dispatchMessage = outerMessage;
    m_dispatchWParam = outerWParam;
    m_dispatchLParam = outerLParam;
    if (__builtin_expect(message == WM_NCDESTROY, 0)) OnWindowGone();
    return result;
}

void CWnd::OnWindowGone() {
    // The window is gone: the object lets go of the handle and gets its
    // last call once every dispatch on it has unwound.
    m_pfnSuper = nullptr;
    Detach();
    m_dispatchState |= kPostNcDestroyPending;
    // The application ends with its main window.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd) return 0;
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    if ((m_dispatchState & ~kPostNcDestroyPending) == 0) return DefWindowProc(WM_NULL, 0, 0);
    return DefWindowProc(m_dispatchMessage, m_dispatchWParam, m_dispatchLParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Runs for every message: calls nothing but what it hands the message to.
    if (__builtin_expect(!result || &typeid(*this) != m_mapType, 0))
        return OnWndMsgSlow(message, wParam, lParam, result);
    // The first entry of the chain for the message, if any, or its router.
    const AfxMsgIndex::Slot* slot = m_mapIndex->Lookup(message);
    if (!slot) return FALSE;
    return slot->call(this, slot->first, wParam, lParam, result);
}

BOOL CWnd::OnWndMsgSlow(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!result) {
        LRESULT ignored = 0;
        return OnWndMsgSlow(message, wParam, lParam, &ignored);
    }
    // The first message since the object's class changed.
    TakeClassOfObject();
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

// Commands, notifications and owner drawing: to the sending control first
// (reflection), then through this window's map.
BOOL CWnd::OnRoutedMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        *result = 0;
        return OnNotify(wParam, lParam, result);
    }
    if (message == WM_DRAWITEM && lParam) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_MENU) {
            CWnd* child = FromHandlePermanent(item->hwndItem);
            if (child && child != this && child->OnChildNotify(message, wParam, lParam, result)) return TRUE;
        }
    }
    UINT code = 0, id = 0;
    if (message == WM_REFLECT_BASE + WM_COMMAND) code = HIWORD(wParam);
    if (message == WM_REFLECT_BASE + WM_NOTIFY && lParam) code = reinterpret_cast<NMHDR*>(lParam)->code;
    const AFX_MSGMAP_ENTRY* entry = FindAnyEntry(GetMessageMap(), message, code, id);
    if (!entry) return FALSE;
    return DispatchEntry(entry, message, wParam, lParam, result);
}

BOOL CWnd::DispatchEntry(const AFX_MSGMAP_ENTRY* e, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return CallFor(e, message)(this, e, wParam, lParam, result);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control) {
        CWnd* child = FromHandlePermanent(control);
        LRESULT ignored = 0;
        if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
    }
    return OnCmdMsg(id, code);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child && child != this && child->OnChildNotify(WM_NOTIFY, 0, lParam, result)) return TRUE;
    const AFX_MSGMAP_ENTRY* e = FindAnyEntry(GetMessageMap(), WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    if (!e) return FALSE;
    if (e->nSig == AfxSig_vwNMHDRpl)
        (this->*AfxPmfBitCast<void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*)>(e->pfn))(
            static_cast<UINT>(header->idFrom), header, result);
    else
        (this->*AfxPmfBitCast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn))(header, result);
    return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_COMMAND && message != WM_NOTIFY && message != WM_DRAWITEM) return FALSE;
    CWndDispatchScope scope(this);
    return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
    for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = FromHandlePermanent(hwnd);
        if (wnd) {
            CWndDispatchScope scope(wnd);
            if (wnd->PreTranslateMessage(msg)) return TRUE;
        }
        if (hwnd == stop) break;
    }
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

namespace {
struct DescendantsArgs {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HWND parent;
    BOOL deep;
};
BOOL CALLBACK_SendToChild(HWND child, LPARAM data) {
    auto* a = reinterpret_cast<DescendantsArgs*>(data);
    if (!a->deep && ::GetParent(child) != a->parent) return TRUE;
    ::SendMessageW(child, a->message, a->wParam, a->lParam);
    return TRUE;
}
}  // namespace

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep) {
    DescendantsArgs args{message, wParam, lParam, m_hWnd, deep};
    ::EnumChildWindows(m_hWnd, &CALLBACK_SendToChild, reinterpret_cast<LPARAM>(&args));
}

// ---- Helpers -----------------------------------------------------------------------

void CWnd::ClientToScreen(LPRECT rect) const {
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

void CWnd::ScreenToClient(LPRECT rect) const {
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    CRect mine;
    GetWindowRect(mine);
    CRect area;
    HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    if (owner && !(GetStyle() & WS_CHILD)) {
        ::GetWindowRect(owner, area);
    } else if (owner) {
        ::GetClientRect(owner, area);
    } else {
        area.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    }
    int x = area.left + (area.Width() - mine.Width()) / 2;
    int y = area.top + (area.Height() - mine.Height()) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::GetWindowText(CString& text) const {
    int length = GetWindowTextLength();
    WCHAR* buffer = text.GetBufferSetLength(length + 1);
    int copied = ::GetWindowTextW(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer(copied);
}

CWnd* CWnd::GetDlgItem(int id) const {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetWindowLongPtrW(child, GWLP_ID) == id) return FromHandle(child);
    return nullptr;
}

void CWnd::SetDlgItemText(int id, LPCWSTR text) {
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    DWORD style = GetStyle();
    DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    DWORD style = GetExStyle();
    DWORD changed = (style & ~remove) | add;
    if (changed == style) return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND top = m_hWnd;
    while (top && (::GetWindowLongPtrW(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
    return FromHandle(top);
}

// ---- Default handlers: pass the current message on --------------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnHotKey(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::DrawItem(LPDRAWITEMSTRUCT) {}

// CWnd's own map is empty: every message it does not take goes to DefWindowProc.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

int CWnd::ScrollWindowEx(int dx, int dy, LPCRECT scroll, LPCRECT clip, CRgn* update, LPRECT updateRect, UINT flags) {
    return ::ScrollWindowEx(m_hWnd, dx, dy, scroll, clip, update ? static_cast<HRGN>(*update) : nullptr, updateRect,
                            flags);
}
