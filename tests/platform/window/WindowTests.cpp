/*
 * Checks the core window lifetime rules against the test window class. Tests cover failure on
 * stale or invented handles, creation refused by the procedure, and the order of WM_DESTROY and
 * WM_NCDESTROY across parents, children and owned windows, nested destruction included. They also
 * cover windows destroyed during dispatch or a send, case-insensitive class names, window longs
 * and subclassing, child order and FindWindow. Most tests script the procedure with a Handler
 * lambda that records messages or answers them, then compare the recorded sequence with an exact
 * expected list.
 */
#include "WindowTestSupport.h"

#include "platform/User.h"

#include <algorithm>
#include <memory>
#include <set>

using namespace wintest;

namespace {

// Uses the base fixture unchanged, so each test starts and ends with an empty queue.
class WindowCore : public WindowTest {};

// One call to try on a bad handle, named for the trace and the skip rules below.
struct BadHandleCall {
    const char* name;
    std::function<bool(HWND)> fails;  // true when the call reported failure
};

TEST_F(WindowCore, EveryCallOnABadHandleFailsCleanly) {
    Handler handler;
    // A window destroyed at once supplies a real handle that is now stale.
    HWND stale = MakeWindow(&handler, u"stale");
    ASSERT_NE(stale, nullptr);
    ASSERT_TRUE(DestroyWindow(stale));

    const BadHandleCall calls[] = {
        {"IsWindow", [](HWND h) { return !IsWindow(h); }},
        {"PostMessage", [](HWND h) { return !PostMessageW(h, WM_USER, 0, 0); }},
        {"SendMessage", [](HWND h) { return SendMessageW(h, WM_USER, 0, 0) == 0; }},
        {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }},
        {"SetWindowText", [](HWND h) { return !SetWindowTextW(h, u"x"); }},
        {"GetWindowText",
         [](HWND h) {
             // The buffer starts non-empty so the check proves a failed GetWindowText still writes
             // an empty string.
             WCHAR buf[8] = {u'?'};
             return GetWindowTextW(h, buf, 8) == 0 && buf[0] == 0;
         }},
        {"GetWindowLongPtr", [](HWND h) { return GetWindowLongPtrW(h, GWLP_USERDATA) == 0; }},
        {"SetWindowLongPtr", [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 5) == 0; }},
        {"GetParent", [](HWND h) { return GetParent(h) == nullptr; }},
        {"GetWindowThreadProcessId", [](HWND h) { return GetWindowThreadProcessId(h, nullptr) == 0; }},
        {"SetTimer", [](HWND h) { return SetTimer(h, 1, 100, nullptr) == 0; }},
        {"KillTimer", [](HWND h) { return !KillTimer(h, 1); }},
    };
    // A destroyed handle, null, and two values never handed out, one of them wider than 32 bits.
    const HWND bad[] = {stale, nullptr, reinterpret_cast<HWND>(uintptr_t{0x12345678}),
                        reinterpret_cast<HWND>(uintptr_t{0xFFFFFFFF12})};
    for (HWND h : bad) {
        for (const BadHandleCall& c : calls) {
            // A null window is legal for the calls that then mean the thread.
            const std::string name = c.name;
            // For PostMessage, SetTimer and KillTimer a null window names the thread, so null is
            // not a bad handle there.
            if (!h && (name == "PostMessage" || name == "SetTimer" || name == "KillTimer")) continue;
            SCOPED_TRACE(name + " on " + std::to_string(reinterpret_cast<uintptr_t>(h)));
            // Cleared first so the error code checked below comes from this call alone.
            SetLastError(0);
            EXPECT_TRUE(c.fails(h));
            // IsWindow reports only FALSE, so only the other calls must set
            // ERROR_INVALID_WINDOW_HANDLE.
            if (name != "IsWindow") {
                EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
            }
        }
    }
}

TEST_F(WindowCore, AStaleHandleNeverReachesANewerWindow) {
    Handler handler;
    HWND stale = MakeWindow(&handler);
    ASSERT_TRUE(DestroyWindow(stale));
    // Enough lifetimes that freed slots are reused.
    std::set<HWND> seen;
    // 3000 create-and-destroy cycles, enough for freed slots to be reused, each checked against
    // the stale handle.
    for (int i = 0; i < 3000; ++i) {
        HWND h = MakeWindow(&handler);
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h, stale);
        seen.insert(h);
        // Even with a new window alive, possibly in the stale handle's old slot, a post to the
        // stale handle is refused.
        ASSERT_FALSE(PostMessageW(stale, WM_USER, 0, 0));
        ASSERT_TRUE(DestroyWindow(h));
    }
    // 3000 distinct values means no handle came back within the run.
    EXPECT_EQ(seen.size(), 3000u);  // no handle is handed out twice in a row of lifetimes
    for (HWND h : seen) EXPECT_FALSE(IsWindow(h));
}

// A message to refuse, the result to refuse it with, and every message the procedure must see
// before the window is gone.
struct RefusalCase {
    const char* name;
    UINT refusingMessage;
    LRESULT refusal;
    std::vector<UINT> expected;
};

TEST_F(WindowCore, CreationRefusedByTheProcedureDestroysTheWindow) {
    const RefusalCase cases[] = {
        {"WM_NCCREATE FALSE", WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {"WM_CREATE -1", WM_CREATE, -1, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UINT> seen;
        HWND created = nullptr;
        Handler handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            // The handle is kept so the test can check that the window that briefly existed is
            // gone.
            created = h;
            seen.push_back(m);
            if (m == c.refusingMessage) return c.refusal;
            return std::nullopt;
        };
        EXPECT_EQ(MakeWindow(&handler, u"refused"), nullptr);
        EXPECT_EQ(seen, c.expected);
        EXPECT_FALSE(IsWindow(created));
        // No top-level window titled refused remains after the failed creation.
        EXPECT_EQ(FindWindowW(nullptr, u"refused"), nullptr);
    }
}

TEST_F(WindowCore, CreationArgumentsAreChecked) {
    Handler handler;
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    // A WS_CHILD window needs a parent; without one creation fails with ERROR_TLW_WITH_WSCHILD.
    EXPECT_EQ(MakeWindow(&handler, u"", WS_CHILD), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(WindowCore, CreateSendsACreateStructAndSizeAndMove) {
    std::vector<UINT> seen;
    const CREATESTRUCTW* createSeen = nullptr;
    bool createStructRight = false;
    Handler handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        seen.push_back(m);
        if (m == WM_CREATE) {
            createSeen = reinterpret_cast<const CREATESTRUCTW*>(l);
            // lpCreateParams is the handler because MakeWindow passes it as the creation
            // parameter, and 100 by 50 is MakeWindow's fixed size.
            createStructRight = createSeen->lpCreateParams == &handler && createSeen->cx == 100 &&
                                createSeen->cy == 50 && std::u16string(createSeen->lpszName) == u"title";
        }
        return std::nullopt;
    };
    HWND h = MakeWindow(&handler, u"title");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(createStructRight);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
    DestroyWindow(h);
}

TEST_F(WindowCore, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
    MessageLog log;
    std::vector<bool> childAliveDuringParentDestroy;
    HWND parent = nullptr;
    HWND child1 = nullptr;
    Handler handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_DESTROY || m == WM_NCDESTROY) log.Add(h, m);
        // Records whether child1 is still a window while its parent handles WM_DESTROY; exactly
        // one true entry is expected.
        if (m == WM_DESTROY && h == parent) childAliveDuringParentDestroy.push_back(IsWindow(child1) != 0);
        return std::nullopt;
    };
    parent = MakeWindow(&handler, u"parent");
    child1 = MakeWindow(&handler, u"", WS_CHILD, parent, 1);
    HWND grandchild = MakeWindow(&handler, u"", WS_CHILD, child1, 3);
    HWND child2 = MakeWindow(&handler, u"", WS_CHILD, parent, 2);
    ASSERT_TRUE(parent && child1 && grandchild && child2);
    EXPECT_EQ(GetParent(grandchild), child1);
    EXPECT_TRUE(IsChild(parent, grandchild));

    ASSERT_TRUE(DestroyWindow(parent));
    // WM_DESTROY runs parent first, then depth first in creation order: child1, its grandchild,
    // then child2.
    EXPECT_EQ(log.WindowsFor(WM_DESTROY), (std::vector<HWND>{parent, child1, grandchild, child2}));
    std::vector<HWND> nc = log.WindowsFor(WM_NCDESTROY);
    auto pos = [&](HWND h) { return std::find(nc.begin(), nc.end(), h) - nc.begin(); };
    ASSERT_EQ(nc.size(), 4u);
    // WM_NCDESTROY reaches every window after its descendants; sibling branches are not ordered
    // here.
    EXPECT_LT(pos(grandchild), pos(child1));
    EXPECT_LT(pos(child1), pos(parent));
    EXPECT_LT(pos(child2), pos(parent));
    // Every WM_NCDESTROY comes after every WM_DESTROY.
    auto entries = log.Entries();
    // With four windows, a log of all WM_DESTROY then all WM_NCDESTROY has its last WM_DESTROY at
    // index 3 and its first WM_NCDESTROY at 4.
    EXPECT_EQ(entries[3].second, UINT(WM_DESTROY));
    EXPECT_EQ(entries[4].second, UINT(WM_NCDESTROY));
    EXPECT_EQ(childAliveDuringParentDestroy, std::vector<bool>{true});
    for (HWND h : {parent, child1, grandchild, child2}) EXPECT_FALSE(IsWindow(h));
}

// DestroyWindow nested in a destruction, as Windows does it: a window that
// destroys a child in its own WM_DESTROY gets the child's last messages at
// once (the child's object may be deleted right after), and no window gets
// its WM_DESTROY or WM_NCDESTROY twice, whoever calls DestroyWindow on it
// again meanwhile (itself, its parent, a child for its parent).
TEST_F(WindowCore, ADestroyWindowNestedInADestructionDestroysWhatItHasNotReachedAtOnce) {
    MessageLog log;
    HWND parent = nullptr, first = nullptr, inner = nullptr, second = nullptr;
    std::vector<std::string> again;
    Handler handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_DESTROY && m != WM_NCDESTROY) return std::nullopt;
        log.Add(h, m);
        if (m == WM_DESTROY && h == parent) {
            // second is created after first, so the walk has not reached it; it and secondInner
            // get all their messages inside this call.
            EXPECT_TRUE(DestroyWindow(second));  // not reached yet: destroyed now
            again.push_back(IsWindow(second) ? "second alive" : "second gone");
            // parent's own DestroyWindow is already running, so this returns TRUE and sends
            // nothing again.
            EXPECT_TRUE(DestroyWindow(parent));  // its own destruction: nothing twice
        }
        // By first's WM_DESTROY, parent and first are both being destroyed, so these calls must
        // also add no messages.
        if (m == WM_DESTROY && h == first) {
            EXPECT_TRUE(DestroyWindow(parent));
            EXPECT_TRUE(DestroyWindow(first));
        }
        return std::nullopt;
    };
    parent = MakeWindow(&handler, u"parent");
    first = MakeWindow(&handler, u"", WS_CHILD, parent, 1);
    inner = MakeWindow(&handler, u"", WS_CHILD, first, 2);
    second = MakeWindow(&handler, u"", WS_CHILD, parent, 3);
    HWND secondInner = MakeWindow(&handler, u"", WS_CHILD, second, 4);
    ASSERT_TRUE(parent && first && inner && second && secondInner);

    ASSERT_TRUE(DestroyWindow(parent));
    // second's subtree finishes inside parent's WM_DESTROY; the walk then reaches first, skips the
    // gone second, and parent's WM_NCDESTROY comes last.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_DESTROY},
        {second, WM_DESTROY},        {secondInner, WM_DESTROY},
        {secondInner, WM_NCDESTROY}, {second, WM_NCDESTROY},
        {first, WM_DESTROY},         {inner, WM_DESTROY},
        {inner, WM_NCDESTROY},       {first, WM_NCDESTROY},        {parent, WM_NCDESTROY},
    };
    EXPECT_EQ(log.Entries(), expected);
    EXPECT_EQ(again, std::vector<std::string>{"second gone"});
    for (HWND h : {parent, first, inner, second, secondInner}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowCore, DestroyingAnOwnerDestroysItsOwnedWindowsFirst) {
    MessageLog log;
    Handler handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_DESTROY) log.Add(h, m);
        return std::nullopt;
    };
    HWND owner = MakeWindow(&handler, u"owner");
    // A WS_POPUP given a parent is owned by it, which GetParent and GW_OWNER both report.
    HWND popup = MakeWindow(&handler, u"popup", WS_POPUP, owner);
    ASSERT_TRUE(owner && popup);
    EXPECT_EQ(GetParent(popup), owner);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    ASSERT_TRUE(DestroyWindow(owner));
    // The owned popup gets WM_DESTROY before its owner.
    EXPECT_EQ(log.WindowsFor(WM_DESTROY), (std::vector<HWND>{popup, owner}));
    EXPECT_FALSE(IsWindow(popup));
}

TEST_F(WindowCore, AProcedureMayDestroyItsOwnWindowDuringDispatch) {
    std::vector<std::string> notes;
    Handler safe = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_NCDESTROY) notes.push_back("ncdestroy");
        if (m == WM_USER) {
            // WM_NCDESTROY arrives within this call, so ncdestroy is noted before gone.
            EXPECT_TRUE(DestroyWindow(h));
            notes.push_back(IsWindow(h) ? "alive" : "gone");
            notes.push_back(GetWindowLongPtrW(h, GWLP_ID) == 0 ? "long fails" : "long works");
            // A second DestroyWindow on the same handle fails.
            EXPECT_FALSE(DestroyWindow(h));
            return 42;
        }
        return std::nullopt;
    };
    HWND h = MakeWindow(&safe);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(PostMessageW(h, WM_USER, 0, 0));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // DispatchMessage still returns the procedure's 42 although the window is gone by then.
    EXPECT_EQ(DispatchMessageW(&msg), 42);
    EXPECT_EQ(notes, (std::vector<std::string>{"ncdestroy", "gone", "long fails"}));
    EXPECT_FALSE(IsWindow(h));
    // Dispatching the same message again reaches nothing.
    SetLastError(0);
    // The stale handle in the message makes a second dispatch return 0 with
    // ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

// A bare procedure with no handler: 7 for WM_USER, 0 otherwise, so its answer shows which
// procedure ran.
LRESULT AnswerSeven(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_USER ? 7 : 0; }

// Sends to one window in a row reach it directly; what becomes of it in
// between (a new procedure, its destruction, from within a send too) is
// seen by the very next send.
TEST_F(WindowCore, SendsInARowFollowWhatBecameOfTheWindow) {
    int calls = 0;
    bool destroyInside = false;
    Handler count = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_USER) return std::nullopt;
        ++calls;
        // When set, the window destroys itself while answering the send.
        if (destroyInside) DestroyWindow(h);
        return 1;
    };
    HWND w = MakeWindow(&count);
    HWND other = MakeWindow(&count);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 1);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 1);
    EXPECT_EQ(calls, 2);
    // A new procedure answers the next send.
    const LONG_PTR old = SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnswerSeven));
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 7);
    // Restoring the old procedure brings back the handler's answer of 1.
    SetWindowLongPtrW(w, GWLP_WNDPROC, old);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 1);
    // Destroyed, the handle fails at once, and the window sent to before
    // it still works.
    EXPECT_EQ(SendMessageW(other, WM_USER, 0, 0), 1);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 1);
    ASSERT_TRUE(DestroyWindow(w));
    calls = 0;
    SetLastError(0);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageW(other, WM_USER, 0, 0), 1);
    // Only the send to other reached a handler; the one to the destroyed w added no call.
    EXPECT_EQ(calls, 1);
    // A window that destroys itself while it answers a send.
    destroyInside = true;
    // The send returns the handler's 1 even though the window was destroyed while answering it.
    EXPECT_EQ(SendMessageW(other, WM_USER, 0, 0), 1);
    EXPECT_FALSE(IsWindow(other));
    SetLastError(0);
    EXPECT_EQ(SendMessageW(other, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    // The second call is the self-destroying send; the send after it reached nothing.
    EXPECT_EQ(calls, 2);
}

// The empty handler answers nothing, so WM_CLOSE falls through to DefWindowProcW, which destroys
// the window.
TEST_F(WindowCore, CloseThroughTheDefaultProcedureDestroys) {
    Handler handler;
    HWND h = MakeWindow(&handler);
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowCore, ClassNamesAreOneCaseInsensitiveNamespace) {
    WNDCLASSA a{};
    a.lpfnWndProc = DefWindowProcA;
    a.lpszClassName = "CaseClass";
    ATOM atom = RegisterClassA(&a);
    ASSERT_NE(atom, 0);
    WNDCLASSW w{};
    w.lpfnWndProc = DefWindowProcW;
    w.lpszClassName = u"CASECLASS";
    SetLastError(0);
    // The A-registered CaseClass and CASECLASS are the same name, so the W registration is
    // refused.
    EXPECT_EQ(RegisterClassW(&w), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));

    HWND byName = CreateWindowExW(0, u"caseclass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // The same class is reached by a lowercased name and by the atom from RegisterClassA.
    HWND byAtom = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(byName && byAtom);
    char name[32];
    // 9 characters, spelled as first registered rather than as asked for.
    EXPECT_EQ(GetClassNameA(byAtom, name, sizeof name), 9);
    EXPECT_STREQ(name, "CaseClass");

    // A class with live windows cannot be unregistered.
    EXPECT_FALSE(UnregisterClassW(u"CaseClass", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
    DestroyWindow(byName);
    DestroyWindow(byAtom);
    EXPECT_TRUE(UnregisterClassW(u"CaseClass", nullptr));
    EXPECT_EQ(CreateWindowExA(0, "CaseClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Once unregistered, the name no longer creates windows and a second unregister fails with
    // ERROR_CLASS_DOES_NOT_EXIST.
    EXPECT_FALSE(UnregisterClassA("CaseClass", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
}

LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l);
// WNDPROC has no context, so the procedure being chained to is kept in a global.
WNDPROC g_previous = nullptr;
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Adds 1000 to the previous procedure's WM_USER answer, so 5 from the handler becomes 1005.
    if (m == WM_USER) return 1000 + CallWindowProcW(g_previous, h, m, w, l);
    return CallWindowProcW(g_previous, h, m, w, l);
}

TEST_F(WindowCore, WindowLongsReadBackAndReportTheOldValue) {
    Handler handler = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER) return 5;
        return std::nullopt;
    };
    Handler ownerHandler;
    HWND owner = MakeWindow(&ownerHandler);
    HWND h = MakeWindow(&handler, u"", WS_OVERLAPPED);
    ASSERT_TRUE(owner && h);

    struct LongCase {
        int index;
        LONG_PTR value;
    };
    // Each case sets a value, expects the previous one back, and then reads the new one.
    const LongCase cases[] = {
        {GWLP_ID, 77},
        {GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE)},
        {GWL_EXSTYLE, WS_EX_TOOLWINDOW},
        {GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner)},
        {0, -123456789},                       // cbWndExtra bytes
        {static_cast<int>(sizeof(LONG_PTR)), 42},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.index);
        LONG_PTR before = GetWindowLongPtrW(h, c.index);
        EXPECT_EQ(SetWindowLongPtrW(h, c.index, c.value), before);
        EXPECT_EQ(GetWindowLongPtrW(h, c.index), c.value);
    }
    // After the style became WS_POPUP and GWLP_HWNDPARENT was set to owner, GetParent reports that
    // owner.
    EXPECT_EQ(GetParent(h), owner);  // WS_POPUP now, so GetParent names the owner
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE), static_cast<LONG>(WS_POPUP | WS_VISIBLE));

    // 2 * sizeof(LONG_PTR) - 1 (15 with 8-byte values) would read past the extra bytes; -100 and 1
    // << 20 are outside any known index.
    for (int bad : {2 * static_cast<int>(sizeof(LONG_PTR)) - 1, -100, 1 << 20}) {
        SetLastError(0);
        EXPECT_EQ(GetWindowLongPtrW(h, bad), 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
    }
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(h, GWLP_USERDATA), 0);  // would truncate a pointer
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

    // Subclassing: the new procedure runs and chains to the old one.
    g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
    // The replaced procedure is the class's TestProcW, which still runs the handler when chained
    // to.
    EXPECT_EQ(g_previous, TestProcW);
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 1005);

    DWORD pid = 0;
    // The window belongs to the creating thread, and pid is filled with this process's id.
    EXPECT_EQ(GetWindowThreadProcessId(h, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());
    DestroyWindow(h);
    DestroyWindow(owner);
}

TEST_F(WindowCore, ChildrenKeepCreationOrder) {
    Handler handler;
    HWND parent = MakeWindow(&handler);
    std::vector<HWND> kids;
    for (UINT_PTR id = 1; id <= 3; ++id) kids.push_back(MakeWindow(&handler, u"", WS_CHILD, parent, id));
    std::vector<HWND> walked;
    // Children linked through GW_CHILD and GW_HWNDNEXT come back in creation order.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) walked.push_back(c);
    EXPECT_EQ(walked, kids);
    EXPECT_EQ(GetWindowLongPtrW(kids[1], GWLP_ID), 2);
    DestroyWindow(kids[1]);
    // Destroying the middle child links its neighbours directly.
    EXPECT_EQ(GetWindow(kids[0], GW_HWNDNEXT), kids[2]);
    DestroyWindow(parent);
}

TEST_F(WindowCore, FindWindowMatchesTopLevelTitlesExactly) {
    Handler handler;
    HWND alpha = MakeWindow(&handler, u"Alpha");
    HWND beta = MakeWindow(&handler, u"Beta");
    HWND child = MakeWindow(&handler, u"Gamma", WS_CHILD, alpha, 1);
    // HWND_MESSAGE as parent makes Delta a message-only window, which FindWindow skips.
    HWND hidden = CreateWindowExW(0, kClassW, u"Delta", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, &handler);
    ASSERT_TRUE(alpha && beta && child && hidden);

    struct FindCase {
        const WCHAR* cls;
        const WCHAR* title;
        HWND expected;
    };
    const FindCase cases[] = {
        {nullptr, u"Alpha", alpha},
        {kClassW, u"Beta", beta},
        {u"platformtestwindow", u"Beta", beta},  // class names ignore case
        {nullptr, u"alpha", nullptr},            // titles do not
        {nullptr, u"Alph", nullptr},
        {nullptr, u"Gamma", nullptr},            // child windows are not searched
        {nullptr, u"Delta", nullptr},            // nor message-only windows
        {u"Button", u"Alpha", nullptr},
    };
    for (const FindCase& c : cases) {
        // Narrows each UTF-16 unit to a char, enough for the ASCII titles in these cases.
        SCOPED_TRACE(std::string(c.title, c.title + std::char_traits<char16_t>::length(c.title)));
        EXPECT_EQ(FindWindowW(c.cls, c.title), c.expected);
    }
    EXPECT_EQ(FindWindowA(nullptr, "Beta"), beta);
    SetWindowTextW(beta, u"Renamed");
    // FindWindow matches the current text, so the old title no longer finds beta.
    EXPECT_EQ(FindWindowW(nullptr, u"Beta"), nullptr);
    EXPECT_EQ(FindWindowW(nullptr, u"Renamed"), beta);
    DestroyWindow(alpha);
    EXPECT_EQ(FindWindowW(nullptr, u"Alpha"), nullptr);
    DestroyWindow(beta);
    DestroyWindow(hidden);
}

}  // namespace
