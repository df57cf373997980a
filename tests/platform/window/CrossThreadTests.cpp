/*
 * Checks that SendMessageW across threads behaves as the window code needs. WindowThread runs a
 * test window on its own thread, hands the window's handle back through a promise and pumps
 * messages until a posted WM_QUIT. The tests send from the main thread or between two such
 * threads. They check that the procedure runs on the owner's thread, that crossing sends answer
 * each other while both wait, and that a send to a vanished owner or window gives 0. They also
 * check that WaitMessage returns after serving a sent message and that another thread can read
 * window text while the owner is not pumping.
 */
#include "WindowTestSupport.h"

#include <atomic>
#include <thread>

using namespace wintest;

namespace {

// A thread that owns one test window and pumps its messages until WM_QUIT.
class WindowThread {
public:
    explicit WindowThread(Handler* handler) {
        // The id is stored before the promise is set, so the constructing thread can see it once
        // the future is ready.
        m_thread = std::thread([this, handler] {
            m_threadId = GetCurrentThreadId();
            m_ready.set_value(MakeWindow(handler));
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        });
        auto ready = m_ready.get_future();
        // If the window does not arrive within Ready's wait, m_hwnd stays null, which the tests
        // assert against.
        if (Ready(ready)) m_hwnd = ready.get();
    }
    ~WindowThread() { Stop(); }
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    void Stop() {
        // Makes a second call do nothing, such as the destructor's call after an explicit Stop.
        if (!m_thread.joinable()) return;
        // Posted to the thread rather than the window, so GetMessageW returns 0 and the pump ends.
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND hwnd() const { return m_hwnd; }
    DWORD threadId() const { return m_threadId; }

private:
    std::promise<HWND> m_ready;
    std::thread m_thread;
    DWORD m_threadId = 0;
    HWND m_hwnd = nullptr;
};

class CrossThreadSend : public WindowTest {};

TEST_F(CrossThreadSend, SendRunsTheProcedureOnTheOwningThread) {
    Handler handler = [](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
        // Packs the running thread's id together with w and l: with w 4 and l 2 the result is
        // id*1000 + 42, so the sender can tell which thread ran the procedure.
        if (m == WM_USER) return static_cast<LRESULT>(GetCurrentThreadId()) * 1000 + static_cast<LRESULT>(w) * 10 + l;
        return std::nullopt;
    };
    WindowThread owner(&handler);
    ASSERT_NE(owner.hwnd(), nullptr);
    LRESULT r = SendMessageW(owner.hwnd(), WM_USER, 4, 2);
    EXPECT_EQ(r, static_cast<LRESULT>(owner.threadId()) * 1000 + 42);
    EXPECT_NE(owner.threadId(), GetCurrentThreadId());
}

TEST_F(CrossThreadSend, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    std::atomic<HWND> a{nullptr};
    std::atomic<HWND> b{nullptr};
    std::promise<LRESULT> aGot;
    std::promise<LRESULT> bGot;
    // Each window, on WM_USER + 3, sends to the other; the other may itself
    // be blocked in the same kind of send at that moment.
    auto make = [&](std::atomic<HWND>& other, std::promise<LRESULT>& got) {
        return Handler([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            switch (m) {
            // The main thread sends WM_USER to a, a sends WM_USER + 1 to b, and b sends WM_USER +
            // 2 back to a while a is still waiting. a must serve that send, which gives 100, then
            // 110 from b and 111 from a.
            case WM_USER: return SendMessageW(other, WM_USER + 1, 0, 0) + 1;   // chain: a -> b
            case WM_USER + 1: return SendMessageW(other, WM_USER + 2, 0, 0) + 10;  // b -> a while a waits
            case WM_USER + 2: return 100;
            case WM_USER + 3: got.set_value(SendMessageW(other, WM_USER + 4, 0, 0)); return 0;
            case WM_USER + 4: return 7;
            default: return std::nullopt;
            }
        });
    };
    Handler aHandler = make(b, aGot);
    Handler bHandler = make(a, bGot);
    WindowThread ta(&aHandler);
    WindowThread tb(&bHandler);
    // These are atomics because the handlers on the window threads read them. Both are set before
    // any message goes to either window.
    a = ta.hwnd();
    b = tb.hwnd();
    ASSERT_TRUE(a.load() && b.load());

    EXPECT_EQ(SendMessageW(a, WM_USER, 0, 0), 111);

    // Both windows now send to each other at the same time, and each is blocked when the other's
    // send arrives.
    PostMessageW(a, WM_USER + 3, 0, 0);
    PostMessageW(b, WM_USER + 3, 0, 0);
    auto aFuture = aGot.get_future();
    auto bFuture = bGot.get_future();
    ASSERT_TRUE(Ready(aFuture) && Ready(bFuture)) << "the crossing sends deadlocked";
    EXPECT_EQ(aFuture.get(), 7);
    EXPECT_EQ(bFuture.get(), 7);
}

enum class Ending { ThreadExits, WindowDestroyed };

TEST_F(CrossThreadSend, SendGivesZeroWhenTheTargetGoesAway) {
    for (Ending ending : {Ending::ThreadExits, Ending::WindowDestroyed}) {
        SCOPED_TRACE(ending == Ending::ThreadExits ? "thread exits" : "window destroyed");
        std::atomic<bool> ran{false};
        Handler handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m == WM_USER) {
                ran = true;
                return 5;
            }
            return std::nullopt;
        };
        std::promise<HWND> ready;
        std::promise<void> go;
        std::promise<void> finish;
        // The owner never pumps: the send can only end by the owner going away.
        std::thread owner([&] {
            HWND h = MakeWindow(&handler);
            ready.set_value(h);
            go.get_future().wait();
            // In this case the thread stays alive after destroying its window, so only the
            // window's going can end the send.
            if (ending == Ending::WindowDestroyed) {
                DestroyWindow(h);
                finish.get_future().wait();
            }
        });
        auto readyFuture = ready.get_future();
        ASSERT_TRUE(Ready(readyFuture));
        HWND h = readyFuture.get();

        std::promise<LRESULT> result;
        std::thread sender([&] { result.set_value(SendMessageW(h, WM_USER, 0, 0)); });
        // Gives the send time to queue; either order must give 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        go.set_value();
        auto resultFuture = result.get_future();
        // The answer is recorded before finish is released, so in the destroyed-window case it
        // must come while the owning thread still lives.
        bool answered = Ready(resultFuture);
        if (ending == Ending::WindowDestroyed) finish.set_value();
        owner.join();
        // Waits without a limit only after a failed check, so that joining the sender cannot hang
        // on a lost answer.
        if (!answered) resultFuture.wait();  // the owner is gone now: must answer
        sender.join();
        EXPECT_TRUE(answered);
        EXPECT_EQ(resultFuture.get(), 0);
        // The handler never ran, since the owner never pumped, and the window is gone in both
        // cases.
        EXPECT_FALSE(ran);
        EXPECT_FALSE(IsWindow(h));
    }
}

TEST_F(CrossThreadSend, WaitMessageReturnsAfterRunningASentMessage) {
    std::atomic<bool> ran{false};
    Handler handler = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER) {
            ran = true;
            return 9;
        }
        return std::nullopt;
    };
    std::promise<HWND> ready;
    std::promise<bool> afterWait;
    std::thread owner([&] {
        HWND h = MakeWindow(&handler);
        ready.set_value(h);
        // Blocks without pumping. The send from the main thread is served inside this call, which
        // then returns.
        WaitMessage();
        // Reports whether the handler had run by the time WaitMessage returned.
        afterWait.set_value(ran.load());
    });
    auto readyFuture = ready.get_future();
    ASSERT_TRUE(Ready(readyFuture));
    EXPECT_EQ(SendMessageW(readyFuture.get(), WM_USER, 0, 0), 9);
    auto afterFuture = afterWait.get_future();
    ASSERT_TRUE(Ready(afterFuture));
    EXPECT_TRUE(afterFuture.get());
    owner.join();
}

TEST_F(CrossThreadSend, AnotherThreadReadsTheStoredTextWithoutWaiting) {
    Handler handler;
    HWND h = MakeWindow(&handler, u"main title");
    // This thread is not pumping while the other one reads.
    std::string got;
    // The main thread only joins and never pumps, so this read must not wait on the window's
    // owner.
    std::thread reader([&] {
        char buf[32];
        int n = GetWindowTextA(h, buf, sizeof buf);
        got.assign(buf, static_cast<size_t>(n));
        got += "/" + std::to_string(GetWindowTextLengthW(h));
    });
    reader.join();
    // "main title" is 10 characters, so GetWindowTextA copies 10 and the length reads 10.
    EXPECT_EQ(got, "main title/10");
    DestroyWindow(h);
}

}  // namespace
