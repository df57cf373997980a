// CWnd: message maps (inheritance, ranges, reflection order), attachment and
// the handle map, windows that destroy themselves, and CWinApp's loop.
#include "platform/classlib/ClassLib.h"
#include "support/SecretWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Three levels: Base takes clicks and a user message, Middle overrides the
// click and adds a command range, Leaf adds one command inside the range.
class BaseWnd : public CWnd {
public:
    void OnLButtonDown(UINT, CPoint p) { Log().push_back("base-click " + std::to_string(p.x) + "," + std::to_string(p.y)); }
    void OnTimer(UINT_PTR id) { Log().push_back("base-timer " + std::to_string(id)); }
    LRESULT OnUser5(WPARAM w, LPARAM l) { Log().push_back("base-user5"); return static_cast<LRESULT>(w + l); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_TIMER()
    ON_MESSAGE(WM_USER + 5, OnUser5)
END_MESSAGE_MAP()

class MiddleWnd : public BaseWnd {
public:
    void OnLButtonDown(UINT, CPoint) { Log().push_back("middle-click"); }
    void OnRange(UINT id) { Log().push_back("middle-range " + std::to_string(id)); }
    void OnSize(UINT, int cx, int cy) { Log().push_back("middle-size " + std::to_string(cx) + "x" + std::to_string(cy)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MiddleWnd, BaseWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_SIZE()
    ON_COMMAND_RANGE(256, 257, OnRange)
END_MESSAGE_MAP()

class LeafWnd : public MiddleWnd {
public:
    void OnExact() { Log().push_back("leaf-exact"); }
    int OnCreate(LPCREATESTRUCT cs) {
        Log().push_back("leaf-create");
        return CWnd::OnCreate(cs);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(LeafWnd, MiddleWnd)
    ON_WM_CREATE()
    ON_COMMAND(257, OnExact)
END_MESSAGE_MAP()

class ClassLibWndTest : public ::testing::Test {
protected:
    void SetUp() override { Log().clear(); }
    void TearDown() override {
        Pump();
        AfxDeleteTempMaps();
    }
};

TEST_F(ClassLibWndTest, MapsChainToTheirBasesAndTheMostDerivedEntryWins) {
    LeafWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"leaf", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr));
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front(), "leaf-create");  // attached before WM_CREATE

    struct Case { UINT msg; WPARAM w; LPARAM l; const char* expected; LRESULT result; };
    const Case cases[] = {
        {WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4), "middle-click", 0},
        {WM_TIMER, 7, 0, "base-timer 7", 0},
        {WM_USER + 5, 2, 3, "base-user5", 5},
        {WM_COMMAND, 256, 0, "middle-range 256", 1},
        {WM_COMMAND, 257, 0, "leaf-exact", 1},       // a single id in the derived map beats the base's range
        {WM_SIZE, 0, MAKELPARAM(10, 20), "middle-size 10x20", 0},
    };
    for (const Case& c : cases) {
        Log().clear();
        EXPECT_EQ(wnd.SendMessage(c.msg, c.w, c.l), c.result) << c.expected;
        ASSERT_EQ(Log().size(), 1u) << c.expected;
        EXPECT_EQ(Log()[0], c.expected);
    }
    Log().clear();
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 258, 0), 0);  // outside every range: not handled
    EXPECT_TRUE(Log().empty());
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.m_hWnd, nullptr);

    // A base class's own map is looked up apart from its derived class's:
    // the id the leaf takes alone falls in the middle's range here.
    MiddleWnd middle;
    ASSERT_TRUE(middle.CreateEx(0, nullptr, u"middle", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr));
    Log().clear();
    EXPECT_EQ(middle.SendMessage(WM_COMMAND, 257, 0), 1);
    EXPECT_EQ(Log(), std::vector<std::string>{"middle-range 257"});
    middle.DestroyWindow();
}

// A map with more messages than a lookup table's first size: every one is
// found, and messages it does not name still go to the default procedure.
class ManyMessagesWnd : public CWnd {
public:
    LRESULT OnAny(WPARAM w, LPARAM) { return static_cast<LRESULT>(1000 + w); }
    DECLARE_MESSAGE_MAP()
};
#define MANY_4(base) ON_MESSAGE(base, OnAny) ON_MESSAGE(base + 1, OnAny) ON_MESSAGE(base + 2, OnAny) ON_MESSAGE(base + 3, OnAny)
BEGIN_MESSAGE_MAP(ManyMessagesWnd, CWnd)
    MANY_4(WM_USER) MANY_4(WM_USER + 4) MANY_4(WM_USER + 8) MANY_4(WM_USER + 12) MANY_4(WM_USER + 16)
    MANY_4(WM_USER + 0x100) MANY_4(WM_USER + 0x2000)
END_MESSAGE_MAP()
#undef MANY_4

TEST_F(ClassLibWndTest, AMapWithManyMessagesFindsEachAndNoOther) {
    ManyMessagesWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"many", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr));
    std::vector<UINT> named;
    for (UINT base : {UINT(WM_USER), UINT(WM_USER + 0x100), UINT(WM_USER + 0x2000)})
        for (UINT i = 0; i < (base == WM_USER ? 20u : 4u); ++i) named.push_back(base + i);
    for (UINT message : named) EXPECT_EQ(wnd.SendMessage(message, message, 0), LRESULT(1000 + message)) << message;
    for (UINT message : {UINT(WM_USER + 20), UINT(WM_USER + 0x104), UINT(WM_USER + 0x1FFF), UINT(WM_USER + 0x3000)})
        EXPECT_EQ(wnd.SendMessage(message, message, 0), 0) << message;
    wnd.DestroyWindow();
}

// A control that reflects its own notifications, inside a parent that also
// maps them: the control's map runs first, and the parent sees only what the
// control leaves.
class ReflectingButton : public CWnd {
public:
    bool takeClicks = true;
    void OnReflectedClick() { Log().push_back("child-reflect"); }
    void OnReflectedDblClk(NMHDR*, LRESULT* r) { Log().push_back("child-notify"); *r = 9; }
    BOOL OnChildNotify(UINT message, WPARAM w, LPARAM l, LRESULT* r) override {
        if (message == WM_COMMAND && !takeClicks) return FALSE;
        return CWnd::OnChildNotify(message, w, l, r);
    }
    void DrawItem(LPDRAWITEMSTRUCT) override { Log().push_back("child-draw"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ReflectingButton, CWnd)
    ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
    ON_NOTIFY_REFLECT(NM_DBLCLK, OnReflectedDblClk)
    ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class ParentWnd : public CWnd {
public:
    void OnClicked() { Log().push_back("parent-click"); }
    void OnRClick(NMHDR* h, LRESULT* r) { Log().push_back("parent-notify " + std::to_string(h->idFrom)); *r = 4; }
    void OnDrawItem(int id, LPDRAWITEMSTRUCT) { Log().push_back("parent-draw " + std::to_string(id)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ParentWnd, CWnd)
    ON_BN_CLICKED(42, OnClicked)
    ON_NOTIFY(NM_RCLICK, 42, OnRClick)
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

// What a control sends its parent, and a table of cases to send it.
struct FromControl {
    explicit FromControl(HWND control) : dbl{control, 42, NM_DBLCLK}, rclick{control, 42, NM_RCLICK} {
        draw.CtlType = ODT_BUTTON;
        draw.hwndItem = control;
    }
    const WPARAM click = MAKEWPARAM(42, BN_CLICKED);
    NMHDR dbl;
    NMHDR rclick;
    DRAWITEMSTRUCT draw{};

    struct Case { UINT msg; WPARAM w; LPARAM l; bool childTakes; std::vector<std::string> expected; LRESULT result; };
    static void Run(CWnd& parent, ReflectingButton& button, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            Log().clear();
            button.takeClicks = c.childTakes;
            EXPECT_EQ(parent.SendMessage(c.msg, c.w, c.l), c.result) << c.msg;
            EXPECT_EQ(Log(), c.expected) << c.msg;
        }
    }
};

TEST_F(ClassLibWndTest, NotificationsReachTheControlFirstThenTheParent) {
    ParentWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    ReflectingButton button;
    ASSERT_TRUE(button.Create(nullptr, u"ok", WS_VISIBLE, CRect(0, 0, 20, 20), &parent, 42));
    EXPECT_EQ(parent.GetDlgItem(42), &button);

    FromControl sent(button.m_hWnd);
    const LPARAM from = reinterpret_cast<LPARAM>(button.m_hWnd);
    FromControl::Run(parent, button, {
        {WM_COMMAND, sent.click, from, true, {"child-reflect"}, 1},
        {WM_COMMAND, sent.click, from, false, {"parent-click"}, 1},
        {WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&sent.dbl), true, {"child-notify"}, 9},
        {WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&sent.rclick), true, {"parent-notify 42"}, 4},
        {WM_DRAWITEM, 42, reinterpret_cast<LPARAM>(&sent.draw), true, {"child-draw"}, 1},
    });
    // A plain window as the item: only the parent's handler draws.
    CWnd plain;
    ASSERT_TRUE(plain.Create(nullptr, u"", 0, CRect(0, 0, 5, 5), &parent, 43));
    sent.draw.hwndItem = plain.m_hWnd;
    Log().clear();
    parent.SendMessage(WM_DRAWITEM, 43, reinterpret_cast<LPARAM>(&sent.draw));
    EXPECT_EQ(Log(), std::vector<std::string>{"parent-draw 43"});
}

// A parent whose map names none of the notifications (only a window
// message) still hands them to the control first; what the control leaves
// goes to the default procedure.
class BareParent : public CWnd {
public:
    void OnSize(UINT, int, int) { Log().push_back("parent-size"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BareParent, CWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

TEST_F(ClassLibWndTest, NotificationsReachTheControlUnderAParentThatMapsNone) {
    BareParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"bare", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
    ReflectingButton button;
    ASSERT_TRUE(button.Create(nullptr, u"ok", WS_VISIBLE, CRect(0, 0, 20, 20), &parent, 42));

    FromControl sent(button.m_hWnd);
    const LPARAM from = reinterpret_cast<LPARAM>(button.m_hWnd);
    FromControl::Run(parent, button, {
        {WM_COMMAND, sent.click, from, true, {"child-reflect"}, 1},
        {WM_COMMAND, sent.click, from, false, {}, 0},
        {WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&sent.dbl), true, {"child-notify"}, 9},
        {WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&sent.rclick), true, {}, 0},
        {WM_DRAWITEM, 42, reinterpret_cast<LPARAM>(&sent.draw), true, {"child-draw"}, 1},
        {WM_SIZE, 0, MAKELPARAM(10, 10), true, {"parent-size"}, 0},
    });
}

// Heap windows that delete themselves in PostNcDestroy, destroyed from
// inside their own handler: AddressSanitizer reports any use after free.
class SelfDeletingOnClose : public CWnd {
public:
    explicit SelfDeletingOnClose(std::vector<std::string>* log) : m_log(log) {}
    ~SelfDeletingOnClose() override { m_log->push_back("deleted"); }
    void OnDestroy() { m_log->push_back("destroy"); }
    void OnNcDestroy() { m_log->push_back("ncdestroy"); CWnd::OnNcDestroy(); }

protected:
    void PostNcDestroy() override {
        m_log->push_back("post");
        delete this;
    }
    DECLARE_MESSAGE_MAP()

    std::vector<std::string>* m_log;
};
BEGIN_MESSAGE_MAP(SelfDeletingOnClose, CWnd)
    ON_WM_DESTROY()
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

class SelfDeleting : public SelfDeletingOnClose {
public:
    using SelfDeletingOnClose::SelfDeletingOnClose;
    void OnClose() {
        m_log->push_back("close");
        DestroyWindow();
        m_log->push_back(m_hWnd ? "still attached" : "detached, alive");
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SelfDeleting, SelfDeletingOnClose)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

TEST_F(ClassLibWndTest, AWindowDestroyedByItsOwnHandlerLivesUntilDispatchReturns) {
    std::vector<std::string> log;
    auto* wnd = new SelfDeleting(&log);
    ASSERT_TRUE(wnd->CreateEx(0, nullptr, u"self", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    HWND hwnd = wnd->m_hWnd;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"close", "destroy", "ncdestroy", "detached, alive", "post", "deleted"}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);

    // Destroyed from outside: PostNcDestroy still comes last.
    log.clear();
    wnd = new SelfDeleting(&log);
    ASSERT_TRUE(wnd->CreateEx(0, nullptr, u"self", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    DestroyWindow(wnd->m_hWnd);
    EXPECT_EQ(log, (std::vector<std::string>{"destroy", "ncdestroy", "post", "deleted"}));

    // Closed by the default procedure (no entry for WM_CLOSE), sent and
    // posted: the object goes once, after its last message.
    for (bool posted : {false, true}) {
        log.clear();
        auto* closing = new SelfDeletingOnClose(&log);
        ASSERT_TRUE(closing->CreateEx(0, nullptr, u"self", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        hwnd = closing->m_hWnd;
        if (posted) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            Pump();
        } else {
            EXPECT_EQ(SendMessageW(hwnd, WM_CLOSE, 0, 0), 0);
        }
        EXPECT_EQ(log, (std::vector<std::string>{"destroy", "ncdestroy", "post", "deleted"})) << posted;
        EXPECT_FALSE(IsWindow(hwnd));
    }
}

TEST_F(ClassLibWndTest, FromHandleWrapsForeignWindowsTemporarily) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // A window made without an object.
    HWND foreign = CreateWindowExW(0, AfxRegisterWndClass(0), u"foreign", WS_CHILD, 0, 0, 5, 5, owner.m_hWnd,
                                   reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    CWnd* temp = CWnd::FromHandle(foreign);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, foreign);
    EXPECT_EQ(CWnd::FromHandle(foreign), temp);  // one wrapper per thread until idle
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    EXPECT_EQ(temp->GetDlgCtrlID(), 7);
    EXPECT_EQ(temp->GetParent(), &owner);
    CString text;
    temp->GetWindowText(text);
    EXPECT_EQ(text.str(), u"foreign");
    AfxDeleteTempMaps();

    // Attached later, it gets a permanent object.
    CWnd attached;
    ASSERT_TRUE(attached.SubclassWindow(foreign));
    EXPECT_EQ(CWnd::FromHandle(foreign), &attached);
    EXPECT_FALSE(CWnd().Attach(foreign));  // one object per window
    EXPECT_EQ(attached.UnsubclassWindow(), foreign);
}

TEST_F(ClassLibWndTest, WindowsOfASecondThreadDispatchOnThatThread) {
    std::vector<std::string> log;
    std::thread worker([&log] {
        BaseWnd wnd;
        if (!wnd.CreateEx(0, nullptr, u"worker", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr)) return;
        // The main thread can look it up while it lives.
        log.push_back(CWnd::FromHandlePermanent(wnd.m_hWnd) == &wnd ? "found" : "missing");
        wnd.PostMessage(WM_USER + 5, 1, 1);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        log.insert(log.end(), Log().begin(), Log().end());
    });
    worker.join();
    EXPECT_EQ(log, (std::vector<std::string>{"found", "base-user5"}));
}

// A window made in its class's constructor and messaged in each destructor:
// each message goes through the map of the class the object is at that
// moment, as the class's virtual functions do.
class BuildingWnd : public CWnd {
public:
    BuildingWnd() {
        CreateEx(0, nullptr, u"building", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        SendMessage(WM_USER + 7);
    }
    ~BuildingWnd() override { SendMessage(WM_USER + 7); }
    LRESULT OnWho(WPARAM, LPARAM) { Log().push_back("building"); return 1; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BuildingWnd, CWnd)
    ON_MESSAGE(WM_USER + 7, OnWho)
END_MESSAGE_MAP()

class BuiltWnd : public BuildingWnd {
public:
    ~BuiltWnd() override { SendMessage(WM_USER + 7); }
    LRESULT OnWho(WPARAM, LPARAM) { Log().push_back("built"); return 2; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BuiltWnd, BuildingWnd)
    ON_MESSAGE(WM_USER + 7, OnWho)
END_MESSAGE_MAP()

TEST_F(ClassLibWndTest, AnObjectUsesTheMapOfWhatItIsWhileBuiltAndTornDown) {
    {
        BuiltWnd wnd;
        ASSERT_NE(wnd.m_hWnd, nullptr);
        EXPECT_EQ(wnd.SendMessage(WM_USER + 7), 2);
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"building", "built", "built", "building"}));
}

// The same for menu commands, where only the derived class routes them
// itself (OnCommand): its override sees exactly the commands sent while
// the object is that class, and the base's map takes the others directly.
class CommandingWnd : public CWnd {
public:
    CommandingWnd() {
        CreateEx(0, nullptr, u"commanding", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        SendMessage(WM_COMMAND, 410);
    }
    ~CommandingWnd() override { SendMessage(WM_COMMAND, 412); }
    void OnItem(UINT id) { Log().push_back("item " + std::to_string(id)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CommandingWnd, CWnd)
    ON_COMMAND_RANGE(400, 499, OnItem)
END_MESSAGE_MAP()

class RoutingWnd : public CommandingWnd {
public:
    ~RoutingWnd() override { SendMessage(WM_COMMAND, 411); }
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        Log().push_back("routed " + std::to_string(LOWORD(w)));
        return CommandingWnd::OnCommand(w, l);
    }
};

TEST_F(ClassLibWndTest, MenuCommandsFollowTheRoutingOfWhatTheObjectIsWhileBuiltAndTornDown) {
    {
        RoutingWnd wnd;
        ASSERT_NE(wnd.m_hWnd, nullptr);
        for (int round = 0; round < 2; ++round) EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 420 + round), 1);
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"item 410", "routed 420", "item 420", "routed 421", "item 421",
                                               "routed 411", "item 411", "item 412"}));
}

// Handlers a map names in other ways: one of a base class named through the
// derived class, in a class whose window part does not start the object (a
// second base comes first), so every handler needs its object found.
class Mixin {
public:
    virtual ~Mixin() = default;
    int tag = 40;
};
class MixedWnd : public Mixin, public BaseWnd {
public:
    void OnTimer(UINT_PTR id) { Log().push_back("mixed-timer " + std::to_string(tag + static_cast<int>(id))); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MixedWnd, BaseWnd)
    ON_WM_TIMER()
    ON_MESSAGE(WM_USER + 6, OnUser5)
END_MESSAGE_MAP()

TEST_F(ClassLibWndTest, HandlersOfBasesAndOfClassesWithASecondBaseGetTheirObject) {
    MixedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"mixed", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr));
    ASSERT_NE(static_cast<void*>(static_cast<CWnd*>(&wnd)), static_cast<void*>(&wnd));
    struct Case { UINT msg; WPARAM w; LPARAM l; const char* expected; LRESULT result; };
    const Case cases[] = {
        {WM_TIMER, 7, 0, "mixed-timer 47", 0},
        {WM_USER + 6, 2, 3, "base-user5", 5},
        {WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2), "base-click 1,2", 0},  // from the base's own map
    };
    for (const Case& c : cases) {
        Log().clear();
        EXPECT_EQ(wnd.SendMessage(c.msg, c.w, c.l), c.result) << c.expected;
        EXPECT_EQ(Log(), std::vector<std::string>{c.expected});
    }
    wnd.DestroyWindow();
}

// Default passes on the message its handler is running for, also after the
// handler has handled a message sent to its own window meanwhile.
class DefaultingWnd : public CWnd {
public:
    std::vector<UINT> passedOn;
    LRESULT DefWindowProc(UINT message, WPARAM w, LPARAM l) override {
        passedOn.push_back(message);
        return CWnd::DefWindowProc(message, w, l);
    }
    LRESULT OnOuter(WPARAM, LPARAM) {
        SendMessage(WM_USER + 2);
        return Default();
    }
    LRESULT OnInner(WPARAM, LPARAM) { return Default(); }
    LRESULT OnQuiet(WPARAM w, LPARAM) { return static_cast<LRESULT>(w); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DefaultingWnd, CWnd)
    ON_MESSAGE(WM_USER + 1, OnOuter)
    ON_MESSAGE(WM_USER + 2, OnInner)
    ON_MESSAGE(WM_USER + 4, OnQuiet)
END_MESSAGE_MAP()

TEST_F(ClassLibWndTest, DefaultPassesOnTheMessageItsHandlerIsRunningFor) {
    DefaultingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"default", WS_POPUP, 0, 0, 60, 40, nullptr, nullptr));
    wnd.passedOn.clear();
    wnd.SendMessage(WM_USER + 1);
    wnd.SendMessage(WM_USER + 3);  // no entry: straight to the default procedure
    EXPECT_EQ(wnd.passedOn, (std::vector<UINT>{WM_USER + 2, WM_USER + 1, WM_USER + 3}));
    // Outside any dispatch there is no current message.
    wnd.passedOn.clear();
    wnd.Default();
    EXPECT_EQ(wnd.passedOn, std::vector<UINT>{WM_NULL});
    // Asked without a place for the answer, a handler still runs.
    EXPECT_TRUE(wnd.OnWndMsg(WM_USER + 4, 9, 0, nullptr));
    EXPECT_FALSE(wnd.OnWndMsg(WM_USER + 3, 0, 0, nullptr));
    wnd.DestroyWindow();
}

// The same through a class that overrides none of the dispatch (the window
// procedure then goes from the map's table to the handler): a subclassed
// window's own procedure shows what Default passes on.
std::vector<UINT>& Passed() {
    static std::vector<UINT> passed;
    return passed;
}
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message >= WM_USER) Passed().push_back(message);
    return DefWindowProcW(hwnd, message, w, l);
}
class PlainDefaultingWnd : public CWnd {
public:
    LRESULT OnOuter(WPARAM, LPARAM) {
        SendMessage(WM_USER + 2);
        return Default();
    }
    LRESULT OnInner(WPARAM, LPARAM) {
        SendMessage(WM_USER + 3);
        return Default();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PlainDefaultingWnd, CWnd)
    ON_MESSAGE(WM_USER + 1, OnOuter)
    ON_MESSAGE(WM_USER + 2, OnInner)
END_MESSAGE_MAP()

TEST_F(ClassLibWndTest, DefaultPassesOnTheRunningMessageWithoutDispatchOverrides) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"ClassLibRecording";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, u"ClassLibRecording", u"rec", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    PlainDefaultingWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(hwnd));
    for (int round = 0; round < 2; ++round) {  // the second round finds the class's table ready
        Passed().clear();
        wnd.SendMessage(WM_USER + 1);
        EXPECT_EQ(Passed(), (std::vector<UINT>{WM_USER + 3, WM_USER + 2, WM_USER + 1})) << round;
    }
    Passed().clear();
    wnd.Default();  // outside any dispatch
    EXPECT_EQ(Passed(), std::vector<UINT>{});
    wnd.DestroyWindow();
}

// A window carries its object to same-thread sends only while the object is
// attached and the window's procedure is the class library's.
TEST_F(ClassLibWndTest, SendsReachTheObjectOnlyWhileItIsAttachedAndItsProcedureIsTheLibrarys) {
    BaseWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"bound", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    const HWND hwnd = wnd.m_hWnd;
    auto send = [&] {
        Log().clear();
        Passed().clear();
        SendMessageW(hwnd, WM_USER + 5, 2, 3);
        SendMessageW(hwnd, WM_USER + 5, 2, 3);  // the second through what the first found
        if (!Log().empty()) return "object";
        return Passed().empty() ? "default" : "other procedure";
    };
    EXPECT_STREQ(send(), "object");
    const auto library = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc));
    EXPECT_STREQ(send(), "other procedure");
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, library);
    EXPECT_STREQ(send(), "object");
    EXPECT_EQ(wnd.Detach(), hwnd);
    EXPECT_STREQ(send(), "default");
    ASSERT_TRUE(wnd.Attach(hwnd));
    EXPECT_STREQ(send(), "object");
    wnd.DestroyWindow();
}

// Classes that take part of the dispatch over: each override sees every
// message sent, before (or instead of) the map.
std::string g_seenBy;
class OwnWindowProc : public BaseWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_USER + 5) g_seenBy += "windowproc ";
        return BaseWnd::WindowProc(message, w, l);
    }
};
class OwnOnWndMsg : public BaseWnd {
public:
    BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override {
        if (message == WM_USER + 5) g_seenBy += "onwndmsg ";
        return BaseWnd::OnWndMsg(message, w, l, result);
    }
};
class OwnDefWindowProc : public BaseWnd {
public:
    LRESULT DefWindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_USER + 9) g_seenBy += "defwindowproc ";
        return BaseWnd::DefWindowProc(message, w, l);
    }
};

// Menu commands (no control) likewise reach overrides of the routing.
class OwnOnCommand : public MiddleWnd {
public:
    BOOL OnCommand(WPARAM w, LPARAM l) override {
        g_seenBy += "oncommand ";
        return MiddleWnd::OnCommand(w, l);
    }
};
class OwnOnCmdMsg : public MiddleWnd {
public:
    BOOL OnCmdMsg(UINT id, int code) override {
        g_seenBy += "oncmdmsg ";
        return id == 300 ? TRUE : MiddleWnd::OnCmdMsg(id, code);  // takes one id the map does not name
    }
};

TEST_F(ClassLibWndTest, OverridesOfTheDispatchSeeEveryMessage) {
    OwnWindowProc a;
    OwnOnWndMsg b;
    OwnDefWindowProc c;
    OwnOnCommand d;
    OwnOnCmdMsg e;
    MiddleWnd plain;
    struct Case { CWnd* wnd; UINT message; LRESULT result; const char* seen; WPARAM w; };
    const Case cases[] = {
        {&a, WM_USER + 5, 5, "windowproc ", 2},
        {&b, WM_USER + 5, 5, "onwndmsg ", 2},
        {&c, WM_USER + 9, 0, "defwindowproc ", 2},
        {&d, WM_COMMAND, 1, "oncommand ", 256},
        {&e, WM_COMMAND, 1, "oncmdmsg ", 257},
        {&e, WM_COMMAND, 1, "oncmdmsg ", 300},
        {&plain, WM_COMMAND, 1, "", 257},
        {&plain, WM_COMMAND, 0, "", 300},  // no entry: the default procedure's answer
    };
    for (CWnd* wnd : std::initializer_list<CWnd*>{&a, &b, &c, &d, &e, &plain})
        ASSERT_TRUE(wnd->CreateEx(0, nullptr, u"own", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    for (int round = 0; round < 2; ++round) {
        for (const Case& k : cases) {
            g_seenBy.clear();
            Log().clear();
            EXPECT_EQ(k.wnd->SendMessage(k.message, k.w, k.message == WM_COMMAND ? 0 : 3), k.result) << k.seen << k.w;
            EXPECT_EQ(g_seenBy, k.seen) << k.w;
        }
    }
    for (CWnd* wnd : std::initializer_list<CWnd*>{&a, &b, &c, &d, &e, &plain}) wnd->DestroyWindow();
}

// A map naming more messages than its byte-wide table can number, and one
// naming messages on both sides of that table's end: each is found, and
// messages it does not name go to the default procedure.
class HugeMapWnd : public CWnd {
public:
    LRESULT OnAny(WPARAM w, LPARAM) { return static_cast<LRESULT>(1000 + w); }
    DECLARE_MESSAGE_MAP()
};
#define HUGE_4(base) ON_MESSAGE(base, OnAny) ON_MESSAGE(base + 1, OnAny) ON_MESSAGE(base + 2, OnAny) ON_MESSAGE(base + 3, OnAny)
#define HUGE_16(base) HUGE_4(base) HUGE_4(base + 4) HUGE_4(base + 8) HUGE_4(base + 12)
#define HUGE_64(base) HUGE_16(base) HUGE_16(base + 16) HUGE_16(base + 32) HUGE_16(base + 48)
BEGIN_MESSAGE_MAP(HugeMapWnd, CWnd)
    HUGE_64(WM_USER) HUGE_64(WM_USER + 64) HUGE_64(WM_USER + 128) HUGE_64(WM_USER + 192) HUGE_16(WM_USER + 256)
END_MESSAGE_MAP()
class EdgeMapWnd : public CWnd {
public:
    LRESULT OnAny(WPARAM w, LPARAM) { return static_cast<LRESULT>(1000 + w); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EdgeMapWnd, CWnd)
    ON_MESSAGE(0x7FE, OnAny) ON_MESSAGE(0x7FF, OnAny) ON_MESSAGE(0x800, OnAny) ON_MESSAGE(0xBFFF, OnAny)
END_MESSAGE_MAP()
#undef HUGE_64
#undef HUGE_16
#undef HUGE_4

TEST_F(ClassLibWndTest, MapsOfManyMessagesAndAtTheTablesEdgeFindEachAndNoOther) {
    HugeMapWnd huge;
    EdgeMapWnd edge;
    ASSERT_TRUE(huge.CreateEx(0, nullptr, u"huge", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(edge.CreateEx(0, nullptr, u"edge", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    struct Case { CWnd* wnd; UINT message; bool named; };
    std::vector<Case> cases;
    for (UINT i = 0; i < 272; ++i) cases.push_back({&huge, WM_USER + i, true});
    for (UINT message : {UINT(WM_USER - 1), UINT(WM_USER + 272), UINT(0x7FF), UINT(0x800)})
        cases.push_back({&huge, message, false});
    for (UINT message : {0x7FEu, 0x7FFu, 0x800u, 0xBFFFu}) cases.push_back({&edge, message, true});
    for (UINT message : {0x7FDu, 0x801u, UINT(WM_USER)}) cases.push_back({&edge, message, false});
    for (const Case& c : cases)
        EXPECT_EQ(c.wnd->SendMessage(c.message, c.message, 0), c.named ? LRESULT(1000 + c.message) : 0) << c.message;
    huge.DestroyWindow();
    edge.DestroyWindow();
}

TEST(CRuntimeClassTest, NamesAndDerivation) {
    EXPECT_TRUE(RUNTIME_CLASS(CWnd)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(RUNTIME_CLASS(CCmdTarget)->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    EXPECT_EQ(CRuntimeClass::FromName("CWnd"), RUNTIME_CLASS(CWnd));
    EXPECT_EQ(CRuntimeClass::FromName("NoSuchClass"), nullptr);
    CObject* made = RUNTIME_CLASS(CWnd)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    delete made;
    EXPECT_EQ(RUNTIME_CLASS(CCmdTarget)->CreateObject(), nullptr);
}

// The application: the PreTranslateMessage chain runs from the message's
// window up to the main window, and WM_QUIT ends Run with its code.
class EatsKeysWnd : public CWnd {
public:
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
            Log().push_back("main-ate-escape");
            return TRUE;
        }
        return FALSE;
    }
    void OnKeyDown(UINT key, UINT, UINT) { Log().push_back("keydown " + std::to_string(key)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EatsKeysWnd, CWnd)
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

class TestApp : public CWinApp {
public:
    EatsKeysWnd main;
    EatsKeysWnd child;
    std::u16string seenCommandLine;
    BOOL InitInstance() override {
        seenCommandLine = m_lpCmdLine;
        if (!main.CreateEx(0, nullptr, u"main", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr)) return FALSE;
        if (!child.Create(nullptr, u"", WS_VISIBLE, CRect(0, 0, 5, 5), &main, 1)) return FALSE;
        m_pMainWnd = &main;
        child.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        child.PostMessage(WM_KEYDOWN, 'A', 0);
        PostQuitMessage(3);
        return TRUE;
    }
    int ExitInstance() override {
        main.DestroyWindow();
        return CWinApp::ExitInstance() + 10;
    }
};

// The line joined from the arguments (which may hold a password) goes
// through the one wipe of secrets before its memory is given back.
TEST_F(ClassLibWndTest, AfxWinMainRunsTheApplicationUntilQuit) {
    testsupport::SecretWatch watch({"-room"});
    TestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    char arg0[] = "/opt/hall/hall", arg1[] = "-room", arg2[] = "\xe5\xa4\xa7";
    char* argv[] = {arg0, arg1, arg2};
    EXPECT_EQ(AfxWinMain(3, argv), 13);
    EXPECT_EQ(app.seenCommandLine, u"-room \u5927");
    // The child's own PreTranslateMessage declined; its parent (the main
    // window) took Escape; 'A' was dispatched to the child.
    EXPECT_EQ(Log(), (std::vector<std::string>{"main-ate-escape", "keydown 65"}));
    EXPECT_EQ(1, watch.Wiped(0));
    EXPECT_EQ(0, watch.LeftReadable());
}

}  // namespace
