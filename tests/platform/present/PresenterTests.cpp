// The presenter machinery: what a back end is told of the top-level windows
// of each UI thread, checked with a back end that records its calls.
#include "platform/Presenter.h"
#include "platform/TestHooks.h"
#include "platform/Windows.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One recorded back-end call: `op` names the hook that ran, only the fields that hook fills are
// set, and `thread` is stamped by Add on the thread that made the call.
struct Call {
    Call(std::string o, HWND h) : op(std::move(o)), hwnd(h) {}
    std::string op;
    HWND hwnd = nullptr;
    DWORD thread = 0;
    std::string title;
    RECT rect{};
    bool visible = false;
    std::vector<RECT> rects;
    std::vector<uint32_t> pixels;  // a copy of the whole surface, for present
    int width = 0;
};

// Recorder installs itself as the presenter for its whole lifetime and logs each hook call under
// `m_mutex`; its destructor resets the presenter with nullptr, which the switch test shows sends
// "destroy" for each window it was showing.
class Recorder {
public:
    Recorder() {
        m_presenter.name = "recording";
        // The hooks are captureless lambdas, turned into plain function pointers, so `data` is
        // their only way back to this Recorder, through Of.
        m_presenter.data = this;
        m_presenter.createWindow = [](platform::Presenter* self, const platform::PresentedWindow& w) -> void* {
            Call c{"create", w.hwnd};
            c.rect = w.rect;
            Of(self).Add(c);
            // The HWND itself serves as the back end's window handle, so later hooks cast the
            // void* back and calls can be matched against the test's windows.
            return w.hwnd;
        };
        m_presenter.destroyWindow = [](platform::Presenter* self, void* window) {
            Of(self).Add(Call{"destroy", static_cast<HWND>(window)});
        };
        m_presenter.setTitle = [](platform::Presenter* self, void* window, const char* title) {
            Call c{"title", static_cast<HWND>(window)};
            c.title = title;
            Of(self).Add(c);
        };
        m_presenter.setRect = [](platform::Presenter* self, void* window, const RECT& rect) {
            Call c{"rect", static_cast<HWND>(window)};
            c.rect = rect;
            Of(self).Add(c);
        };
        m_presenter.setVisible = [](platform::Presenter* self, void* window, bool visible) {
            Call c{"visible", static_cast<HWND>(window)};
            c.visible = visible;
            Of(self).Add(c);
        };
        m_presenter.present = [](platform::Presenter* self, void* window, const platform::PresentedPixels& px,
                                 const RECT* rects, int count) {
            Call c{"present", static_cast<HWND>(window)};
            c.rects.assign(rects, rects + count);
            c.width = px.width;
            for (int y = 0; y < px.height; ++y) {
                // Rows are stepped by rowBytes/4 pixels but only `width` are kept, so `pixels`
                // ends up tightly packed as width*height; for example, width 200 and rowBytes 832
                // give a stride of 208 with 200 kept, which the size check of 200*100 relies on.
                const uint32_t* row = px.pixels + y * (px.rowBytes / 4);
                c.pixels.insert(c.pixels.end(), row, row + px.width);
            }
            Of(self).Add(c);
        };
        platform::UsePresenterForTest(&m_presenter);
    }
    ~Recorder() { platform::UsePresenterForTest(nullptr); }

    // Swapping out the log lets each stage of a test see only the calls made since the previous
    // Take.
    std::vector<Call> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Call> out;
        out.swap(m_calls);
        return out;
    }
    // Waits (a generous real-time guard only) for a call satisfying `pred`.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate runs again after each notify from Add and scans every logged call without
        // consuming it; false comes back only after 20 seconds with no match.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const Call& c : m_calls) {
                if (pred(c)) return true;
            }
            return false;
        });
    }

private:
    static Recorder& Of(platform::Presenter* self) { return *static_cast<Recorder*>(self->data); }
    void Add(Call c) {
        // The thread id is read here, on the calling thread, so a test can check which thread
        // drove the back end.
        c.thread = GetCurrentThreadId();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(std::move(c));
        }
        // The notify comes after the lock is released, so a woken waiter can take the mutex at
        // once.
        m_changed.notify_all();
    }

    platform::Presenter m_presenter;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// The window whose destruction ends its thread's message loop.
std::atomic<HWND> g_quitWith{nullptr};

// Paints the client area with the COLORREF that Make stores in GWLP_USERDATA, and ends the calling
// thread's message loop when the window in g_quitWith is destroyed.
LRESULT FillProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_DESTROY && hwnd == g_quitWith) PostQuitMessage(0);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class PresenterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::RegisterTestClass(u"PresentFill", FillProc);
    }
    // The id is passed in the HMENU slot, which makes it a child's control id; EXPECT_NE does not
    // stop the test, so a failed creation still reaches SetWindowLongPtrW.
    HWND Make(const char16_t* title, DWORD style, RECT r, COLORREF color, HWND parent = nullptr, int id = 0) {
        HWND w = CreateWindowExW(0, u"PresentFill", title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        SetWindowLongPtrW(w, GWLP_USERDATA, static_cast<LONG_PTR>(color));
        // The whole client area is invalidated after the colour is stored, so the next paint fills
        // it with that colour.
        InvalidateRect(w, nullptr, TRUE);
        return w;
    }
    static std::vector<Call> Of(const std::vector<Call>& calls, HWND w) {
        std::vector<Call> out;
        for (const Call& c : calls) {
            if (c.hwnd == w) out.push_back(c);
        }
        return out;
    }
    static std::string Ops(const std::vector<Call>& calls) {
        std::string s;
        // Joins the op names with single spaces, giving "" for no calls, so a whole sequence can
        // be compared as one string.
        for (const Call& c : calls) s += (s.empty() ? "" : " ") + c.op;
        return s;
    }
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// With no Recorder installed, the presenter reports the name "headless".
TEST_F(PresenterTest, HeadlessUnlessOneIsChosen) { EXPECT_STREQ(platform::PresenterName(), "headless"); }

TEST_F(PresenterTest, FollowsATopLevelWindowFromFirstShowingToDestruction) {
    Recorder rec;
    EXPECT_STREQ(platform::PresenterName(), "recording");
    HWND w = Make(u"Première table", WS_POPUP, RECT{10, 20, 210, 120}, RGB(200, 30, 40));
    HWND child = Make(u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 40}, RGB(0, 0, 255), w, 7);
    platform::PumpMessages();
    // A hidden top-level window, even one with a visible child, reaches the back end not at all.
    EXPECT_EQ(Ops(rec.Take()), "") << "a hidden window is not shown";

    ShowWindow(w, SW_SHOWNORMAL);
    platform::PumpMessages();
    std::vector<Call> calls = rec.Take();
    ASSERT_EQ(Ops(calls), "create title visible present") << "the child gets no window of its own";
    EXPECT_EQ(calls[0].hwnd, w);
    EXPECT_TRUE(Same(calls[0].rect, RECT{10, 20, 210, 120}));
    EXPECT_EQ(calls[1].title, "Première table");
    EXPECT_TRUE(calls[2].visible);
    ASSERT_EQ(calls[3].rects.size(), 1u);
    // The first present covers the whole 200x100 client area in client coordinates, even though
    // the window sits at 10,20.
    EXPECT_TRUE(Same(calls[3].rects[0], RECT{0, 0, 200, 100}));
    ASSERT_EQ(calls[3].pixels.size(), 200u * 100u);
    // Pixels read as 0xRRGGBB: point (10,10), at index 2010, lies in the child's 50x40 area and is
    // blue, while (150,80) is outside it and gives RGB(200,30,40), that is 0xC81E28.
    EXPECT_EQ(calls[3].pixels[10 * 200 + 10], 0x0000FFu) << "the child's blue";
    EXPECT_EQ(calls[3].pixels[80 * 200 + 150], 0xC81E28u) << "the window's red";

    // Only what was painted goes out.
    RECT part{60, 50, 90, 70};
    InvalidateRect(w, &part, TRUE);
    platform::PumpMessages();
    calls = rec.Take();
    ASSERT_EQ(Ops(calls), "present");
    for (const RECT& r : calls[0].rects) {
        EXPECT_TRUE(r.left >= 60 && r.top >= 50 && r.right <= 90 && r.bottom <= 70)
            << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }

    SetWindowTextW(w, u"Seconde");
    MoveWindow(w, 30, 40, 200, 100, TRUE);
    platform::PumpMessages();
    calls = rec.Take();
    // ASSERT_GE allows further calls after the title and the rect; the same 200x100 size moved to
    // 30,40 gives the screen rect 30,40,230,140.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "title");
    EXPECT_EQ(calls[0].title, "Seconde");
    EXPECT_EQ(calls[1].op, "rect");
    EXPECT_TRUE(Same(calls[1].rect, RECT{30, 40, 230, 140}));

    // A new size goes out whole.
    MoveWindow(w, 30, 40, 120, 60, TRUE);
    platform::PumpMessages();
    calls = rec.Take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].op, "rect");
    EXPECT_EQ(calls.back().op, "present");
    EXPECT_TRUE(Same(calls.back().rects[0], RECT{0, 0, 120, 60}));

    ShowWindow(w, SW_HIDE);
    platform::PumpMessages();
    calls = rec.Take();
    ASSERT_EQ(Ops(calls), "visible");
    EXPECT_FALSE(calls[0].visible);
    // SW_SHOWNA shows the window again, which sends "visible" and then a full present at the
    // current 120x60 size.
    ShowWindow(w, SW_SHOWNA);
    platform::PumpMessages();
    calls = rec.Take();
    ASSERT_EQ(Ops(calls), "visible present");
    EXPECT_TRUE(Same(calls[1].rects[0], RECT{0, 0, 120, 60}));

    // Destruction reaches the back end at once, without a turn of the loop.
    DestroyWindow(child);
    // Destroying a child tells the back end nothing; only the top-level window's destruction
    // yields "destroy".
    EXPECT_EQ(Ops(rec.Take()), "");
    DestroyWindow(w);
    calls = rec.Take();
    ASSERT_EQ(Ops(calls), "destroy");
    EXPECT_EQ(calls[0].hwnd, w);
    platform::PumpMessages();
    EXPECT_EQ(Ops(rec.Take()), "");
}

TEST_F(PresenterTest, WindowsOfAnotherUiThreadAreShownFromThatThread) {
    Recorder rec;
    HWND other = nullptr;
    DWORD otherThread = 0;
    std::mutex m;
    std::condition_variable made;
    // The thread makes a visible window and runs its own loop; setting g_quitWith makes that
    // window's WM_DESTROY post the quit that ends the loop.
    std::thread ui([&] {
        HWND w = Make(u"Other thread", WS_POPUP | WS_VISIBLE, RECT{0, 0, 64, 32}, RGB(0, 128, 0));
        {
            std::lock_guard<std::mutex> lock(m);
            other = w;
            g_quitWith = w;
            otherThread = GetCurrentThreadId();
        }
        made.notify_all();
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Waits under `m` until the thread has published its window and thread id.
        made.wait(lock, [&] { return other != nullptr; });
    }
    EXPECT_TRUE(rec.WaitFor([&](const Call& c) { return c.hwnd == other && c.op == "present"; }));
    // DefWindowProc answers WM_CLOSE by destroying the window, whose WM_DESTROY then ends the
    // thread's loop, so the join returns.
    PostMessageW(other, WM_CLOSE, 0, 0);
    ui.join();
    const std::vector<Call> calls = Of(rec.Take(), other);
    EXPECT_EQ(Ops(calls), "create title visible present destroy");
    // Every call for that window, its destruction included, must come from the thread that made
    // it.
    for (const Call& c : calls) EXPECT_EQ(c.thread, otherThread) << c.op;
    // The guard keeps a short or pixel-less log from being indexed; 0x008000 is the RGB(0,128,0)
    // fill.
    if (calls.size() > 3 && !calls[3].pixels.empty()) {
        EXPECT_EQ(calls[3].pixels[0], 0x008000u);
    }
}

TEST_F(PresenterTest, ASwitchDropsWhatTheOldBackEndShowed) {
    HWND w;
    {
        Recorder first;
        w = Make(u"Switch", WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 40}, RGB(1, 2, 3));
        platform::PumpMessages();
        EXPECT_EQ(Ops(first.Take()), "create title visible present");
        // Installing a second presenter sends "destroy" to the first at once, while the second
        // learns of the window only on the next pump.
        Recorder second;
        EXPECT_EQ(Ops(first.Take()), "destroy");
        platform::PumpMessages();
        EXPECT_EQ(Ops(second.Take()), "create title visible present") << "the new one learns of it";
        platform::UsePresenterForTest(nullptr);
        EXPECT_EQ(Ops(second.Take()), "destroy");
    }
    // The window is destroyed only after both recorders are gone, so neither of them logs this
    // destruction.
    DestroyWindow(w);
}

}  // namespace
