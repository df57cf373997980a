// The painting cycle: invalidation, coalescing, WM_PAINT ordering, window
// surfaces, regions and snapshots.
#include "UiTestSupport.h"

#include "../gdi/PngRead.h"
#include "support/TestWindow.h"

using namespace uitest;

namespace {

// Tests for the painting cycle: invalidation, coalescing, paint order, hidden windows, destroyed
// or reparented children, clip-children, window regions, PNG snapshots, and a paint triggered from
// another thread. Each window comes from the fixture's Make with a Probe that records messages and
// fills its client area in its colour. The tests pump messages and then read pixels back through
// WindowPixel or a snapshot file. Px repacks a COLORREF with red in the high byte, the layout
// PngImage::at returns, so desktop colours can be compared with snapshot pixels.
uint32_t Px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Inherits UiTest's class registration and its teardown, which detaches the probes from every
// window made through Make and then destroys those windows.
class Paint : public UiTest {};

TEST_F(Paint, NewVisibleWindowsPaintParentsFirstAndOnce) {
    std::vector<HWND> order;
    Probe parent, child;
    parent.color = RGB(200, 0, 0);
    child.color = RGB(0, 0, 200);
    // Both probes push into one vector, so the order of paints across the two windows can be
    // checked.
    parent.order = child.order = &order;
    HWND p = Make(&parent, WS_POPUP | WS_VISIBLE, 10, 10, 100, 80);
    // The child covers parent pixels 20–49 on each axis, so (25,25) shows the child's blue, while
    // (5,5) and (60,60) show the parent's red.
    HWND c = Make(&child, WS_CHILD | WS_VISIBLE, 20, 20, 30, 30, p);
    platform::PumpMessages();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], p);
    EXPECT_EQ(order[1], c);
    EXPECT_EQ(parent.Count(WM_ERASEBKGND), 1);
    EXPECT_EQ(WindowPixel(p, 5, 5), RGB(200, 0, 0));
    EXPECT_EQ(WindowPixel(p, 25, 25), RGB(0, 0, 200));
    EXPECT_EQ(WindowPixel(p, 60, 60), RGB(200, 0, 0));
    MSG msg;
    // PeekMessage reports a pending WM_PAINT while any update region is left, so an empty queue
    // here means both windows were validated.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Paint, InvalidationsCoalesceIntoOnePaint) {
    Probe probe;
    HWND w = Make(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    platform::PumpMessages();
    // Reset so that only the paints caused below are counted.
    probe.paints = 0;
    RECT a{10, 10, 20, 20}, b{50, 60, 70, 80};
    InvalidateRect(w, &a, FALSE);
    // The update rect is the bounding box of {10,10,20,20} and {50,60,70,80}, which is
    // {10,10,70,80}, and one WM_PAINT covers both areas.
    InvalidateRect(w, &b, TRUE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.bottom, 80);
    platform::PumpMessages();
    EXPECT_EQ(probe.paints, 1);
    EXPECT_EQ(probe.lastPaint.left, 10);
    EXPECT_EQ(probe.lastPaint.right, 70);
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));

    // Validated before the loop runs: nothing to paint.
    InvalidateRect(w, nullptr, TRUE);
    // Emptying the update region before the pump leaves no WM_PAINT to generate.
    ValidateRect(w, nullptr);
    platform::PumpMessages();
    EXPECT_EQ(probe.paints, 1);
    // Out of the client area: nothing either.
    RECT outside{200, 200, 300, 300};
    // Clipped to the 100x100 client area, this rectangle is empty, so nothing becomes invalid.
    InvalidateRect(w, &outside, TRUE);
    platform::PumpMessages();
    EXPECT_EQ(probe.paints, 1);
}

TEST_F(Paint, PaintComesAfterPostedMessagesAndBeforeTimers) {
    // With the manual clock, timers fire only when Advance moves time.
    platform::ScopedManualClock clock;
    Probe probe;
    HWND w = Make(&probe, WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
    platform::PumpMessages();
    SetTimer(w, 7, 100, nullptr);
    // The 100 ms timer is already due before the loop starts, yet it must still come after both
    // the posted message and the paint.
    clock->Advance(200);
    InvalidateRect(w, nullptr, FALSE);
    PostMessageW(w, WM_USER + 1, 0, 0);
    MSG msg;
    std::vector<UINT> got;
    // The loop is capped at three messages so it never blocks in GetMessage on an empty queue.
    for (int i = 0; i < 3 && GetMessageW(&msg, nullptr, 0, 0) > 0; ++i) {
        got.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    KillTimer(w, 7);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_PAINT, WM_TIMER}));
}

TEST_F(Paint, HiddenWindowsWaitAndNeverValidatingCannotHang) {
    Probe probe;
    HWND w = Make(&probe, WS_POPUP, 0, 0, 40, 40);
    // The window is hidden, so the invalidation is held and no paint is delivered.
    InvalidateRect(w, nullptr, TRUE);
    platform::PumpMessages();
    EXPECT_EQ(probe.paints, 0);
    // ShowWindow returns the previous visibility, FALSE here; showing the window releases the held
    // paint.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
    platform::PumpMessages();
    EXPECT_EQ(probe.paints, 1);
    EXPECT_TRUE(ShowWindow(w, SW_HIDE));

    Probe stubborn;
    // With validate off, the probe returns without BeginPaint, so the update region stays and
    // WM_PAINT keeps arriving.
    stubborn.validate = false;
    Make(&stubborn, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    // The bounded pump stops at its limit of 50 instead of spinning forever on the repeating
    // WM_PAINT.
    EXPECT_EQ(platform::PumpMessages(50), 50);
    // Turn validation back on so the final pump can drain the queue.
    stubborn.validate = true;
    platform::PumpMessages();
}

TEST_F(Paint, ADestroyedChildUncoversItsParent) {
    // Whether or not the child's procedure leaves WM_DESTROY to DefWindowProc.
    for (bool ownDestroy : {false, true}) {
        SCOPED_TRACE(ownDestroy ? "own WM_DESTROY" : "default WM_DESTROY");
        Probe parent, child;
        parent.color = RGB(10, 20, 30);
        child.color = RGB(200, 100, 0);
        child.ownDestroy = ownDestroy;
        HWND p = Make(&parent, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
        HWND c = Make(&child, WS_CHILD | WS_VISIBLE, 10, 10, 10, 10, p);
        platform::PumpMessages();
        EXPECT_EQ(WindowPixel(p, 15, 15), RGB(200, 100, 0));
        DestroyWindow(c);
        platform::PumpMessages();
        EXPECT_EQ(WindowPixel(p, 15, 15), RGB(10, 20, 30));
        // The parent repaints only the uncovered rectangle {10,10,20,20}, the child's old place.
        EXPECT_EQ(parent.lastPaint.left, 10);
        EXPECT_EQ(parent.lastPaint.right, 20);
        // Both probes die at the end of this iteration, so the parent is detached and destroyed
        // here rather than left for TearDown.
        SetWindowLongPtrW(p, GWLP_USERDATA, 0);
        DestroyWindow(p);
    }
}

TEST_F(Paint, AReparentedChildUncoversItsOldParentAndPaintsInTheNew) {
    Probe oldParent, newParent, child;
    oldParent.color = RGB(10, 20, 30);
    newParent.color = RGB(40, 50, 60);
    child.color = RGB(200, 100, 0);
    HWND from = Make(&oldParent, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    HWND to = Make(&newParent, WS_POPUP | WS_VISIBLE, 100, 0, 50, 50);
    HWND c = Make(&child, WS_CHILD | WS_VISIBLE, 10, 10, 10, 10, from);
    platform::PumpMessages();
    ASSERT_EQ(WindowPixel(from, 15, 15), RGB(200, 100, 0));
    ASSERT_EQ(WindowPixel(to, 15, 15), RGB(40, 50, 60));
    child.paints = 0;
    // SetParent returns the previous parent.
    ASSERT_EQ(SetParent(c, to), from);
    platform::PumpMessages();
    EXPECT_EQ(WindowPixel(from, 15, 15), RGB(10, 20, 30));
    EXPECT_EQ(oldParent.lastPaint.left, 10);
    EXPECT_EQ(oldParent.lastPaint.right, 20);
    EXPECT_EQ(child.paints, 1);
    EXPECT_EQ(WindowPixel(to, 15, 15), RGB(200, 100, 0));
}

TEST_F(Paint, ClipChildrenKeepsChildPixelsWhenOnlyTheParentRepaints) {
    Probe parent, child;
    parent.color = RGB(10, 10, 10);
    child.color = RGB(0, 250, 0);
    // WS_CLIPCHILDREN keeps the child's area out of the parent's paint DC, so the parent's fill
    // cannot cover the child's pixels.
    HWND p = Make(&parent, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 60, 60);
    Make(&child, WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, p);
    platform::PumpMessages();
    parent.color = RGB(90, 90, 90);
    // RDW_NOCHILDREN leaves the child valid, and RDW_UPDATENOW paints at once, so no pump is
    // needed.
    RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
    EXPECT_EQ(WindowPixel(p, 15, 15), RGB(0, 250, 0));
    EXPECT_EQ(WindowPixel(p, 5, 5), RGB(90, 90, 90));
    // The count is still 1 from the first pump: the child was never repainted.
    EXPECT_EQ(child.paints, 1);
}

TEST_F(Paint, SnapshotsRoundTripThroughPng) {
    Probe parent, child;
    parent.color = RGB(255, 255, 0);
    child.color = RGB(0, 0, 255);
    // On screen the parent spans x 100–139, y 50–79; the child spans 105–114, 55–64.
    HWND p = Make(&parent, WS_POPUP | WS_VISIBLE, 100, 50, 40, 30);
    HWND c = Make(&child, WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, p);
    // No pump: the snapshot paints what is pending itself.
    ASSERT_TRUE(platform::SnapshotWindowPng(p, TempPath("p.png")));
    gditest::PngImage img;
    ASSERT_TRUE(gditest::ReadPng(TempPath("p.png"), &img));
    ASSERT_EQ(img.width, 40);
    ASSERT_EQ(img.height, 30);
    EXPECT_EQ(img.at(0, 0), 0xFFFF00u);
    EXPECT_EQ(img.at(7, 7), 0x0000FFu);
    ASSERT_TRUE(platform::SnapshotWindowPng(c, TempPath("c.png")));
    ASSERT_TRUE(gditest::ReadPng(TempPath("c.png"), &img));
    EXPECT_EQ(img.width, 10);
    EXPECT_EQ(img.at(9, 9), 0x0000FFu);

    // The whole screen: the window where it is, the desktop elsewhere.
    ASSERT_TRUE(platform::SnapshotScreenPng(TempPath("s.png")));
    ASSERT_TRUE(gditest::ReadPng(TempPath("s.png"), &img));
    EXPECT_EQ(img.width, GetSystemMetrics(SM_CXSCREEN));
    // Screen (101,51) is parent pixel (1,1), (107,57) is child pixel (2,2), and (99,49) lies just
    // outside the window on the desktop.
    EXPECT_EQ(img.at(101, 51), 0xFFFF00u);
    EXPECT_EQ(img.at(107, 57), 0x0000FFu);
    EXPECT_EQ(img.at(99, 49), Px(GetSysColor(COLOR_DESKTOP)));
    // This handle was never created, so the snapshot fails.
    EXPECT_FALSE(platform::SnapshotWindowPng(reinterpret_cast<HWND>(uintptr_t{0x777}), TempPath("x.png")));
}

TEST_F(Paint, WindowRegionsShapeWhatShowsAndWhatIsHit) {
    Probe probe;
    probe.color = RGB(1, 2, 3);
    HWND w = Make(&probe, WS_POPUP | WS_VISIBLE, 300, 300, 60, 60);
    // The 30x30 corner ellipses cut away screen (300,300) and (301,301), so hit testing and screen
    // output both skip those points; the system owns the region after this call.
    ASSERT_TRUE(SetWindowRgn(w, CreateRoundRectRgn(0, 0, 61, 61, 30, 30), TRUE));
    platform::PumpMessages();
    EXPECT_EQ(WindowFromPoint(POINT{301, 301}), nullptr);
    EXPECT_EQ(WindowFromPoint(POINT{330, 330}), w);
    ASSERT_TRUE(platform::SnapshotScreenPng(TempPath("s.png")));
    gditest::PngImage img;
    ASSERT_TRUE(gditest::ReadPng(TempPath("s.png"), &img));
    EXPECT_EQ(img.at(300, 300), Px(GetSysColor(COLOR_DESKTOP)));
    EXPECT_EQ(img.at(330, 330), 0x010203u);
}

}  // namespace

namespace {

// Shared between the test thread and the window's thread; the events order every access.
struct PaintThread {
    HWND window = nullptr;
    HANDLE ready = nullptr;
    HANDLE painted = nullptr;
    int paints = 0;
};

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        auto* t = reinterpret_cast<PaintThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        // The second paint is the one from the test thread's invalidation, because
        // RunPaintThread's UpdateWindow already caused the first.
        if (t && ++t->paints == 2) SetEvent(t->painted);
        return 0;
    }
    if (msg == WM_CLOSE) {
        // PostQuitMessage makes GetMessage return 0, which ends the thread's loop.
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

DWORD RunPaintThread(LPVOID param) {
    auto* t = static_cast<PaintThread*>(param);
    testsupport::RegisterTestClass(u"UiPaintThread", CountingProc);
    // Creating the window on this thread routes its messages to this thread's queue.
    t->window = CreateWindowExW(0, u"UiPaintThread", u"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(t->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
    ShowWindow(t->window, SW_SHOWNA);
    UpdateWindow(t->window);  // the first paint, before anyone invalidates again
    // Set only after the first paint, so the test's invalidation is what triggers paint number
    // two.
    SetEvent(t->ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

TEST(PaintAcrossThreads, InvalidatingWakesTheOwnersMessageLoop) {
    PaintThread t;
    // Manual-reset events, created unsignalled.
    t.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    t.painted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, RunPaintThread, &t, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t.ready, 60000), WAIT_OBJECT_0);
    // The owner sits in GetMessage; invalidating from here must wake it.
    // The bounded wait is a watchdog only.
    InvalidateRect(t.window, nullptr, TRUE);
    EXPECT_EQ(WaitForSingleObject(t.painted, 60000), WAIT_OBJECT_0);
    // The close is handled on the owning thread; waiting for that thread to exit keeps t, which
    // lives on this stack, alive while the thread can still use it.
    PostMessageW(t.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    for (HANDLE h : {t.ready, t.painted, thread}) CloseHandle(h);
}

}  // namespace
